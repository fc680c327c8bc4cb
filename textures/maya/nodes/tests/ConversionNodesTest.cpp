// HSV conversions, luminance, colour and alpha, unit conversion and the condition node.
#include <limits>

#include "textures/maya/nodes/tests/MayaNodeScene.h"

using namespace mayatest;

namespace {

// One colour fed to a conversion node and the colour it must give; the tests of both HSV
// directions use it.
struct ConversionCase {
    AColor in, out;
};

TEST(TexRGBToHSV, HueInDegreesAndAlphaPasses) {
    // The greys have no spread between their components, so hue and saturation must both be 0
    // instead of the result of 0 / 0. Black has a value of 0 as well, and its alpha of 0.4 still
    // passes.
    const ConversionCase cases[] = {
        {AColor(1, 0, 0, 1), AColor(0, 1, 1, 1)},       {AColor(0, 1, 0, 1), AColor(120, 1, 1, 1)},
        {AColor(0, 0, 1, 1), AColor(240, 1, 1, 1)},     {AColor(1, 0, 1, 1), AColor(300, 1, 1, 1)},
        {grey(0.5f), AColor(0, 0, 0.5f, 1)},           {grey(0.0f, 0.4f), AColor(0, 0, 0, 0.4f)},
    };
    for (const ConversionCase& c : cases) {
        NodeScene scene;
        Plugin* node = scene.node("TexRGBToHSV");
        // The arguments are the value, the lower end and the upper end. The upper end is green in
        // every case, so the expected ends need not be in order: for blue the lower end has hue
        // 240 and the upper end hue 120.
        scene.connect(node, "inRgb", scene.color(c.in, c.in, AColor(0, 1, 0, 0.5f)));
        EXPECT_EQ(scene.colorOf(node), c.out) << c.out.color.r;
        // Each end converted by itself: the max end (0, 1, 0, 0.5) is hue 120.
        AColor lo, hi;
        scene.colorRange(node, lo, hi);
        EXPECT_EQ(lo, c.out);
        EXPECT_EQ(hi, AColor(120, 1, 1, 0.5f));
    }
}

// A value of 0 above a negative component has saturation 0, as black has, and converts back to
// black; the hue comes from the components as ever, (g - b) / d = 1 here.
TEST(TexRGBToHSV, ValueZeroHasSaturationZero) {
    // The largest component is 0 and the smallest -1, so the spread is 1 and dividing it by the
    // value would be 1 / 0. The second colour repeats this with a value of -0. The hue of 1 sector
    // is 60 degrees.
    for (const AColor& rgb : {AColor(0, 0, -1, 1), AColor(-0.0f, -0.0f, -1, 1)}) {
        NodeScene scene;
        Plugin* toHSV = scene.node("TexRGBToHSV");
        scene.connect(toHSV, "inRgb", scene.color(rgb));
        Plugin* back = scene.node("TexHSVToRGB");
        scene.connect(back, "inHsv", toHSV, "color");
        EXPECT_EQ(scene.colorOf(toHSV), AColor(60, 0, 0, 1)) << rgb.color.r;
        EXPECT_EQ(scene.colorOf(back), AColor(0, 0, 0, 1)) << rgb.color.r;
        AColor lo, hi;
        // The range is asked of the second node, so its ends have passed through both conversions.
        scene.colorRange(back, lo, hi);
        EXPECT_EQ(lo, AColor(0, 0, 0, 1)) << rgb.color.r;
        EXPECT_EQ(hi, AColor(0, 0, 0, 1)) << rgb.color.r;
    }
}

// A value tiny against the spread has a saturation past the float range: the largest float.
// Components of both signs past half the float range keep their hue and saturation 2. Back to
// RGB the saturation is limited to 1, which puts 0 at the smallest component.
TEST(TexRGBToHSV, TinyValuesAndWideSpreadsKeepAFiniteSaturation) {
    // With a spread of 1, a value of 1e-39 would need saturation 1e39, above the largest float of
    // about 3.4e38; denorm_min, the smallest positive float, goes further still. In the 3e38 cases
    // the spread itself, 6e38, does not fit a float, yet 6e38 / 3e38 is 2. In the last case the
    // hue is 3e38 / 6e38 = 0.5 sector, or 30 degrees, and at saturation 1 that puts green halfway,
    // at 1.5e38.
    const float L = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    const struct {
        AColor rgb, hsv, back;
    } cases[] = {
        {AColor(tiny, 0, -1, 1), AColor(60, L, tiny, 1), AColor(tiny, tiny, 0, 1)},
        {AColor(1e-39f, 0, -1, 1), AColor(60, L, 1e-39f, 1), AColor(1e-39f, 1e-39f, 0, 1)},
        {AColor(3e38f, 3e38f, -3e38f, 1), AColor(60, 2, 3e38f, 1), AColor(3e38f, 3e38f, 0, 1)},
        {AColor(3e38f, 0, -3e38f, 1), AColor(30, 2, 3e38f, 1), AColor(3e38f, 1.5e38f, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rgb.color.r << " " << c.rgb.color.g << " " << c.rgb.color.b);
        NodeScene scene;
        Plugin* toHSV = scene.node("TexRGBToHSV");
        scene.connect(toHSV, "inRgb", scene.color(c.rgb));
        Plugin* back = scene.node("TexHSVToRGB");
        scene.connect(back, "inHsv", toHSV, "color");
        EXPECT_EQ(scene.colorOf(toHSV), c.hsv);
        EXPECT_EQ(scene.colorOf(back), c.back);
    }
}

TEST(TexHSVToRGB, SectorsSaturationAndHuesAbove360) {
    // Hue 30 lies halfway through the first sector, so green is v * (1 - s / 2) and blue v * (1 -
    // s). Saturation -0.5 therefore gives 1.25 and 1.5, both above the value, while 2 is cut to 1
    // and gives 0.5 and 0. At saturation 0 the hue has no effect.
    const ConversionCase cases[] = {
        {AColor(120, 1, 1, 1), AColor(0, 1, 0, 1)},
        {AColor(360, 1, 1, 1), AColor(1, 0, 1, 1)},  // sector 6 takes the last case, fraction 0
        {AColor(361, 1, 1, 1), AColor(0, 0, 0, 1)},
        {AColor(-60, 1, 1, 1), AColor(1, 0, 1, 1)},
        {AColor(30, 2, 1, 1), AColor(1, 0.5f, 0, 1)},         // saturation limited to 1
        {AColor(30, -0.5f, 1, 1), AColor(1, 1.25f, 1.5f, 1)},  // no lower limit
        {AColor(200, 0, 0.7f, 0.4f), AColor(0.7f, 0.7f, 0.7f, 0.4f)},
    };
    for (const ConversionCase& c : cases) {
        NodeScene scene;
        Plugin* node = scene.node("TexHSVToRGB");
        scene.connect(node, "inHsv", scene.color(c.in));
        const AColor out = scene.colorOf(node);
        // The sector fraction is rounded, so the channels are compared within a few float steps;
        // alpha is passed on and must match exactly.
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out.color[i], c.out.color[i]) << c.in.color.r << " " << i;
        EXPECT_EQ(out.alpha, c.out.alpha);
        AColor lo, hi;
        scene.colorRange(node, lo, hi);
        // The input is constant, so both ends must equal the sampled colour exactly, not just
        // closely.
        EXPECT_EQ(lo, out);
        EXPECT_EQ(hi, out);
    }
}

TEST(TexLuminance, WeightsInSinglePrecision) {
    NodeScene scene;
    Plugin* white = scene.node("TexLuminance");
    // White must give exactly 1, so the weights may not lose anything when summed as floats. The
    // lower end is pure red and shows the red weight alone, 0.3.
    scene.connect(white, "input", scene.color(grey(1.0f), AColor(1, 0, 0, 1), grey(1.0f)));
    EXPECT_EQ(scene.floatOf(white), 1.0f);
    float lo, hi;
    scene.floatTex(white)->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, 0.3f);
    EXPECT_EQ(hi, 1.0f);
}

// A plain number on a float-texture parameter without a default acts as a constant texture.
TEST(TexColorAndAlpha, ColourFromOneInputAlphaFromAnother) {
    NodeScene scene;
    Plugin* onlyAlpha = scene.node("TexColorAndAlpha");
    scene.set(onlyAlpha, "alpha_input", ParamItem::fromFloat(0.25f));
    Plugin* both = scene.node("TexColorAndAlpha");
    scene.connect(both, "color_input", scene.color(AColor(0.1f, 0.2f, 0.3f, 0.9f), grey(0.0f, 0.5f), grey(1.0f, 0.7f)));
    scene.connect(both, "alpha_input", scene.number(0.4f, 0.2f, 0.6f));
    // Without a colour input the colour is black, and alpha still comes from its own input.
    EXPECT_EQ(scene.colorOf(onlyAlpha), AColor(0, 0, 0, 0.25f));
    EXPECT_EQ(scene.colorOf(both), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    AColor lo, hi;
    scene.colorRange(both, lo, hi);
    // The alphas of the colour input, 0.5 and 0.7 at the ends, are dropped for those of the alpha
    // input, 0.2 and 0.6.
    EXPECT_EQ(lo, AColor(0, 0, 0, 0.2f));
    EXPECT_EQ(hi, AColor(1, 1, 1, 0.6f));
}

TEST(TexMayaConversion, ScalesValueAndRange) {
    NodeScene scene;
    Plugin* node = scene.node("TexMayaConversion");
    scene.set(node, "conversion_factor", ParamItem::fromFloat(-2.0f));
    scene.connect(node, "input", scene.number(1.5f, 1.0f, 3.0f));
    // A plain number on the input acts as a constant texture.
    Plugin* plain = scene.node("TexMayaConversion");
    scene.set(plain, "input", ParamItem::fromFloat(1.5f));
    scene.set(plain, "conversion_factor", ParamItem::fromFloat(-2.0f));
    EXPECT_EQ(scene.floatOf(node), -3.0f);
    float lo, hi;
    scene.floatTex(node)->getTexFloatBounds(lo, hi);
    // A negative factor swaps the ends: 1 to 3 times -2 is -6 to -2, with the lower end still the
    // smaller number.
    EXPECT_EQ(lo, -6.0f);
    EXPECT_EQ(hi, -2.0f);
    EXPECT_EQ(scene.floatOf(plain), -3.0f);
}

TEST(TexCondition2, ComparesWithinOneMillionth) {
    struct Case {
        int operation;
        float a, b;
        bool holds;
    };
    // This is about 5e-7 above 0.5, a different float but within the tolerance. The strict
    // comparisons must fail on the pair and the inclusive ones hold, whichever term is larger.
    const float near = 0.5000005f;
    // Operations 0 to 5 are equal, not equal, greater, greater or equal, less, and less or equal.
    // Numbers outside them, 6 and -1 here, never hold, even for equal terms.
    const Case cases[] = {
        {0, 0.5f, near, true},  {1, 0.5f, near, false}, {2, 0.5f, near, false}, {3, 0.5f, near, true},
        {4, 0.5f, near, false}, {5, 0.5f, near, true},  {2, 0.5f, 0.5f, false}, {3, 0.5f, 0.5f, true},
        {2, 0.6f, 0.5f, true},  {4, 0.4f, 0.5f, true},  {1, 0.6f, 0.5f, true},  {6, 0.5f, 0.5f, false},
        {-1, 0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        NodeScene scene;
        Plugin* node = scene.node("TexCondition2");
        scene.set(node, "operation", ParamItem::fromInt(c.operation));
        scene.set(node, "first_term", ParamItem::fromFloat(c.a));
        scene.connect(node, "second_term", scene.number(c.b));
        scene.connect(node, "color_if_true", scene.color(AColor(0.1f, 0.2f, 0.3f, 0.3f)));
        // The false colour is left unconnected and defaults to white; the true colour keeps its
        // own alpha of 0.3.
        EXPECT_EQ(scene.colorOf(node), c.holds ? AColor(0.1f, 0.2f, 0.3f, 0.3f) : grey(1.0f))
            << c.operation << " " << c.a << " " << c.b;
    }
}

TEST(TexCondition2, UnconnectedEqualHoldsAndRangeIsBothBranches) {
    NodeScene scene;
    Plugin* node = scene.node("TexCondition2");
    Plugin* ranged = scene.node("TexCondition2");
    scene.connect(ranged, "color_if_false", scene.color(grey(2.0f), AColor(-1, 0.5f, 2, 0.5f), AColor(3, 4, 5, 0.75f)));
    // Both terms default to the same number and the operation to equal, so the true branch is
    // taken, which is black by default.
    EXPECT_EQ(scene.colorOf(node), grey(0.0f));
    AColor lo, hi;
    scene.colorRange(node, lo, hi);
    EXPECT_EQ(lo, grey(0.0f));
    EXPECT_EQ(hi, grey(1.0f));
    scene.colorRange(ranged, lo, hi);
    // Each channel takes the smaller lower end and the larger upper end of the two branches,
    // whatever the condition gives. Black with alpha 1 joined with the false range has red from -1
    // to 3 and alpha from 0.5 to 1.
    EXPECT_EQ(lo, AColor(-1, 0, 0, 0.5f));
    EXPECT_EQ(hi, AColor(3, 4, 5, 1));
}

}  // namespace
