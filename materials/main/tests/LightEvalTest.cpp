// The layered BRDF under light samples: diffuse with roughness, each model's highlight with and
// without softening, the glossy light through the back, the light multipliers, the light sums
// behind the light channels, what shadow rays pass, the sub-BRDFs and the volume. Expected
// values are the formulas evaluated by hand (highlights: an independent script).
#include <cmath>
#include <functional>

#include "LayeredHit.h"

namespace light_eval_test {

using namespace QUtils;
using quiltest::expectColor;
using quiltest::LayeredHit;

const Color white(1.0f, 1.0f, 1.0f), black;
const Color half(0.5f, 0.5f, 0.5f);
// The density of a light without extent: the light-sample weight is exactly 1.
constexpr float pointLight = 1e18f;

// A light at cosine c with the normal (0, 0, 1), in the x-z plane.
Vector lightAt(float c) { return Vector(std::sqrt(1.0f - c * c), 0.0f, c); }

Color evalOnce(LayeredBRDFBase& e, const Vector& dir, int flags, float prob = pointLight) {
    Color light = white, raw = white;
    return e.eval(*e.context, dir, light, raw, prob, flags);
}

TEST(MainMaterialLightEval, DiffuseFollowsTheRoughness) {
    const struct {
        const char* what;
        float roughness;
        Vector dir;
        float expected;  // times the diffuse colour 0.5
    } cases[] = {
        {"roughness 0: c", 0.0f, lightAt(0.64f), 0.64f},
        {"roughness 0.5: c^0.5 x 0.75", 0.5f, lightAt(0.64f), 0.8f * 0.75f},
        {"light at the horizon", 0.0f, lightAt(0.0f), 0.0f},
        // 0^0 would be 1: a light behind a fully rough surface must not light it.
        {"light behind, roughness 1", 1.0f, Vector(0.6f, 0.0f, -0.8f), 0.0f},
        {"light at the horizon, roughness 1", 1.0f, lightAt(0.0f), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        h.set("diffuse", ParamItem::fromColor(half));
        h.set("roughness", ParamItem::fromFloat(c.roughness));
        LayeredBRDFBase* e = h.shade();
        ASSERT_NE(e, nullptr);
        expectColor(evalOnce(*e, c.dir, 1), half * c.expected);
        // The diffuse layer shares the term, over the unsplit diffuse colour.
        Color light(1.0f, 1.0f, 1.0f), raw = light;
        expectColor(h.layer(2)->eval(h.sc, c.dir, light, raw, pointLight, 1), e->params.diffuseColor * c.expected);
    }
}

TEST(MainMaterialLightEval, DiffuseIsWeightedAgainstTheCosineDensityWhenLightsAskForIt) {
    LayeredHit h;
    h.lights.misWeights = 1;
    h.set("diffuse", ParamItem::fromColor(half));
    LayeredBRDFBase* e = h.shade();
    ASSERT_NE(e, nullptr);
    // c = 0.5, p = 1: the weight is 1 / (1 + 1).
    expectColor(evalOnce(*e, lightAt(0.5f), 1, 1.0f), half * 0.5f * 0.5f);
}

// One model's highlight with the hilight glossiness 0.2 (Phong and Blinn exponent
// 1/0.8^3.5 - 1, Ward roughness 0.64) for a light at c = 0.25, seen straight down.
struct HilightCase {
    const char* what;
    int brdfType;
    float soften;
    float expected;  // times the reflection colour 0.5; < 0: only compared with soften 0
};

Color hilight(int brdfType, float soften, const Vector& dir, const std::function<void(LayeredHit&)>& more = {}) {
    LayeredHit h(brdfType);
    h.set("reflect", ParamItem::fromColor(half));
    h.set("reflect_trace", ParamItem::fromBool(false));
    h.set("hilight_glossiness_lock", ParamItem::fromBool(false));
    h.set("hilight_glossiness", ParamItem::fromFloat(0.2f));
    h.set("hilight_soften", ParamItem::fromFloat(soften));
    if (more) more(h);
    LayeredBRDFBase* e = h.shade();
    EXPECT_NE(e, nullptr);
    return e ? evalOnce(*e, dir, 2) : Color();
}

TEST(MainMaterialLightEval, HilightOfEachModelAndItsSoftening) {
    const HilightCase cases[] = {
        {"Phong", 0, 0.0f, 0.2116024f},  {"Phong softened", 0, 0.5f, 0.2116024f * 0.5f},
        {"Blinn", 1, 0.0f, 0.2614272f},  {"Blinn softened", 1, 0.5f, 0.2614272f * 0.5f},
        {"Ward", 2, 0.0f, 0.1529709f},   {"Ward softened", 2, 0.5f, 0.1529709f * 0.5f},
        {"own model", 3, 0.0f, -1.0f},   {"own model never softened", 3, 0.5f, -1.0f},
    };
    const Color own = hilight(3, 0.0f, lightAt(0.25f));
    EXPECT_GT(own.r, 0.0f);
    for (const HilightCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Color got = hilight(c.brdfType, c.soften, lightAt(0.25f));
        expectColor(got, c.expected < 0.0f ? own : half * c.expected, 1e-5f);
    }
}

TEST(MainMaterialLightEval, WardShowsAHighlightForALightAtTheHorizon) {
    LayeredHit h(2);
    h.set("diffuse", ParamItem::fromColor(half));
    h.set("reflect", ParamItem::fromColor(half));
    h.set("reflect_trace", ParamItem::fromBool(false));
    h.set("reflect_glossiness", ParamItem::fromFloat(0.5f));  // locked: the hilight's too
    LayeredBRDFBase* e = h.shade();
    ASSERT_NE(e, nullptr);
    // c = 0 but -V.N = 1; h = (1, 0, 1)/sqrt 2, alpha 0.25: exp(-4) / (2 x 0.25) x 0.5.
    const Color both = evalOnce(*e, Vector(1.0f, 0.0f, 0.0f), 3);
    expectColor(both, half * std::exp(-4.0f));
    expectColor(evalOnce(*e, Vector(1.0f, 0.0f, 0.0f), 1), black);
}

TEST(MainMaterialLightEval, HilightOnGIRaysOnlyWithReflectiveCaustics) {
    for (int caustics : {0, 1}) {
        SCOPED_TRACE(caustics);
        const Color got = hilight(1, 0.0f, lightAt(0.25f), [caustics](LayeredHit& h) {
            h.sc.rayFlags = QuilContext::RAY_GI;
            h.settings.gi.reflectCaustics = caustics;
        });
        // Clamped colours on GI rays stay at 0.5.
        expectColor(got, caustics ? half * 0.2614272f : black, 1e-5f);
    }
    // Rays without caustics (0x200) see no specular light at all.
    expectColor(hilight(1, 0.0f, lightAt(0.25f), [](LayeredHit& h) { h.sc.rayFlags = 0x200; }), black);
}

TEST(MainMaterialLightEval, GlossyLightThroughTheBackOfARefractiveSide) {
    LayeredHit h;
    h.set("option_double_sided", ParamItem::fromBool(false));  // the back keeps its side flag
    h.set("refract", ParamItem::fromColor(half));
    h.set("refract_glossiness", ParamItem::fromFloat(0.5f));
    h.sc.backSide = 1;
    h.sc.rayDir = Vector(0.0f, 0.0f, 1.0f);  // inside, leaving upwards: no bending
    LayeredBRDFBase* e = h.shade();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->params.internalReflection, 0);
    // A light above, along the refraction: the lobe's peak (e + 1)/2, weight 1.
    const float k = (e->refractExponent + 1.0f) * 0.5f;
    expectColor(evalOnce(*e, Vector(0.0f, 0.0f, 1.0f), 2), e->params.refractWeight * k, 1e-5f);
    expectColor(evalOnce(*e, Vector(0.0f, 0.0f, -1.0f), 2), black);
    // Refraction that affects shadows lets the light in through the shadow rays instead.
    e->params.refractAffectShadows = 1;
    expectColor(evalOnce(*e, Vector(0.0f, 0.0f, 1.0f), 2), black);
}

TEST(MainMaterialLightEval, EvalPassesTheTransparencyOnAndSumsForTheLightChannels) {
    LayeredHit h;
    h.set("diffuse", ParamItem::fromColor(half));
    h.set("opacity", ParamItem::fromFloat(0.75f));
    ListChannelWriter writer;
    h.sc.channelWriter = &writer;
    LayeredBRDFBase* e = h.shade();
    ASSERT_NE(e, nullptr);
    Color light(2.0f, 2.0f, 2.0f), raw(4.0f, 4.0f, 4.0f);
    const Color lit = e->eval(h.sc, lightAt(1.0f), light, raw, pointLight, 1);
    expectColor(lit, half * 0.75f * 2.0f);
    expectColor(light, Color(0.5f, 0.5f, 0.5f));
    expectColor(raw, white);

    e->multiplyLight(0.5f);
    e->lightFinished(0);
    EXPECT_TRUE(writer.writes.empty());
    e->params.sharedTable->append(4);
    e->params.sharedTable->append(9);
    Color again = white, raw2 = white;
    e->eval(h.sc, lightAt(1.0f), again, raw2, pointLight, 1);
    e->lightFinished(1);
    e->params.sharedTable->setCount(0);
    ASSERT_EQ(writer.writes.size(), 2u);  // the listed channels only
    EXPECT_EQ(writer.writes[0].first, 4);
    EXPECT_EQ(writer.writes[1].first, 9);
    // Half the first light's sample plus the second's.
    expectColor(writer.writes[0].second, lit * 0.5f + half * 0.75f, 1e-6f);
}

TEST(MainMaterialLightEval, LightMultipliersAndDiffuseColour) {
    const struct {
        const char* what;
        float hilightGlossiness, refractGlossiness;
        bool addsReflect, addsRefract;
    } cases[] = {
        {"sharp", 1.0f, 1.0f, false, false},
        {"hilight glossiness 0.8", 0.8f, 1.0f, true, false},
        {"refraction glossiness 0.8", 1.0f, 0.8f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        h.set("diffuse", ParamItem::fromColor(half));
        h.set("reflect", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        h.set("refract", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        h.set("opacity", ParamItem::fromFloat(0.5f));
        h.set("hilight_glossiness_lock", ParamItem::fromBool(false));
        h.set("hilight_glossiness", ParamItem::fromFloat(c.hilightGlossiness));
        h.set("refract_glossiness", ParamItem::fromFloat(c.refractGlossiness));
        LayeredBRDFBase* e = h.shade();
        ASSERT_NE(e, nullptr);
        const LayeredBRDFParams& p = e->params;
        Color expected = p.diffuseWeight;
        if (c.addsReflect) expected += p.reflectWeight;
        if (c.addsRefract) expected += p.refractWeight;
        Color mult(2.0f, 2.0f, 2.0f);
        expectColor(e->getLightMult(mult), expected * 2.0f);
        expectColor(mult, white);  // times the transparency 0.5
        Color diffuse(2.0f, 2.0f, 2.0f);
        expectColor(e->getDiffuseColor(diffuse), p.diffuseWeight * 2.0f);
        expectColor(diffuse, white);
    }
}

// A shadow ray straight down through glass of IOR 1.5 with a white reflection colour.
struct ShadowCase {
    const char* what;
    float opacity;
    bool affectShadows, photonCaustics, shadowRay;
    float fresnelShare;  // the reflection's Fresnel share at normal incidence; < 0: only the transparency
};

TEST(MainMaterialLightEval, ShadowRaysPassTheRefractionLessItsFresnelReflection) {
    const Color refract(0.8f, 0.6f, 0.4f);
    const ShadowCase cases[] = {
        {"Fresnel glass", 1.0f, true, false, true, 0.04f},
        {"half opaque", 0.5f, true, false, true, 0.04f},
        {"photon caustics on", 0.5f, true, true, true, -1.0f},
        {"refraction does not affect shadows", 0.5f, false, false, true, -1.0f},
        {"not a shadow ray", 0.5f, true, false, false, -1.0f},
    };
    for (const ShadowCase& c : cases) {
        SCOPED_TRACE(c.what);
        LayeredHit h;
        h.set("reflect", ParamItem::fromColor(white));
        h.set("refract", ParamItem::fromColor(refract));
        h.set("fresnel", ParamItem::fromBool(true));
        h.set("refract_ior", ParamItem::fromFloat(1.5f));
        h.set("opacity", ParamItem::fromFloat(c.opacity));
        h.set("refract_affect_shadows", ParamItem::fromBool(c.affectShadows));
        h.settings.caustics.on = c.photonCaustics ? 1 : 0;
        if (c.shadowRay) h.sc.rayFlags = QuilContext::RAY_SHADOW;
        LayeredBRDFBase* e = h.shade();
        ASSERT_NE(e, nullptr);
        const float t = 1.0f - c.opacity;
        const Color transparency(t, t, t);
        // The record's colours are already times the opacity.
        const Color expected = c.fresnelShare < 0.0f
                                   ? transparency
                                   : refract * c.opacity * (1.0f - c.fresnelShare * c.opacity) * (1.0f - t) + transparency;
        expectColor(e->getTransparency(h.sc), expected, 1e-6f);
    }
}

TEST(MainMaterialLightEval, SubBRDFsAndVolume) {
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        LayeredHit h(type);
        h.set("diffuse", ParamItem::fromColor(half));
        LayeredBRDFBase* e = h.shade();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getNumSubBRDFs(), 2);
        Color weight = white;
        EXPECT_EQ(e->getSubBRDF(3, weight), nullptr);
        EXPECT_EQ(weight, black);
        EXPECT_EQ(e->getVolume(h.sc), e->params.volume);
        // The diffuse layer is answered for index 2 with its owner bound, so calls through it work.
        BRDFSampler* diffuse = e->getSubBRDF(2, weight);
        ASSERT_NE(diffuse, nullptr);
        Color light = white;
        expectColor(diffuse->getDiffuseColor(light), e->params.diffuseWeight);
    }
}

}  // namespace light_eval_test
