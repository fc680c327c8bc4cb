// What the main material works out at frame begin, seen in the record of the BSDFs it hands
// out: the fog's transmittance per unit, the scatter and fog exponents, the volume, the refraction
// and Fresnel IORs by the kind of opacity, and the anisotropy's UVW generator.
#include <cmath>
#include <memory>

#include "MainMaterialScene.h"

namespace {

using namespace QUtils;
using quiltest::MainMaterial;

// Sets material parameters, runs begin and compares the record of a BSDF handed out afterwards
// with values worked out by hand. Parameters and the units interface have to be in place before
// begin, because the derived values are worked out there. Each case builds a new material, so
// nothing carries over from the one before.
struct FogCase {
    Color fog;
    float mult;
    bool unitScale;
    double metersScale;  // 0: no units record
    Color expected;
    int fogOn;
};

// The transmittance is the colour raised to the multiplier. Unit scaling, when on and with a units
// record present, also multiplies the exponent by metersScale / 0.01: 0.5 with multiplier 2 and
// scale 0.02 gives 0.5^4 = 0.0625. Channels are clamped to 0..1, and fog counts as on once a
// channel is below 1, even at 0.999.
TEST(MainMaterialFrame, FogColourBecomesTheClampedTransmittancePerUnit) {
    const FogCase cases[] = {
        {Color(1.0f, 1.0f, 1.0f), 2.0f, true, 0.02, Color(1.0f, 1.0f, 1.0f), 0},
        {Color(1.0f, 1.0f, 0.999f), 1.0f, false, 0.0, Color(1.0f, 1.0f, 0.999f), 1},
        {Color(0.5f, 0.5f, 0.5f), 2.0f, false, 0.02, Color(0.25f, 0.25f, 0.25f), 1},
        {Color(0.5f, 0.5f, 0.5f), 2.0f, true, 0.0, Color(0.25f, 0.25f, 0.25f), 1},
        {Color(0.5f, 0.5f, 0.5f), 2.0f, true, 0.01, Color(0.25f, 0.25f, 0.25f), 1},
        {Color(0.5f, 0.5f, 0.5f), 2.0f, true, 0.02, Color(0.0625f, 0.0625f, 0.0625f), 1},
        {Color(2.0f, -1.0f, 0.5f), 1.0f, false, 0.0, Color(1.0f, 0.0f, 0.5f), 1},
    };
    for (const FogCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fog.b << " mult " << c.mult << " scale " << c.metersScale);
        MainMaterial m;
        UnitsInfo units(c.metersScale);
        if (c.metersScale > 0.0) m.renderer().sequence.addInterface(&units, 0);
        m.set("fog_color", ParamItem::fromColor(c.fog));
        m.set("fog_mult", ParamItem::fromFloat(c.mult));
        m.set("fog_unit_scale_on", ParamItem::fromBool(c.unitScale));
        m.begin();
        const LayeredBRDFParams p = m.record();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.fogColor[i], c.expected[i], 1e-6f) << i;
        EXPECT_EQ(p.fogOn, c.fogOn);
        // The units object is destroyed before the material that holds the renderer, so it must
        // leave the sequence first.
        if (c.metersScale > 0.0) m.renderer().sequence.removeInterface(&units);
    }
}

// The scatter exponent is 1 / (1 - d)^3.5 - 1 with d held at 0.99999, as d = 1 would divide by
// zero; values 1 and 2 therefore agree. A fog bias b of 0 or more gives 1 / (1 + b), so 3 gives
// 0.25, while -1 gives 2.
TEST(MainMaterialFrame, ScatterAndFogExponents) {
    const struct {
        float scatterDir, scatterExponent, fogBias, fogExponent;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 0.5f},
        {0.5f, 10.3137085f, -1.0f, 2.0f},
        {1.0f, 3.1472926e17f, 0.0f, 1.0f},
        {2.0f, 3.1472926e17f, 3.0f, 0.25f},
    };
    for (const auto& c : cases) {
        MainMaterial m;
        m.set("translucency_scatter_dir", ParamItem::fromFloat(c.scatterDir));
        m.set("fog_bias", ParamItem::fromFloat(c.fogBias));
        m.begin();
        const LayeredBRDFParams p = m.record();
        // The tolerance is relative because the values reach 3e17; for an expected 0 it is 0 too,
        // so that case must match exactly.
        EXPECT_NEAR(p.scatterExponent, c.scatterExponent, c.scatterExponent * 1e-5f) << c.scatterDir;
        EXPECT_FLOAT_EQ(p.fogExponent, c.fogExponent) << c.fogBias;
        EXPECT_EQ(p.clampColors, 1);
    }
}

// The refraction IOR is kept only under a plain-number opacity; the volume exists with fog or
// with a kept refraction IOR.
TEST(MainMaterialFrame, OpacityKindDecidesRefractionIORAndVolume) {
    // A texture makes refractIOR 1, yet a locked Fresnel IOR still takes the 1.6 of refract_ior.
    // The volumeIOR of 0 in rows without a volume is never compared.
    const struct {
        const char* name;
        bool textureOpacity, setOpacity, fog, fresnelLock;
        float refractIOR, fresnelIOR, volumeIOR;
        bool volume;
    } cases[] = {
        {"plain opacity", false, true, false, true, 1.6f, 1.6f, 1.6f, true},
        {"unset opacity (its default)", false, false, false, true, 1.6f, 1.6f, 1.6f, true},
        {"textured opacity", true, true, false, true, 1.0f, 1.6f, 0.0f, false},
        {"textured opacity, fog", true, true, true, true, 1.0f, 1.6f, 1.0f, true},
        {"textured opacity, own Fresnel IOR", true, true, false, false, 1.0f, 2.5f, 0.0f, false},
        {"plain opacity, fog", false, true, true, true, 1.6f, 1.6f, 1.6f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainMaterial m;
        ConstFloatTexture opacity(1.0f);
        if (c.textureOpacity)
            m.set("opacity", ParamItem::fromPlugin(&opacity));
        else if (c.setOpacity)
            m.set("opacity", ParamItem::fromFloat(1.0f));
        if (c.fog) m.set("fog_color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        m.set("fresnel_ior_lock", ParamItem::fromBool(c.fresnelLock));
        // Set in each case, but it shows only where the lock is off.
        m.set("fresnel_ior", ParamItem::fromFloat(2.5f));
        m.begin();
        const LayeredBRDFParams p = m.record();
        EXPECT_FLOAT_EQ(p.refractIOR, c.refractIOR);
        EXPECT_FLOAT_EQ(p.fresnelIOR, c.fresnelIOR);
        ASSERT_EQ(p.volume != nullptr, c.volume);
        if (p.volume) {
            EXPECT_FLOAT_EQ(p.volume->getIOR(m.context()), c.volumeIOR);
        }
    }
}

// A colour texture answers the generator's ID too; only a generator is taken.
TEST(MainMaterialFrame, AnisotropyTakesOnlyAUVWGenerator) {
    FixedUVWGen generator{Transform()};
    ConstColorTexture colour(AColor(Color(1.0f, 1.0f, 1.0f), 1.0f));
    {
        MainMaterial m;
        m.set("anisotropy_uvwgen", ParamItem::fromPlugin(&generator));
        m.begin();
        EXPECT_EQ(m.record().uvwgen, static_cast<UVWGenInterface*>(&generator));
    }
    {
        MainMaterial m;
        m.set("anisotropy_uvwgen", ParamItem::fromPlugin(&colour));
        m.begin();
        EXPECT_EQ(m.record().uvwgen, nullptr);
    }
    MainMaterial m;
    m.begin();
    EXPECT_EQ(m.record().uvwgen, nullptr);
}

}  // namespace
