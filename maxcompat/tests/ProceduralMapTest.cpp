// The two-colour procedural maps: their listings, the frame-begin random generator, and their
// blend values where the noise is 0 (no shared noise is held before render begin), with real
// noise where only bounds or repeatability are known.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"
#include "maxcompat/textures/NoiseRandom.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;

namespace {

TEST(ProceduralMaps, ListingsShareTheMappedRowsAndTheColourPair) {
    const std::string head = commonRowsListing() + mappedRowsListing(2) +
                             "  color1: acolor texture = AColor(1, 1, 1, 1), First color\n"
                             "  color2: acolor texture = AColor(0, 0, 0, 0), Second color\n";
    struct Case {
        const char* plugin;
        const char* rows;
    } cases[] = {
        {"TexMarbleMax", "  size: float = 70, Size\n  vein_width: float = 0.02, Vein width\n"},
        {"TexSpeckle", "  size: float = 1, Size\n"},
        {"TexSmoke",
         "  size: float = 1, Size\n  iterations: integer = 5, Iterations\n  phase: float = 0, Phase\n"
         "  exponent: float = 1.5, Exponent\n"},
        {"TexStucco", "  size: float = 1, Size\n  thickness: float = 4, Thickness\n  threshold: float = 0.2, Threshold\n"},
        {"TexSplat",
         "  size: float = 1, Size\n  iterations: integer = 4, Number of iterations for the fractal generator\n"
         "  threshold: float = 0.2, Threshold\n  smoothing: float = 0.02, Transition smoothing\n"},
        {"TexNoiseMax",
         "  size: float = 1, Size\n  phase: float = 0, Phase\n"
         "  iterations: float = 3, Number of iterations for the fractal generator\n"
         "  low: float = 0, Low threshold\n  high: float = 1, High threshold\n  type: integer = 0\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(descdumpListing(c.plugin), std::string("Parameters for plugin '") + c.plugin + "'\n" + head + c.rows);
    // The swirl is a mapped texture registered without the optional rows, its colour pair first.
    EXPECT_EQ(descdumpListing("TexSwirl"),
              "Parameters for plugin 'TexSwirl'\n" + commonRowsListing() + mappedRowsListing(0) +
                  "  color1: acolor texture = AColor(1, 1, 1, 1), First color\n"
                  "  color2: acolor texture = AColor(0, 0, 0, 0), Second color\n"
                  "  swirl_intensity: float = 2, Swirl Intensity\n"
                  "  color_contrast: float = 0.4, Color Contrast\n"
                  "  swirl_amount: float = 1, Swirl Amount\n"
                  "  constant_detail: integer = 4, Constant Detail\n"
                  "  center_x: float = -0.5, Center Position X\n"
                  "  center_y: float = -0.5, Center Position Y\n"
                  "  random_seed: float = 0, Random Seed\n"
                  "  twist: float = 1, Twist\n");
}

// Values from the generator's formula evaluated outside the code (python, double sin).
TEST(NoiseRandom, DrawsFollowTheFormulaAndRepeat) {
    const float expected[] = {0.8675521612167358f, 0.41638249158859253f, 0.4267331659793854f,
                              0.7100309133529663f, 0.495914101600647f,  0.8038786053657532f};
    NoiseRandom a, b;
    for (float e : expected) {
        EXPECT_EQ(a.draw(), e);
        EXPECT_EQ(b.draw(), e);
    }
    NoiseRandom c;
    for (int i = 0; i < 10000; ++i) {
        const float r = c.draw();
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
    }
}

struct MapCase {
    const char* plugin;
    std::vector<Setting> settings;
    Vector point;
    float blend;  // the colour between black (color1) and white (color2)
};

bool isIntegerParam(const std::string& name) { return name == "iterations"; }

Plugin* makeMap(TexMaxScene& scene, const MapCase& c) {
    Plugin* p = scene.create(c.plugin);
    scene.connect(p, "color1", scene.colorInput({0, 0, 0, 1}));
    scene.connect(p, "color2", scene.colorInput({1, 1, 1, 1}));
    for (const Setting& s : c.settings) {
        if (isIntegerParam(s.name))
            scene.setInt(p, s.name, int(s.value));
        else
            scene.setFloat(p, s.name, s.value);
    }
    return p;
}

TEST(ProceduralMaps, BlendValuesWithZeroNoise) {
    TexMaxScene scene;
    const std::vector<MapCase> cases = {
        // marble, size 500 (a = p), vein width 1: x = 10000 + p.x; 10000 mod 17 = 4
        {"TexMarbleMax", {{"size", 500}, {"vein_width", 1}}, {-1, 0, 0}, 0.7f},           // m 3: field
        {"TexMarbleMax", {{"size", 500}, {"vein_width", 1}}, {5.5f, 0, 0}, 0.2f},         // m 9: vein
        {"TexMarbleMax", {{"size", 500}, {"vein_width", 1}}, {2.5f, 0, 0}, 0.5846154f},   // t 6.5
        {"TexMarbleMax", {{"size", 500}, {"vein_width", 1}}, {0, 0, 0}, 0.7000001f},      // t 4: meets the field
        {"TexMarbleMax", {{"size", 500}, {"vein_width", -1}}, {3, 0, 0}, 0.7f},           // negative x: field
        {"TexMarbleMax", {{"size", 0}, {"vein_width", 1}}, {5.5f, 0, 0}, 0.7f},           // size 0 is 1: a = 500 p
        // speckle: each octave 0.5, sum 0.984375
        {"TexSpeckle", {}, {0.3f, 0.1f, 0.2f}, 0.984375f},
        // smoke: sum 0, powf(0, exponent)
        {"TexSmoke", {}, {0.3f, 0.1f, 0.2f}, 0.0f},
        {"TexSmoke", {{"exponent", 0}}, {0.3f, 0.1f, 0.2f}, 1.0f},
        {"TexSmoke", {{"iterations", 0}, {"exponent", -1}}, {0.3f, 0.1f, 0.2f}, 1.0f},  // infinite: color2
        // stucco: v = 0.5
        {"TexStucco", {{"threshold", 0.5f}}, {0, 0, 0}, 0.0f},  // exactly at the threshold
        {"TexStucco", {{"threshold", 0.5f}, {"thickness", 0}}, {0, 0, 0}, 0.0f},
        {"TexStucco", {{"threshold", 0.45f}, {"thickness", 1}}, {0, 0, 0}, 0.0078125f},
        {"TexStucco", {{"threshold", 0.3f}, {"thickness", 0.5f}}, {0, 0, 0}, 0.375f},
        {"TexStucco", {{"threshold", 0.3f}, {"thickness", 0.25f}}, {0, 0, 0}, 0.875f},
        {"TexStucco", {{"threshold", 0.3f}, {"thickness", 0.1f}}, {0, 0, 0}, 1.0f},
        {"TexStucco", {{"size", 0}, {"threshold", 0.3f}, {"thickness", 0.5f}}, {0, 0, 0}, 0.375f},
        // splat: v = 0.5 in every octave
        {"TexSplat", {}, {0.3f, 0.1f, 0.2f}, 0.0f},
        {"TexSplat", {{"threshold", 0.6f}}, {0.3f, 0.1f, 0.2f}, 1.0f},
        {"TexSplat", {{"threshold", 0.5f}, {"smoothing", 0.1f}}, {0.3f, 0.1f, 0.2f}, 0.9375f},  // 1 - 0.5^4
        {"TexSplat", {{"threshold", 0.5f}, {"smoothing", 0.1f}, {"iterations", 0}}, {0.3f, 0.1f, 0.2f}, 0.0f},
        {"TexSplat", {{"threshold", 0.5f}, {"smoothing", -0.1f}}, {0.3f, 0.1f, 0.2f}, 1.0f},  // hard, at 0.6
        {"TexSplat", {{"threshold", 0.5f}, {"smoothing", 0}}, {0.3f, 0.1f, 0.2f}, 0.0f},
    };
    std::vector<Plugin*> plugins;
    for (const MapCase& c : cases) plugins.push_back(makeMap(scene, c));
    scene.frameWithoutNoise();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(testing::Message() << i << " " << cases[i].plugin);
        const float b = cases[i].blend;
        expectColorNear(colorAt(scene, plugins[i], cases[i].point), AColor(b, b, b, 1), 2e-6f);
    }
}

// A blend value past the float range shows the second colour and has no slope: the bump is the
// second colour's (none here), where the differences of infinite values were NaN.
TEST(ProceduralMaps, InfiniteBlendValuesBumpAsTheirColour) {
    TexMaxScene scene;
    Plugin* smoke = makeMap(scene, {"TexSmoke", {{"iterations", 0}, {"exponent", -1}}, {}, 0});
    scene.frameWithoutNoise();
    QUtils::QuilContext& rc = scene.context();
    rc.shadePointF = Vector(0.3f, 0.1f, 0.2f);
    EXPECT_EQ(colorOf(smoke)->getTexColor(rc), AColor(1, 1, 1, 1));
    const Vector bump = colorOf(smoke)->getTexBumpVector(rc);
    EXPECT_EQ(bump, Vector(0.0f, 0.0f, 0.0f));
}

// An octave count far beyond what float precision can show is limited (with a warning) instead of
// hanging the render.
TEST(ProceduralMaps, HugeIterationCountsAreLimited) {
    TexMaxScene scene;
    Plugin* splat = makeMap(scene, {"TexSplat", {{"threshold", 0.5f}, {"smoothing", 0.1f}, {"iterations", 1e9f}}, {}, 0});
    Plugin* noise = makeMap(scene, {"TexNoiseMax", {{"size", 1.0f}}, {}, 0});
    scene.setInt(noise, "type", 1);
    scene.setFloat(noise, "iterations", 1e9f);
    Plugin* swirl = scene.create("TexSwirl");
    scene.setInt(swirl, "constant_detail", 1000000000);
    scene.frameWithoutNoise();
    expectColorNear(colorAt(scene, splat, {0.1f, 0.2f, 0.3f}), AColor(1, 1, 1, 1));
    expectColorNear(colorAt(scene, noise, {0.1f, 0.2f, 0.3f}), AColor(0.5f, 0.5f, 0.5f, 1));
    for (const char* plugin : {"TexSplat", "TexNoiseMax", "TexSwirl"}) {
        int warnings = 0;
        for (const auto& m : scene.host.getLog().getMessages())
            if (m.text == std::string("[") + plugin + "] 1e+09 iterations limited to 64.\n") ++warnings;
        EXPECT_EQ(warnings, 1) << plugin;
    }
}

// With the shared noise: colours stay within the maps' bounds, a zero size never divides, and
// smoke's drift is the same in every object and on every frame.
TEST(ProceduralMaps, RealNoiseBoundsZeroSizeAndRepeatability) {
    TexMaxScene scene;
    Plugin* speckle = makeMap(scene, {"TexSpeckle", {{"size", 0.05f}}, {}, 0});
    std::vector<Plugin*> zeroSize;
    for (const char* name : {"TexMarbleMax", "TexSpeckle", "TexSmoke", "TexStucco", "TexSplat"})
        zeroSize.push_back(makeMap(scene, {name, {{"size", 0}}, {}, 0}));
    Plugin* smokeA = makeMap(scene, {"TexSmoke", {{"phase", 0.7f}, {"iterations", 25}, {"exponent", 1}}, {}, 0});
    Plugin* smokeB = makeMap(scene, {"TexSmoke", {{"phase", 0.7f}, {"iterations", 25}, {"exponent", 1}}, {}, 0});
    scene.begin();
    std::vector<float> first;
    for (int i = 0; i < 200; ++i) {
        const Vector p(0.37f * i, 0.11f * i - 3.0f, 0.05f * i);
        const AColor s = colorAt(scene, speckle, p);
        EXPECT_LE(s.color.r, 1.0f);
        EXPECT_GE(s.color.r, 0.0f);
        for (Plugin* z : zeroSize) EXPECT_TRUE(std::isfinite(colorAt(scene, z, p).color.r));
        const float a = colorAt(scene, smokeA, p).color.r;
        EXPECT_EQ(a, colorAt(scene, smokeB, p).color.r);
        first.push_back(a);
    }
    scene.begin();  // the next frame draws the same drift vectors
    for (int i = 0; i < 200; ++i) {
        const Vector p(0.37f * i, 0.11f * i - 3.0f, 0.05f * i);
        EXPECT_EQ(colorAt(scene, smokeA, p).color.r, first[size_t(i)]);
    }
}

}  // namespace
