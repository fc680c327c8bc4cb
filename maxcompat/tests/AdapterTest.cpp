// The colour and float adapters: conversions, products and tints of their inputs, with the
// fallbacks of unconnected inputs, ranges and bump vectors.
#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"

using namespace QUtils;

namespace {

// Compares an adapter without input with a connected one. The unconnected adapter has to report 0
// for its value and for both ends of its range, and a zero bump vector.
TEST(TexColorToFloat, MeanOfTheInputWithItsRangeAndBump) {
    TexMaxScene scene;
    Plugin* bare = scene.create("TexColorToFloat");
    Plugin* conv = scene.create("TexColorToFloat");
    // The fixture's arguments are the colour, the low bound, the high bound and the bump vector.
    // The high alpha of 9 exceeds the other high channels, so an expected upper bound of 4 shows
    // that alpha takes no part.
    scene.connect(conv, "input", scene.colorInput({0.2f, 0.4f, 0.9f, 0.3f}, {0.1f, -2.0f, 0.5f, 0.0f},
                                                  {0.3f, 4.0f, 0.6f, 9.0f}, {3, 6, 9}));
    scene.begin();
    float lo = -1, hi = -1;
    EXPECT_EQ(floatOf(bare)->getTexFloat(scene.context()), 0.0f);
    floatOf(bare)->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    EXPECT_EQ(floatOf(bare)->getTexBumpVector(scene.context()), Vector());

    // (0.2 + 0.4 + 0.9) / 3 = 0.5. Counting the alpha of 0.3 would give 0.45.
    EXPECT_NEAR(floatOf(conv)->getTexFloat(scene.context()), 0.5f, 1e-6f);
    floatOf(conv)->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, -2.0f);  // the smallest low channel
    EXPECT_EQ(hi, 4.0f);   // the largest high channel, alpha aside
    EXPECT_EQ(floatOf(conv)->getTexBumpVector(scene.context()), Vector(3, 6, 9)) << "not divided by 3";
}

// The float is copied into red, green and blue, while alpha stays 1 in the colour and in both
// bounds, whatever the input. Without an input the result is opaque black.
TEST(TexFloatToColor, GreyOfTheInputAndItsMaterialDescription) {
    TexMaxScene scene;
    Plugin* bare = scene.create("TexFloatToColor");
    Plugin* conv = scene.create("TexFloatToColor");
    // The value is 0.25, its range [-1, 3]; the negative low end has to reach the colour bounds
    // unclamped.
    scene.connect(conv, "input", scene.floatInput(0.25f, -1.0f, 3.0f, {1, 2, 3}));
    scene.begin();
    EXPECT_EQ(colorOf(bare)->getTexColor(scene.context()), AColor(0, 0, 0, 1));
    EXPECT_EQ(colorOf(conv)->getTexColor(scene.context()), AColor(0.25f, 0.25f, 0.25f, 1));
    AColor lo, hi;
    colorOf(conv)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(-1, -1, -1, 1));
    EXPECT_EQ(hi, AColor(3, 3, 3, 1));
    EXPECT_EQ(colorOf(conv)->getTexBumpVector(scene.context()), Vector(1, 2, 3));

    expectGPUTexts({{bare, "MaterialDescriptor", 1, ""},
                    {bare, "OCL", 0, ""},
                    {conv, "MaterialDescriptor", 1, "fixture float\n"},
                    {conv, "OCL", 0, ""}},
                   "color", "r");
}

// Red, green and blue are plain products in each mode: 0.2 * 0.5, 0.4 * 1 and 0.6 * 0.5. Only
// alpha depends on the mode: 0 takes 0.5 from color_a, 1 takes 0.25 from color_b, and 2 multiplies
// them to 0.125.
TEST(TexRGBMultiply, ProductWithAlphaModes) {
    TexMaxScene scene;
    Plugin* bare = scene.create("TexRGBMultiplyMax");
    struct Case {
        int mode;
        bool connectB;
        AColor expected;
    } cases[] = {
        {0, true, AColor(0.1f, 0.4f, 0.3f, 0.5f)},
        {1, true, AColor(0.1f, 0.4f, 0.3f, 0.25f)},
        {2, true, AColor(0.1f, 0.4f, 0.3f, 0.125f)},
        {7, true, AColor(0.1f, 0.4f, 0.3f, 0.125f)},  // out of range: multiply
        {1, false, AColor(0.2f, 0.4f, 0.6f, 1.0f)},   // alpha of the missing color_b
    };
    // One plugin is built per case before the single scene begin, and the results are read
    // afterwards in the same order, so the index ties each plugin to its row.
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexRGBMultiplyMax");
        scene.connect(p, "color_a", scene.colorInput({0.2f, 0.4f, 0.6f, 0.5f}));
        if (c.connectB) scene.connect(p, "color_b", scene.colorInput({0.5f, 1.0f, 0.5f, 0.25f}));
        scene.setInt(p, "alpha_mode", c.mode);
        plugins.push_back(p);
    }
    scene.begin();
    // Each missing input counts as opaque white, so the product of two missing inputs is white as
    // well.
    EXPECT_EQ(colorOf(bare)->getTexColor(scene.context()), AColor(1, 1, 1, 1));
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].expected);
    }
}

// With a negative factor the ends of the range can come from any pair of bounds, so all four
// products matter. For red they are -0.5, 1, -1 and 2, which gives [-1, 2].
TEST(TexRGBMultiply, RangeOfTheFourProductsPerChannel) {
    TexMaxScene scene;
    // Multiplying alpha [0.5, 1] by [-2, 3] gives [-2, 3], the same as color_b's own range. Modes
    // 1 and 2 therefore agree here, and only the colour test above tells them apart.
    struct Case {
        int mode;
        AColor lo, hi;
    } cases[] = {
        // red: a [0.5, 1] times b [-1, 2] gives [-1, 2]; alpha by mode
        {0, AColor(-1, 0, 0, 0.5f), AColor(2, 1, 1, 1)},
        {1, AColor(-1, 0, 0, -2), AColor(2, 1, 1, 3)},
        {2, AColor(-1, 0, 0, -2), AColor(2, 1, 1, 3)},
        {9, AColor(-1, 0, 0, -2), AColor(2, 1, 1, 3)},
    };
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("TexRGBMultiplyMax");
        // The colour itself is left empty because only the bounds are queried in this test.
        scene.connect(p, "color_a", scene.colorInput({}, {0.5f, 0, 0, 0.5f}, {1, 1, 1, 1}));
        scene.connect(p, "color_b", scene.colorInput({}, {-1, 0, 0, -2}, {2, 1, 1, 3}));
        scene.setInt(p, "alpha_mode", c.mode);
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(cases[i].mode);
        AColor lo, hi;
        colorOf(plugins[i])->getTexColorBounds(lo, hi);
        EXPECT_EQ(lo, cases[i].lo);
        EXPECT_EQ(hi, cases[i].hi);
    }
}

TEST(TexRGBMultiply, BumpFollowsTheProductRule) {
    TexMaxScene scene;
    Plugin* a = scene.colorInput({0.3f, 0.3f, 0.3f, 1}, {}, {}, {1, 0, 0});
    Plugin* b = scene.colorInput({0.6f, 0.6f, 0.6f, 1}, {}, {}, {0, 2, 0});
    Plugin* both = scene.create("TexRGBMultiplyMax");
    scene.connect(both, "color_a", a);
    scene.connect(both, "color_b", b);
    Plugin* onlyB = scene.create("TexRGBMultiplyMax");
    scene.connect(onlyB, "color_b", b);
    Plugin* none = scene.create("TexRGBMultiplyMax");
    scene.begin();
    // Each bump is weighted by the other input's colour: 0.6 * (1, 0, 0) + 0.3 * (0, 2, 0) = (0.6,
    // 0.6, 0).
    expectVectorNear(colorOf(both)->getTexBumpVector(scene.context()), Vector(0.6f, 0.6f, 0));
    // The missing color_a weighs as white and adds no bump, so color_b's vector comes through
    // unchanged.
    EXPECT_EQ(colorOf(onlyB)->getTexBumpVector(scene.context()), Vector(0, 2, 0));
    EXPECT_EQ(colorOf(none)->getTexBumpVector(scene.context()), Vector());
}

// Each input channel scales its own tint colour and the three results are added; alpha and bump
// pass through untouched.
TEST(TexRGBTint, TintColoursWeightTheChannels) {
    TexMaxScene scene;
    Plugin* swap = scene.create("TexRGBTintMax");
    scene.connect(swap, "texture", scene.colorInput({0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.9f, 0.0f},
                                                    {0.5f, 0.6f, 1.0f, 0.5f}, {4, 5, 6}));
    // The red and blue tints are exchanged, so 0.1 * (0, 0, 1) + 0.2 * (0, 1, 0) + 0.3 * (1, 0, 0)
    // gives (0.3, 0.2, 0.1). The bounds swap their red and blue in the same way.
    scene.setColor(swap, "red", {0, 0, 1});
    scene.setColor(swap, "green", {0, 1, 0});
    scene.setColor(swap, "blue", {1, 0, 0});
    Plugin* bare = scene.create("TexRGBTintMax");
    scene.setColor(bare, "red", {0.5f, 0, 0});
    scene.setColor(bare, "green", {0, 0.25f, 0});
    scene.setColor(bare, "blue", {0.125f, 0, 2});
    // No tints are set here; the unchanged colour shows that the defaults are pure red, green and
    // blue.
    Plugin* passThrough = scene.create("TexRGBTintMax");
    scene.connect(passThrough, "texture", scene.colorInput({0.1f, 0.2f, 0.3f, 0.4f}));
    scene.begin();

    EXPECT_EQ(colorOf(swap)->getTexColor(scene.context()), AColor(0.3f, 0.2f, 0.1f, 0.4f));
    EXPECT_EQ(colorOf(passThrough)->getTexColor(scene.context()), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(colorOf(swap)->getTexBumpVector(scene.context()), Vector(4, 5, 6));
    AColor lo, hi;
    colorOf(swap)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0.9f, 0.2f, 0.1f, 0.0f));
    EXPECT_EQ(hi, AColor(1.0f, 0.6f, 0.5f, 0.5f));

    // A missing texture counts as white, so the result is the sum of the tints: red is 0.5 +
    // 0.125, and blue stays at 2 without clamping. Being constant, it is also both ends of the
    // range.
    const AColor sum(0.625f, 0.25f, 2.0f, 1.0f);
    EXPECT_EQ(colorOf(bare)->getTexColor(scene.context()), sum);
    colorOf(bare)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, sum);
    EXPECT_EQ(hi, sum);
}

}  // namespace
