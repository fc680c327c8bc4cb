// TexAColorOp through its outputs and its own colour: values, bounds and bump vectors of the
// colour operator's results, the selection by mode, chaining and the GPU-source forwarding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qutils/ShaderSource.h"
#include "textures/single/sampler/tests/SamplerTestScene.h"

using namespace QUtils;

namespace {

// NaN compares unequal to itself, so an expected NaN must go through expectColor; EXPECT_EQ would
// fail even on the right result.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// GoogleTest builds a new fixture for each test, so connections and parameters set in one test do
// not reach the next. The tests connect or change inputs first, then call scene.begin(), and only
// then read outputs; a test that changes an input later calls begin again.
class ColorOpTest : public ::testing::Test {
protected:
    // Must stay the first member: op and rc are initialised from it, and members are initialised
    // in the order of their declaration.
    SamplerTestScene scene;
    Plugin* op = scene.create("TexAColorOp");
    QuilContext rc = scene.context();

    void connect(const char* input, Plugin* source) { scene.connect(op, input, source); }
    AColor color(const char* output) { return SamplerTestScene::colorOut(op, output)->getTexColor(rc); }
    float number(const char* output) { return SamplerTestScene::floatOut(op, output)->getTexFloat(rc); }
    // Colour and float outputs have separate interfaces, each with its own getTexBumpVector, so
    // the interface ID decides the cast. Whatever is not a colour texture is taken for a float
    // texture; an output of another type, such as a vector, must not be passed here.
    Vector bump(const char* output) {
        PluginInterface* out = outputOf(op, output);
        if (out->getInterfaceID() == TextureInterfaceIDs::Texture)
            return static_cast<TextureInterface*>(out)->getTexBumpVector(rc);
        return static_cast<TextureFloatInterface*>(out)->getTexBumpVector(rc);
    }
};

TEST_F(ColorOpTest, NothingConnected) {
    scene.begin();
    // With no inputs the colours read as zero. The division is therefore 0 / 0 in red, green and
    // blue, which gives NaN, while its alpha stays 0.
    const struct {
        const char* output;
        AColor value;
    } colors[] = {
        {"product", {0, 0, 0, 0}},  {"sum", {0, 0, 0, 0}},      {"difference", {0, 0, 0, 0}},
        {"minimum", {0, 0, 0, 0}},  {"maximum", {0, 0, 0, 0}},  {"result_a", {0, 0, 0, 0}},
        {"result_b", {0, 0, 0, 0}}, {"power", {0, 0, 0, 0}},    {"division", {nan, nan, nan, 0}},
    };
    for (const auto& c : colors) {
        expectColor(c.value, color(c.output), c.output);
        // The division is checked here too: its value is NaN, but its bump vector must still be a
        // plain zero.
        expectVector(Vector(), bump(c.output), c.output);
    }
    for (const char* output : {"red", "green", "blue", "alpha", "intensity"}) EXPECT_EQ(number(output), 0.0f) << output;
    AColor lo, hi;
    SamplerTestScene::colorOut(op, "product")->getTexColorBounds(lo, hi);
    expectColor(AColor(0, 0, 0, 0), lo);
    expectColor(AColor(0, 0, 0, 0), hi);
    expectColor(AColor(0, 0, 0, 0), colorOf(op)->getTexColor(rc), "own colour");
}

TEST_F(ColorOpTest, ScaledFirstColour) {
    connect("color_a", scene.colorTex({0.2f, 0.4f, 0.6f, 0.5f}));
    connect("mult_a", scene.floatTex(2.0f));
    scene.begin();
    // The multiplier scales red, green and blue only; the alpha of result_a stays at the 0.5 of
    // color_a.
    expectColor(AColor(0.4f, 0.8f, 1.2f, 0.5f), color("result_a"));
    EXPECT_TRUE(sameFloat(0.4f, number("red")));
    // The separate alpha output does take the multiplier: 0.5 * 2 = 1, against the 0.5 in
    // result_a.
    EXPECT_TRUE(sameFloat(1.0f, number("alpha")));
    // Mean of the channels times the multiplier: (0.2 + 0.4 + 0.6) / 3 * 2 = 0.8.
    EXPECT_TRUE(sameFloat(0.8f, number("intensity")));
    // Without mult_b the exponent is 1: power is result_a.
    expectColor(AColor(0.4f, 0.8f, 1.2f, 0.5f), color("power"));
    // Without color_b the quotient channels are infinite and the alpha is A.a * 0.
    expectColor(AColor(inf, inf, inf, 0.0f), color("division"));
    // The quotient is infinite here, yet the bump vector has to stay finite.
    expectVector(Vector(), bump("division"));
}

// A plain colour on a colour input acts as a constant texture.
TEST_F(ColorOpTest, PlainColourOnAColourInput) {
    // No mult_b is connected, so the colour must come through unscaled, as with a multiplier of 1.
    scene.setColor(op, "color_b", AColor(0.25f, 0.5f, 0.75f, 1));
    scene.begin();
    expectColor(AColor(0.25f, 0.5f, 0.75f, 1), color("result_b"));
}

TEST_F(ColorOpTest, ResultAlphaReplacesEveryAlpha) {
    connect("color_a", scene.colorTex({0.2f, 0.4f, 0.6f, 0.5f}));
    connect("color_b", scene.colorTex({0.1f, 0.1f, 0.1f, 1.0f}));
    Plugin* alpha = scene.floatTex(-0.5f);
    // The range differs from the value -0.5 on both sides, so the test can tell bounds taken from
    // the texture's range from bounds built out of its value. The negative numbers also show that
    // the alpha is not clamped.
    scene.bound(alpha, ParamItem::fromFloat(-0.75f), ParamItem::fromFloat(-0.25f));
    connect("result_alpha", alpha);
    // Mode 9 affects only the operator's own colour. The named outputs in the loop must ignore it
    // and return -0.5, while the own colour returns the magnitude 0.5.
    scene.setInt(op, "mode", 9);
    scene.begin();
    for (const char* output :
         {"product", "division", "minimum", "maximum", "sum", "difference", "result_a", "result_b", "power"}) {
        EXPECT_EQ(color(output).alpha, -0.5f) << output;
        AColor lo, hi;
        SamplerTestScene::colorOut(op, output)->getTexColorBounds(lo, hi);
        EXPECT_EQ(lo.alpha, -0.75f) << output;
        EXPECT_EQ(hi.alpha, -0.25f) << output;
    }
    EXPECT_EQ(colorOf(op)->getTexColor(rc).alpha, 0.5f);  // the absolute difference
}

TEST_F(ColorOpTest, ModeSelectsTheOwnColour) {
    connect("color_a", scene.colorTex({0.2f, 0.4f, 0.6f, 0.5f}, Vector(1, 0, 0)));
    connect("color_b", scene.colorTex({0.5f, 0.25f, 0.125f, 1.0f}, Vector(0, 1, 0)));
    connect("mult_a", scene.floatTex(2.0f));
    connect("mult_b", scene.floatTex(3.0f));
    // Modes 10 and -1 lie outside the listed range 0 to 9 and must act like mode 0, giving
    // result_a.
    const struct {
        int mode;
        const char* output;
    } cases[] = {{0, "result_a"},  {10, "result_a"},  {-1, "result_a"}, {1, "result_b"},
                 {2, "product"},   {3, "sum"},        {4, "difference"}, {5, "power"},
                 {6, "division"},  {7, "minimum"},    {8, "maximum"}};
    for (const auto& c : cases) {
        scene.setInt(op, "mode", c.mode);
        scene.begin();
        // The named output serves as the reference, so the loop needs no numbers of its own:
        // value, bump vector and both bounds of the own colour must all follow the same mode.
        TextureInterface* out = SamplerTestScene::colorOut(op, c.output);
        expectColor(out->getTexColor(rc), colorOf(op)->getTexColor(rc), c.output);
        expectVector(out->getTexBumpVector(rc), colorOf(op)->getTexBumpVector(rc), c.output);
        AColor lo, hi, ownLo, ownHi;
        out->getTexColorBounds(lo, hi);
        colorOf(op)->getTexColorBounds(ownLo, ownHi);
        expectColor(lo, ownLo, c.output);
        expectColor(hi, ownHi, c.output);
    }
    // Mode 9: |A - B| = |(0.4, 0.8, 1.2, 0.5) - (1.5, 0.75, 0.375, 3)|, alpha |ca.a|.
    scene.setInt(op, "mode", 9);
    // Mode 9 has no named output to compare with, hence the literal values. Red is |0.4 - 1.5| =
    // 1.1; the alpha is the 0.5 of color_a and not |0.5 - 3| = 2.5.
    scene.begin();
    expectColor(AColor(1.1f, 0.05f, 0.825f, 0.5f), colorOf(op)->getTexColor(rc));
}

TEST_F(ColorOpTest, ModeNineFoldsNegativeDifferenceBounds) {
    // color_b is unconnected, so the difference has the range of color_a's red. A range across
    // zero starts at 0 and ends at the larger magnitude: [-0.3, 0.2] becomes [0, 0.3]. A range
    // wholly below zero also starts at 0, not at 0.1. A positive range is left as it is.
    const struct {
        float lo, hi, foldedLo, foldedHi;
    } cases[] = {{-0.3f, 0.2f, 0.0f, 0.3f}, {-0.3f, -0.1f, 0.0f, 0.3f}, {0.1f, 0.4f, 0.1f, 0.4f}};
    Plugin* a = scene.colorTex({0, 0, 0, 1});
    connect("color_a", a);
    scene.setInt(op, "mode", 9);
    for (const auto& c : cases) {
        scene.bound(a, ParamItem::fromAColor({c.lo, 0, 0, 0.25f}), ParamItem::fromAColor({c.hi, 0, 0, 0.75f}));
        scene.begin();
        AColor lo, hi;
        colorOf(op)->getTexColorBounds(lo, hi);
        EXPECT_TRUE(sameFloat(c.foldedLo, lo.color.r)) << c.lo;
        EXPECT_TRUE(sameFloat(c.foldedHi, hi.color.r)) << c.lo;
        // The alpha range passes through unfolded. Quarters are exact in binary, so plain equality
        // is enough here.
        EXPECT_EQ(lo.alpha, 0.25f);
        EXPECT_EQ(hi.alpha, 0.75f);
    }
}

// color_a red in [0.5, 1], alpha in [0.25, 0.75]; color_b red in [-1, 2], alpha 1;
// mult_a in [2, 3]; mult_b in [-1, 1]. So A.r in [1, 3] and B.r in [-2, 2].
TEST_F(ColorOpTest, BoundsFollowIntervalArithmetic) {
    // The value 0 lies outside the red range [0.5, 1] set on the next line, so bounds wrongly
    // derived from the value would show up. The same holds for both alphas and for mult_a.
    Plugin* a = scene.colorTex({0, 0, 0, 0});
    scene.bound(a, ParamItem::fromAColor({0.5f, 0, 0, 0.25f}), ParamItem::fromAColor({1, 0, 0, 0.75f}));
    Plugin* b = scene.colorTex({0, 0, 0, 0});
    scene.bound(b, ParamItem::fromAColor({-1, 0, 0, 1}), ParamItem::fromAColor({2, 0, 0, 1}));
    Plugin* ma = scene.floatTex(0);
    scene.bound(ma, ParamItem::fromFloat(2), ParamItem::fromFloat(3));
    Plugin* mb = scene.floatTex(0);
    scene.bound(mb, ParamItem::fromFloat(-1), ParamItem::fromFloat(1));
    connect("color_a", a);
    connect("color_b", b);
    connect("mult_a", ma);
    connect("mult_b", mb);
    scene.begin();
    // Worked from A.r in [1, 3] and B.r in [-2, 2]: the sum is [1 - 2, 3 + 2] and the difference
    // [1 - 2, 3 + 2], both [-1, 5]. The minimum takes the smaller of the lower ends and of the
    // upper ends, [-2, 2]; the maximum takes the larger ones, [1, 3]. Power has the corners 1, 1,
    // 1/3 and 3. Sum, difference, result_a and power keep the unscaled alpha of color_a.
    const struct {
        const char* output;
        float redLo, redHi, alphaLo, alphaHi;
    } cases[] = {
        {"product", -6, 6, -2.25f, 2.25f},  // [-1, 2] x [-3, 3]; alpha [0.25, 0.75] x [-3, 3]
        {"division", -3, 3, -2.25f, 2.25f},  // [-1, 0.5] x [-3, 3]
        {"sum", -1, 5, 0.25f, 0.75f},
        {"difference", -1, 5, 0.25f, 0.75f},
        {"minimum", -2, 2, -1, 1},  // alpha: A.a in [0.5, 2.25], B.a in [-1, 1]
        {"maximum", 1, 3, 0.5f, 2.25f},
        {"result_a", 1, 3, 0.25f, 0.75f},
        {"result_b", -2, 2, 1, 1},
        {"power", 1.0f / 3.0f, 3, 0.25f, 0.75f},  // powf over A.r in [1, 3] and exponents [-1, 1]
    };
    for (const auto& c : cases) {
        AColor lo, hi;
        SamplerTestScene::colorOut(op, c.output)->getTexColorBounds(lo, hi);
        EXPECT_TRUE(sameFloat(c.redLo, lo.color.r)) << c.output;
        EXPECT_TRUE(sameFloat(c.redHi, hi.color.r)) << c.output;
        EXPECT_TRUE(sameFloat(c.alphaLo, lo.alpha)) << c.output;
        EXPECT_TRUE(sameFloat(c.alphaHi, hi.alpha)) << c.output;
    }
    float lo, hi;
    // The component output gives the scaled range, [0.5, 1] x [2, 3] = [1, 3].
    SamplerTestScene::floatOut(op, "red")->getTexFloatBounds(lo, hi);
    EXPECT_TRUE(sameFloat(1, lo) && sameFloat(3, hi));
    SamplerTestScene::floatOut(op, "intensity")->getTexFloatBounds(lo, hi);  // [1/6, 1/3] x [2, 3]
    EXPECT_TRUE(sameFloat(1.0f / 3.0f, lo) && sameFloat(1.0f, hi));
}

// GA = 0.3 * 2 = 0.6 with dGA = (1, 0, 0) * 2 + (0, 0, 1) * 0.3; GB = 0.6 * 0.5 = 0.3 with
// dGB = (0, 1, 0) * 0.5.
TEST_F(ColorOpTest, BumpVectorsDifferentiateTheScaledIntensities) {
    connect("color_a", scene.colorTex({0.3f, 0.3f, 0.3f, 1}, Vector(1, 0, 0)));
    connect("mult_a", scene.floatTex(2.0f, Vector(0, 0, 1)));
    connect("color_b", scene.colorTex({0.6f, 0.6f, 0.6f, 1}, Vector(0, 1, 0)));
    connect("mult_b", scene.floatTex(0.5f));
    scene.begin();
    const Vector dGA(2, 0, 0.3f), dGB(0, 0.5f, 0);
    // Product rule: dGA * 0.3 + dGB * 0.6 = (0.6, 0.3, 0.09). Quotient rule: (dGA * 0.3 - dGB *
    // 0.6) / 0.3^2 = (0.6, -0.3, 0.09) / 0.09. Red uses the gradient of the whole intensity, not
    // one of its own; power and alpha have no bump vector.
    const struct {
        const char* output;
        Vector bump;
    } cases[] = {
        {"product", Vector(0.6f, 0.3f, 0.09f)},           {"division", Vector(6.6666667f, -3.3333333f, 1.0f)},
        {"sum", dGA + dGB},                               {"difference", dGA - dGB},
        {"result_a", dGA},                                {"result_b", dGB},
        {"minimum", dGA},                                 {"maximum", dGB},
        {"power", Vector()},                              {"red", dGA},
        {"intensity", dGA},                               {"alpha", Vector()},
    };
    for (const auto& c : cases) expectVector(c.bump, bump(c.output), c.output);
    scene.setInt(op, "mode", 9);
    scene.begin();
    expectVector(dGA - dGB, colorOf(op)->getTexBumpVector(rc), "absolute difference");  // GA > GB
}

// The plain intensities choose the bump vector of minimum and maximum, not the scaled ones.
TEST_F(ColorOpTest, MinimumAndMaximumBumpFollowPlainIntensities) {
    Plugin* a = scene.colorTex({0.2f, 0.2f, 0.2f, 1}, Vector(1, 0, 0));
    Plugin* b = scene.colorTex({0.5f, 0.5f, 0.5f, 1}, Vector(0, 1, 0));
    connect("color_a", a);
    connect("color_b", b);
    connect("mult_a", scene.floatTex(4.0f));
    scene.begin();
    expectColor(AColor(0.5f, 0.5f, 0.5f, 1), color("minimum"));  // B is the smaller colour
    expectVector(Vector(4, 0, 0), bump("minimum"));                // but Ib > Ia gives dGA
    // The alpha is scaled before it is compared: A gives 1 * 4 = 4 and B gives 1, so the maximum
    // is 4 and the minimum above is 1.
    expectColor(AColor(0.8f, 0.8f, 0.8f, 4), color("maximum"));
    expectVector(Vector(0, 1, 0), bump("maximum"));

    // On a tie neither intensity is greater, and both outputs fall back to the gradient of B. With
    // A's gradient either check would read (4, 0, 0).
    scene.set(b, "value", ParamItem::fromAColor({0.2f, 0.2f, 0.2f, 1}));  // equal intensities
    scene.begin();
    expectVector(Vector(0, 1, 0), bump("minimum"));
    expectVector(Vector(0, 1, 0), bump("maximum"));
}

TEST_F(ColorOpTest, ChainedOperatorsEvaluateUpstreamEveryTime) {
    Plugin* source = scene.colorTex({0.1f, 0.2f, 0.3f, 1});
    connect("color_a", source);
    connect("mult_a", scene.floatTex(2.0f));
    Plugin* downstream = scene.create("TexAColorOp");
    scene.connect(downstream, "color_a", op, "result_a");
    scene.connect(downstream, "mult_a", scene.floatTex(3.0f));
    scene.begin();
    // The counter is cleared after begin, so only evaluations caused by the two reads below are
    // counted.
    probeOf(source)->resetEvaluations();
    TextureInterface* out = SamplerTestScene::colorOut(downstream, "result_a");
    // The multipliers of both operators apply in turn: 0.1 * 2 * 3 = 0.6.
    expectColor(AColor(0.6f, 1.2f, 1.8f, 1), out->getTexColor(rc));
    out->getTexColor(rc);
    // Two reads give exactly two evaluations: the chain keeps no value between reads, and one read
    // asks the source only once.
    EXPECT_EQ(probeOf(source)->rawEvaluations(), 2);
}

TEST_F(ColorOpTest, GpuSourceForwardsToTheFirstColour) {
    connect("color_a", scene.colorTex({0.1f, 0.2f, 0.3f, 1}));
    scene.begin();
    auto* rt = static_cast<RTTexInterface*>(op->getInterface(TextureInterfaceIDs::RTTex));
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getPlugin(), op);
    OCLData data;
    // Only a colour request for MaterialDescriptor is forwarded. A refused request returns 0 and
    // must leave the source text empty, so that a caller can try another way with the same buffer.
    const struct {
        const char* output;
        const char* target;
        int handled;
        const char* text;
    } cases[] = {{"color", "MaterialDescriptor", 1, "color:MaterialDescriptor;"},
                 {"color", "OCL", 0, ""},
                 {"float", "MaterialDescriptor", 0, ""}};
    for (const auto& c : cases) {
        // Created anew for each case, since text left from the first one would spoil the empty
        // checks that follow.
        ShaderSource source;
        EXPECT_EQ(rt->getSource(c.output, "res", c.target, source, data), c.handled) << c.output << c.target;
        EXPECT_EQ(source.text(), c.text);
    }

    // The intensity output reaches its own GPU path through its owner; other outputs have none.
    PluginInterface* intensity = outputOf(op, "intensity");
    // The owner is an object apart from the operator. It has to be, because the operator's own
    // path answers "color" and refuses "float", while this one does the reverse.
    PluginBase* owner = intensity->getPlugin();
    ASSERT_NE(owner, nullptr);
    EXPECT_NE(owner, static_cast<PluginBase*>(op));
    auto* intensityPath = static_cast<RTTexInterface*>(owner->getInterface(TextureInterfaceIDs::RTTex));
    ASSERT_NE(intensityPath, nullptr);
    ShaderSource source;
    EXPECT_EQ(intensityPath->getSource("float", "res", "MaterialDescriptor", source, data), 1);
    EXPECT_EQ(source.text(), "float:MaterialDescriptor;");
    // Only the return value is checked here, because source still holds the text of the accepted
    // request.
    EXPECT_EQ(intensityPath->getSource("color", "res", "MaterialDescriptor", source, data), 0);
    EXPECT_EQ(outputOf(op, "red")->getPlugin(), nullptr);
    EXPECT_EQ(outputOf(op, "product")->getPlugin(), nullptr);
}

}  // namespace
