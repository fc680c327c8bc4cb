// TexWood loaded alone, and its ring generator and ring count directly. Expected rings and
// colours come from an independent script of the generator and the ring formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qutils/ProgressCallback.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/common/tests/ProceduralTestScene.h"
#include "textures/single/wood/WoodRings.h"

using namespace QUtils;

namespace {

const AColor filler(0.82f, 0.62f, 0.47f, 1.0f), vein(0.15f, 0.07f, 0.03f, 1.0f);

TEST(TexWood, LibraryAndListing) {
    expectOneTextureLibrary({"TexWood", "Wood texture plugin for Quil", 200711300});
    EXPECT_EQ(descdumpListing("TexWood"), "Parameters for plugin 'TexWood'\n" + commonRowsListing() +
                                              mappedRowsListing(10) +
                                              "  filler_color_tex: acolor texture\n"
                                              "  vein_color_tex: acolor texture\n"
                                              "  vein_spread: float = 0.25\n"
                                              "  layer_size: float = 0.05\n"
                                              "  randomness: float = 0.5\n"
                                              "  age: float = 20\n"
                                              "  grain_color_tex: acolor texture\n"
                                              "  grain_contr: float = 0.5\n"
                                              "  grain_spacing: float = 0.01\n"
                                              "  center_u: float = 0.5\n"
                                              "  center_v: float = -0.5\n"
                                              "  amplitude_x: float = 0\n"
                                              "  amplitude_y: float = 0\n"
                                              "  ratio: float = 0.35\n"
                                              "  ripples_x: float = 1\n"
                                              "  ripples_y: float = 1\n"
                                              "  ripples_z: float = 1\n"
                                              "  depth_min: float = 0\n"
                                              "  depth_max: float = 8\n");
}

TEST(WoodRings, GeneratorAndRadii) {
    WoodRingRandom random;
    EXPECT_FLOAT_EQ(random.next(), 0.86755216f);
    EXPECT_FLOAT_EQ(random.next(), 0.41638249f);
    EXPECT_FLOAT_EQ(random.next(), 0.42673317f);

    std::vector<float> radii(200);
    buildRingRadii(radii.data(), 200, 0.05f, 20.0f, 0.5f);
    EXPECT_FLOAT_EQ(radii[0], -0.73295331f);
    EXPECT_FLOAT_EQ(radii[1], -1.20023537f);
    EXPECT_FLOAT_EQ(radii[2], -1.60988557f);
    EXPECT_FLOAT_EQ(radii[198], 1185.50208f);
    EXPECT_FLOAT_EQ(radii[199], 1196.21423f);
}

// floor(10 / layer_size) in single precision: 10 / 0.05f is 199.99999702 in double but rounds to
// 200 in float, so the default makes 200 rings.
TEST(WoodRings, RingCount) {
    struct Case {
        float layerSize;
        int count;
        bool capped;
    };
    const Case cases[] = {
        {0.05f, 200, false}, {0.3f, 33, false}, {0.07f, 142, false}, {20.0f, 0, false}, {0.0f, 0, false},
        {-0.05f, 0, false},  {NAN, 0, false},   {1e-9f, maxRingCount, true},         {1e-5f, maxRingCount, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layerSize);
        bool capped = false;
        EXPECT_EQ(ringCountFor(c.layerSize, &capped), c.count);
        EXPECT_EQ(capped, c.capped);
    }
}

// Default rings without grain: circles around (0.5, -0.5), repeated every unit of u and v.
TEST(TexWood, Rings) {
    const AColor onRing(0.53589171f, 0.38677678f, 0.28342143f, 1.0f);  // d = 0.728011
    struct Case {
        const char* what;
        float u, v;
        AColor expected;
    };
    const Case cases[] = {
        {"a point", 0.3f, 0.2f, onRing},
        {"mirrored about the centre's u", 0.7f, 0.2f, onRing},
        {"another tile", 1.3f, 5.2f, onRing},
        {"further out", 0.5f, 0.9f, AColor(0.74251324f, 0.55639148f, 0.41911319f, 1.0f)},
    };
    ProceduralTestScene s("TexWood");
    s.setFloat(s.texture, "grain_contr", 0.0f);
    s.begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectColor(s.at(c.u, c.v, 0.77f), c.expected, 2e-5f);
    }
    // The rings are rebuilt identically at every frame begin and in a new render.
    s.host.frameEnd();
    s.host.frameBegin(1.0);
    expectColor(s.at(0.3f, 0.2f), onRing, 2e-5f);
    s.end();
    s.begin();
    expectColor(s.at(0.3f, 0.2f), onRing, 2e-5f);
}

// Without usable rings every point takes t = 1: m = 0.25 / 2.25. An age of 0 divides the
// growth law by zero and so leaves no usable ring either.
TEST(TexWood, NoRingsAndTinyLayers) {
    const float m = 0.25f / 2.25f;
    const AColor flat = filler * (1.0f - m) + vein * m;
    const struct {
        float layer, age;
    } cases[] = {{0.0f, 20.0f}, {-0.05f, 20.0f}, {20.0f, 20.0f}, {0.05f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layer << " " << c.age);
        ProceduralTestScene s("TexWood");
        s.setFloat(s.texture, "grain_contr", 0.0f);
        s.setFloat(s.texture, "layer_size", c.layer);
        s.setFloat(s.texture, "age", c.age);
        s.begin();
        expectColor(s.at(0.3f, 0.2f), flat);
        expectColor(s.at(0.9f, 0.6f), flat);
    }
    ProceduralTestScene tiny("TexWood");
    tiny.setFloat(tiny.texture, "layer_size", 1e-12f);
    tiny.begin();
    const AColor c = tiny.at(0.3f, 0.2f);
    EXPECT_TRUE(std::isfinite(c.color.r));
    std::vector<std::string> warnings;
    for (const ProgressCallback::Message& m : tiny.renderer().log.getMessages())
        if (m.level == ProgressCallback::Warning) warnings.push_back(m.text);
    EXPECT_EQ(warnings,
              std::vector<std::string>{"[TexWood] layer_size 1e-12 asks for more than 1000000 rings; using 1000000.\n"});
}

TEST(TexWood, TurbulenceAndGrain) {
    ProceduralTestScene plain("TexWood");
    plain.setFloat(plain.texture, "grain_contr", 0.0f);
    plain.begin();
    // Depths summing below 2 give no octave: the turbulence is 0 rather than 0 / 0.
    ProceduralTestScene noOctaves("TexWood");
    noOctaves.setFloat(noOctaves.texture, "grain_contr", 0.0f);
    noOctaves.setFloat(noOctaves.texture, "amplitude_x", 0.3f);
    noOctaves.setFloat(noOctaves.texture, "depth_max", 1.5f);
    noOctaves.begin();
    ProceduralTestScene turbulent("TexWood");
    turbulent.setFloat(turbulent.texture, "grain_contr", 0.0f);
    turbulent.setFloat(turbulent.texture, "amplitude_x", 0.3f);
    turbulent.begin();
    // A ratio at 0.99999 or above switches the turbulence off.
    ProceduralTestScene calm("TexWood");
    calm.setFloat(calm.texture, "grain_contr", 0.0f);
    calm.setFloat(calm.texture, "amplitude_x", 0.3f);
    calm.setFloat(calm.texture, "ratio", 0.99999f);
    calm.begin();
    int differing = 0;
    for (int i = 0; i < 20; ++i) {
        const float u = 0.05f * i, v = 0.9f - 0.04f * i, w = 0.13f * i;
        const AColor a = plain.at(u, v, w);
        expectColor(noOctaves.at(u, v, w), a);
        expectColor(calm.at(u, v, w), a);
        if (std::fabs(turbulent.at(u, v, w).color.r - a.color.r) > 1e-4f) ++differing;
    }
    EXPECT_GT(differing, 5);

    // grain_contr at or below 1e-5 never evaluates the grain input.
    ProceduralTestScene noGrain("TexWood");
    noGrain.setFloat(noGrain.texture, "grain_contr", 1e-5f);
    Plugin* grain = noGrain.connectCounted("grain_color_tex", AColor(0.0f, 0.0f, 1.0f, 1.0f));
    noGrain.begin();
    noGrain.at(0.3f, 0.2f);
    EXPECT_EQ(probeOf(grain)->rawEvaluations(), 0);
}

// A full-contrast blue grain: dots cover part of the surface, and nowhere more than the grain
// radius allows (0.004 / spacing of a grain cell).
TEST(TexWood, GrainDots) {
    ProceduralTestScene s("TexWood");
    s.setColor(s.texture, "grain_color_tex", AColor(0.0f, 0.0f, 1.0f, 1.0f));
    s.setFloat(s.texture, "grain_contr", 1.0f);
    s.setFloat(s.texture, "grain_spacing", 0.001f);  // raised to 0.004: dots fill their cells
    s.begin();
    int dotted = 0;
    for (int i = 0; i < 100; ++i) {
        const AColor c = s.at(0.3f + 0.0007f * i, 0.2f + 0.0003f * i);
        if (c.color.b > c.color.r) ++dotted;
    }
    EXPECT_GT(dotted, 5);
    AColor min, max;
    s.range(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.03f, 1.0f));
    expectColor(max, AColor(0.82f, 0.62f, 1.0f, 1.0f));
}

}  // namespace
