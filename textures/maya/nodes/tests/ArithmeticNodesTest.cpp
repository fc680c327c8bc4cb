// Multiply/divide, gamma, plus/minus/average and set range: values and ranges from the inputs.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/tests/CommaLocale.h"
#include "qutils/ShaderSource.h"
#include "textures/maya/nodes/tests/MayaNodeScene.h"

using namespace mayatest;

namespace {

TEST(MayaMultiplyDivide, CombinesChannelByChannel) {
    struct Case {
        int operation;
        AColor a, b, expected;
    };
    const Case cases[] = {
        {1, AColor(0.5f, 2.0f, -1.0f, 0.25f), AColor(4.0f, 0.5f, 3.0f, 1.0f), AColor(2.0f, 1.0f, -3.0f, 1.0f)},
        // The third divisor is below 1e-6 times its dividend.
        {2, grey(0.5f, 0.25f), AColor(0.0f, 0.25f, 1e-8f, 1.0f), AColor(0.0f, 2.0f, 0.0f, 1.0f)},
        // A zero divisor gives 0 under any dividend, 0 and negative ones too.
        {2, AColor(0.0f, -1.0f, 0.5f, 1.0f), grey(0.0f), AColor(0.0f, 0.0f, 0.0f, 1.0f)},
        {3, AColor(4.0f, 9.0f, 2.0f, 1.0f), AColor(0.5f, 0.5f, 0.0f, 1.0f), AColor(2.0f, 3.0f, 1.0f, 1.0f)},
        // A negative base has no real fractional power: the curve is mirrored, -|a|^b; whole
        // powers stay as they are.
        {3, AColor(-4.0f, -4.0f, -2.0f, 1.0f), AColor(0.5f, 2.0f, 3.0f, 1.0f), AColor(-2.0f, 16.0f, -8.0f, 1.0f)},
        // Powers past the float range, 0 to a negative power among them, saturate.
        {3, AColor(0.0f, 1e6f, -1e6f, 1.0f), AColor(-0.5f, 1e6f, 1e6f + 0.5f, 1.0f),
         AColor(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0f)},
        {0, AColor(0.1f, 0.2f, 0.3f, 0.25f), grey(5.0f), AColor(0.1f, 0.2f, 0.3f, 1.0f)},
        {7, AColor(0.1f, 0.2f, 0.3f, 0.25f), grey(5.0f), AColor(0.1f, 0.2f, 0.3f, 1.0f)},
    };
    for (const Case& c : cases) {
        NodeScene scene;
        Plugin* md = scene.node("MayaMultiplyDivide");
        scene.set(md, "operation", ParamItem::fromInt(c.operation));
        scene.connect(md, "color1", scene.color(c.a));
        scene.connect(md, "color2", scene.color(c.b));
        EXPECT_EQ(scene.colorOf(md), c.expected) << c.operation;
    }
}

TEST(MayaMultiplyDivide, NothingConnectedIsWhiteForEveryOperation) {
    for (int operation : {0, 1, 2, 3, 7}) {
        NodeScene scene;
        Plugin* md = scene.node("MayaMultiplyDivide");
        scene.set(md, "operation", ParamItem::fromInt(operation));
        EXPECT_EQ(scene.colorOf(md), grey(1.0f)) << operation;
        AColor lo, hi;
        scene.colorRange(md, lo, hi);
        EXPECT_EQ(lo, grey(1.0f)) << operation;
        EXPECT_EQ(hi, grey(1.0f)) << operation;
    }
}

// Ranges over the corners of the input ranges; a divisor range reaching 0 leaves the quotient
// unbounded instead of infinite or NaN. Corners past the float range saturate at the largest
// float (L); a corner that is no number leaves its channel spanning the whole float range.
TEST(MayaMultiplyDivide, RangesComeFromTheInputRanges) {
    struct Case {
        int operation;
        AColor aLo, aHi, bLo, bHi, lo, hi;
    };
    const float u = 1e18f;
    const float L = std::numeric_limits<float>::max();
    const Case cases[] = {
        {1, AColor(-1, 0, 1, 0), AColor(2, 1, 2, 0), AColor(-3, 2, 0.5f, 0), AColor(1, 3, 0.5f, 0),
         AColor(-6, 0, 0.5f, 1), AColor(3, 3, 1, 1)},
        {2, AColor(1, 1, 2, 0), AColor(2, 1, 4, 0), AColor(0, -1, 1, 0), AColor(1, 1, 2, 0), AColor(-u, -u, 1, 1),
         AColor(u, u, 4, 1)},
        {3, AColor(4, 1, 1, 0), AColor(9, 1, 1, 0), AColor(0.5f, 0, 0, 0), AColor(0.5f, 2, 0, 0), AColor(2, 1, 1, 1),
         AColor(3, 1, 1, 1)},
        {3, AColor(-9, -1, 1, 0), AColor(-4, -1, 1, 0), AColor(0.5f, 0.5f, 0, 0), AColor(0.5f, 2, 0, 0),
         AColor(-3, -1, 1, 1), AColor(-2, 1, 1, 1)},
        {0, AColor(0.1f, 0.2f, 0.3f, 0.5f), AColor(0.4f, 0.5f, 0.6f, 0.5f), grey(0), grey(0),
         AColor(0.1f, 0.2f, 0.3f, 1), AColor(0.4f, 0.5f, 0.6f, 1)},
        // r: +-1e40; g: 1e60 at every corner.
        {1, AColor(-1e20f, 1e30f, 1, 0), AColor(1e20f, 1e30f, 1, 0), AColor(-1e20f, 1e30f, 1, 0), AColor(1e20f, 1e30f, 1, 0),
         AColor(-L, L, 1, 1), AColor(L, L, 1, 1)},
        // r: 1e30 / 1e-30 and 1e30 / 1, a divisor range short of 0.
        {2, AColor(1e30f, 1, 1, 0), AColor(1e30f, 1, 1, 0), AColor(1e-30f, 1, 1, 0), AColor(1, 1, 1, 0),
         AColor(1e30f, 1, 1, 1), AColor(L, 1, 1, 1)},
        // r: an unbounded exponent, 0.5^-u and 2^u overflowing, 0.5^u and 2^-u 0; g: 0^-1;
        // b: (-1)^0.5, mirrored to -1.
        {3, AColor(0.5f, 0, -1, 0), AColor(2, 0, 1, 0), AColor(-u, -1, 0.5f, 0), AColor(u, 1, 0.5f, 0),
         AColor(0, 0, -1, 1), AColor(L, L, 1, 1)},
    };
    for (const Case& c : cases) {
        NodeScene scene;
        Plugin* md = scene.node("MayaMultiplyDivide");
        scene.set(md, "operation", ParamItem::fromInt(c.operation));
        scene.connect(md, "color1", scene.color(c.aLo, c.aLo, c.aHi));
        scene.connect(md, "color2", scene.color(c.bLo, c.bLo, c.bHi));
        AColor lo, hi;
        scene.colorRange(md, lo, hi);
        EXPECT_EQ(lo, c.lo) << c.operation;
        EXPECT_EQ(hi, c.hi) << c.operation;
    }
}

// A power node's range over ranged inputs, and its colours at inputs sampled across those ranges:
// their ends, points between, the whole numbers and, for a range across 0, bases near 0.
struct PowerRangeCase {
    float aLo, aHi, bLo, bHi, lo, hi;
};

std::vector<float> samplesAcross(float lo, float hi) {
    std::vector<float> s = {lo, hi};  // as they are: an end of -0 is a base of its own
    for (int k = 1; k < 24; ++k) s.push_back(lo + (hi - lo) * float(k) / 24.0f);
    for (float n = std::ceil(lo); n <= hi; n += 1.0f) s.push_back(n);
    if (lo < 0.0f && hi > 0.0f) s.insert(s.end(), {0.0f, -1e-30f, 1e-30f});
    return s;
}

void expectRangeHoldsSampledColours(const char* nodeName, const char* first, const char* second,
                                    const PowerRangeCase& c) {
    NodeScene scene;
    auto powerNode = [&](Plugin* a, Plugin* b) {
        Plugin* node = scene.node(nodeName);
        if (std::string(nodeName) == "MayaMultiplyDivide") scene.set(node, "operation", ParamItem::fromInt(3));
        scene.connect(node, first, a);
        scene.connect(node, second, b);
        return node;
    };
    Plugin* ranged = powerNode(scene.color(grey(c.aLo), grey(c.aLo), grey(c.aHi)),
                               scene.color(grey(c.bLo), grey(c.bLo), grey(c.bHi)));
    struct Sample {
        float a, b;
        Plugin* node;
        float value = 0.0f;
    };
    std::vector<Sample> samples;
    for (float a : samplesAcross(c.aLo, c.aHi))
        for (float b : samplesAcross(c.bLo, c.bHi)) samples.push_back({a, b, powerNode(scene.color(grey(a)), scene.color(grey(b)))});
    AColor lo, hi;
    scene.colorRange(ranged, lo, hi);
    EXPECT_FLOAT_EQ(lo.color.r, c.lo);
    EXPECT_FLOAT_EQ(hi.color.r, c.hi);
    const Sample* least = &samples[0];
    const Sample* greatest = &samples[0];
    for (Sample& s : samples) {
        s.value = scene.colorOf(s.node).color.r;
        if (s.value < least->value) least = &s;
        if (s.value > greatest->value) greatest = &s;
    }
    EXPECT_LE(lo.color.r, least->value) << "at " << least->a << ", " << least->b;
    EXPECT_GE(hi.color.r, greatest->value) << "at " << greatest->a << ", " << greatest->b;
}

// A negative base takes +|a|^n at even whole exponents and -|a|^e at the others, and powers of
// bases near 0 reach 0 or grow without bound: the range holds them all.
TEST(MayaMultiplyDivide, PowerRangeHoldsTheColoursAcrossItsInputs) {
    const float L = std::numeric_limits<float>::max();
    const PowerRangeCase cases[] = {
        {-2, -2, 1.5f, 2.5f, -5.656854f, 4},     // 4 at 2; -2^2.5 on the mirrored curve
        {-0.5f, -0.5f, -3.5f, 3.5f, -11.313708f, 4},  // evens -2 and 2: 4 and 0.25
        {-3, -1.5f, 0, 3, -27, 9},                // 1 at 0 but -1 just beside it; 9 at 2
        {-1, 2, 2, 2, 0, 4},                      // 0 at a base of 0
        {-1, 1, -1.5f, -0.5f, -L, L},             // bases near 0 on either side
        // -0 gives -0^n = -inf at odd whole n below 0 and +0^e = inf at every other e below 0.
        {-0.0f, -0.0f, -3, -1, -L, L},            // inf at -2
        {-0.0f, -0.0f, -1.5f, -1.2f, L, L},       // no odd exponent: inf throughout
        {-0.0f, 2, -2.5f, -0.5f, -L, L},          // -inf at -1
        {-2, -0.0f, -1, 1, -L, L},                // inf at -0.5
        {0, 0, -3, -1, L, L},                     // +0 gives inf at every exponent below 0
        {0, 2, -3, -1, 0.125f, L},
    };
    for (const PowerRangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aLo << ".." << c.aHi << " ^ " << c.bLo << ".." << c.bHi);
        expectRangeHoldsSampledColours("MayaMultiplyDivide", "color1", "color2", c);
    }
}

// The gamma node raises to 1 / gamma: gamma 0.4 to 0.6 holds the exponent 2; gammas from 0 to 1
// reach every exponent from 1 up, and give 0 below 1e-6.
TEST(MayaGamma, RangeHoldsTheColoursAcrossItsInputs) {
    const float L = std::numeric_limits<float>::max();
    const PowerRangeCase cases[] = {
        {-2, -2, 0.4f, 0.6f, -5.656854f, 4},
        {-2, -2, 0.2f, 1, -32, 16},  // exponents 1 to 5: 16 at 4
        {2, 2, 0, 1, 0, L},
    };
    for (const PowerRangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aLo << ".." << c.aHi << " gamma " << c.bLo << ".." << c.bHi);
        expectRangeHoldsSampledColours("MayaGamma", "input", "gamma", c);
    }
}

TEST(MayaGamma, RaisesToTheReciprocalGamma) {
    NodeScene scene;
    Plugin* gamma = scene.node("MayaGamma");
    scene.connect(gamma, "input", scene.color(AColor(0.25f, 0.5f, 0.7f, 0.3f), grey(0.25f), grey(1.0f)));
    scene.connect(gamma, "gamma", scene.color(AColor(2.0f, 1.0f, 0.0f, 1.0f), AColor(2, 1, 5e-7f, 1), AColor(2, 1, 0, 1)));
    EXPECT_EQ(scene.colorOf(gamma), AColor(0.5f, 0.5f, 0.0f, 1.0f));
    AColor lo, hi;
    scene.colorRange(gamma, lo, hi);
    EXPECT_EQ(lo, AColor(0.5f, 0.25f, 0.0f, 1.0f));
    EXPECT_EQ(hi, AColor(1.0f, 1.0f, 0.0f, 1.0f));
}

// A negative input under a fractional 1 / gamma takes the mirrored curve, -|c|^(1 / g), in colour
// and range; whole powers stay as they are.
TEST(MayaGamma, MirrorsTheCurveForNegativeInputs) {
    NodeScene scene;
    Plugin* gamma = scene.node("MayaGamma");
    const AColor input(-0.25f, -4.0f, -65536.0f, 1.0f);
    scene.connect(gamma, "input", scene.color(input, input, input));
    scene.connect(gamma, "gamma", scene.color(AColor(2, 0.5f, 4, 1), AColor(2, 0.5f, 4, 1), AColor(4, 0.5f, 4, 1)));
    EXPECT_EQ(scene.colorOf(gamma), AColor(-0.5f, 16.0f, -16.0f, 1.0f));
    AColor lo, hi;
    scene.colorRange(gamma, lo, hi);
    EXPECT_FLOAT_EQ(lo.color.r, -std::sqrt(0.5f));  // 0.25^(1/4)
    EXPECT_EQ(hi.color.r, -0.5f);
    EXPECT_EQ(lo.color.g, 16.0f);
    EXPECT_EQ(hi.color.g, 16.0f);
    EXPECT_EQ(lo.color.b, -16.0f);
    EXPECT_EQ(hi.color.b, -16.0f);
}

// A power past the float range saturates at the largest float.
TEST(MayaGamma, SaturatesAtTheLargestFloat) {
    NodeScene scene;
    Plugin* gamma = scene.node("MayaGamma");
    const AColor input(1e6f, -65536.0f, 2.0f, 1.0f);
    scene.connect(gamma, "input", scene.color(input, input, input));
    const AColor g(1e-6f, 3e-6f, 1.0f, 1.0f);  // 1 / 3e-6 is fractional: the mirrored curve
    scene.connect(gamma, "gamma", scene.color(g, g, g));
    const float most = std::numeric_limits<float>::max();
    EXPECT_EQ(scene.colorOf(gamma), AColor(most, -most, 2.0f, 1.0f));
}

TEST(MayaGamma, DescribesItselfToTheMaterialDescriptionOnly) {
    for (bool withGamma : {true, false}) {
        NodeScene scene;
        Plugin* gamma = scene.node("MayaGamma");
        scene.connect(gamma, "input", scene.color(grey(0.5f)));
        if (withGamma) scene.connect(gamma, "gamma", scene.color(grey(2.2f)));
        scene.rc();
        auto* gpu = static_cast<RTTexInterface*>(gamma->getInterface(TextureInterfaceIDs::RTTex));
        ASSERT_NE(gpu, nullptr);
        OCLData data;
        ShaderSource ocl;
        EXPECT_EQ(gpu->getSource("color", "result", "OCL", ocl, data), 0);
        EXPECT_EQ(ocl.text(), "");

        const std::string expected = std::string("color:MaterialDescriptor;") + (withGamma ? "gamma 0.454545\n" : "");
        ShaderSource described;
        EXPECT_EQ(gpu->getSource("color", "result", "MaterialDescriptor", described, data), 1);
        EXPECT_EQ(described.text(), expected);
        CommaLocale comma;
        if (!comma.active()) continue;
        ShaderSource underComma;
        EXPECT_EQ(gpu->getSource("color", "result", "MaterialDescriptor", underComma, data), 1);
        EXPECT_EQ(underComma.text(), expected);
    }
}

struct PlusMinusCase {
    int operation;
    float expected;
};

TEST(TexPlusMinusAverage, FloatsBySumSubtractAverage) {
    // Entries 1, 0.25, 0.5.
    const PlusMinusCase cases[] = {{0, 1.0f}, {1, 1.75f}, {2, 0.25f}, {3, 1.75f / 3.0f}, {4, 0.0f}, {-1, 0.0f}};
    for (const PlusMinusCase& c : cases) {
        NodeScene scene;
        Plugin* pma = scene.node("TexPlusMinusAverage");
        scene.set(pma, "operation", ParamItem::fromInt(c.operation));
        scene.set(pma, "input1D",
                  ParamItem::list({ParamItem::fromPlugin(scene.number(1.0f)), ParamItem::fromPlugin(scene.number(0.25f)),
                                   ParamItem::fromPlugin(scene.number(0.5f))}));
        Plugin* user = scene.node("FloatToTex");
        scene.connect(user, "input", pma, "output1D");
        EXPECT_FLOAT_EQ(scene.floatOf(user), c.expected) << c.operation;
    }
}

// A null entry and an entry of the wrong kind (a colour texture among floats, a UVW generator
// among colours, which answers the colour texture's ID) add nothing but count in n.
TEST(TexPlusMinusAverage, EntriesThatAddNothingStillCount) {
    NodeScene scene;
    Plugin* pma = scene.node("TexPlusMinusAverage");
    scene.set(pma, "operation", ParamItem::fromInt(3));
    scene.set(pma, "input1D", ParamItem::list({ParamItem::fromPlugin(scene.number(0.6f)), ParamItem::fromPlugin(nullptr),
                                               ParamItem::fromPlugin(scene.color(grey(5.0f)))}));
    scene.set(pma, "input2D", ParamItem::list({ParamItem::fromPlugin(scene.color(AColor(0.3f, 0.6f, 0.9f, 1.0f))),
                                               ParamItem::fromPlugin(scene.uvwGen(true)),
                                               ParamItem::fromPlugin(scene.color(grey(0.0f, 0.5f)))}));
    Plugin* f = scene.node("FloatToTex");
    scene.connect(f, "input", pma, "output1D");
    Plugin* c = scene.node("MayaGamma");
    scene.connect(c, "input", pma, "output2D");
    scene.rc().shadePointF = Vector(3.0f, 3.0f, 3.0f);
    EXPECT_FLOAT_EQ(scene.floatOf(f), 0.2f);
    auto* out2D = static_cast<TextureInterface*>(
        static_cast<QuilPluginInterface*>(pma->getInterface(InterfaceIDs::QuilPlugin))
            ->getParameterList()
            ->getOutputInterface("output2D"));
    const AColor avg = out2D->getTexColor(scene.rc());
    EXPECT_FLOAT_EQ(avg.color.r, 0.1f);
    EXPECT_FLOAT_EQ(avg.color.g, 0.2f);
    EXPECT_FLOAT_EQ(avg.color.b, 0.3f);
    EXPECT_FLOAT_EQ(avg.alpha, 0.5f);
}

TEST(TexPlusMinusAverage, ColoursSumAlphaAndRangesFollowTheOperation) {
    NodeScene scene;
    Plugin* pma = scene.node("TexPlusMinusAverage");
    scene.set(pma, "input3D", ParamItem::list({ParamItem::fromPlugin(scene.color(AColor(0.2f, 0.3f, 0.4f, 1.0f))),
                                               ParamItem::fromPlugin(scene.color(AColor(0.1f, 0.1f, 0.1f, 1.0f)))}));
    auto* out3D = static_cast<TextureInterface*>(
        static_cast<QuilPluginInterface*>(pma->getInterface(InterfaceIDs::QuilPlugin))
            ->getParameterList()
            ->getOutputInterface("output3D"));
    auto* out2D = static_cast<TextureInterface*>(
        static_cast<QuilPluginInterface*>(pma->getInterface(InterfaceIDs::QuilPlugin))
            ->getParameterList()
            ->getOutputInterface("output2D"));
    scene.rc();
    const AColor sum = out3D->getTexColor(scene.rc());
    EXPECT_FLOAT_EQ(sum.color.r, 0.3f);
    EXPECT_FLOAT_EQ(sum.color.g, 0.4f);
    EXPECT_FLOAT_EQ(sum.color.b, 0.5f);
    EXPECT_FLOAT_EQ(sum.alpha, 2.0f);
    // The empty list gives transparent black, and a range of it.
    AColor lo, hi;
    EXPECT_EQ(out2D->getTexColor(scene.rc()), AColor(0, 0, 0, 0));
    out2D->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(0, 0, 0, 0));
    EXPECT_EQ(hi, AColor(0, 0, 0, 0));

    NodeScene sub;
    Plugin* s = sub.node("TexPlusMinusAverage");
    sub.set(s, "operation", ParamItem::fromInt(2));
    sub.set(s, "input1D", ParamItem::list({ParamItem::fromPlugin(sub.number(0.5f, 0.0f, 1.0f)),
                                           ParamItem::fromPlugin(sub.number(0.3f, 0.25f, 0.5f))}));
    Plugin* f = sub.node("FloatToTex");
    sub.connect(f, "input", s, "output1D");
    float flo, fhi;
    sub.floatTex(f)->getTexFloatBounds(flo, fhi);
    EXPECT_FLOAT_EQ(flo, -0.5f);
    EXPECT_FLOAT_EQ(fhi, 0.75f);
}

TEST(TexSetRange, MapsLinearlyWithoutClamping) {
    struct Case {
        float value, oldMin, oldMax, newMin, newMax, expected;
    };
    const Case cases[] = {
        {0.25f, 0.0f, 0.5f, 1.0f, 3.0f, 2.0f},
        {2.0f, 0.0f, 1.0f, 0.0f, 10.0f, 20.0f},
        {0.3f, 0.3f, 0.3f, 1.0f, 3.0f, 1.0f},
        {1.3f, 0.3f, 0.3f, 1.0f, 3.0f, 1.0f + (1.3f - 0.3f) / 1000000.0f * 2.0f},
        {0.25f, 1.0f, 0.0f, 0.0f, 1.0f, 0.75f},
    };
    for (const Case& c : cases) {
        NodeScene scene;
        Plugin* sr = scene.node("TexSetRange");
        scene.connect(sr, "value", scene.color(grey(c.value)));
        scene.connect(sr, "oldMin", scene.color(grey(c.oldMin)));
        scene.connect(sr, "oldMax", scene.color(grey(c.oldMax)));
        scene.connect(sr, "newMin", scene.color(grey(c.newMin)));
        scene.connect(sr, "newMax", scene.color(grey(c.newMax)));
        const AColor r = scene.colorOf(sr);
        EXPECT_FLOAT_EQ(r.color.r, c.expected) << c.value;
        EXPECT_FLOAT_EQ(r.color.b, c.expected) << c.value;
        EXPECT_EQ(r.alpha, 1.0f);
        // Constant operands: both ends of the range are the colour.
        AColor lo, hi;
        scene.colorRange(sr, lo, hi);
        EXPECT_FLOAT_EQ(lo.color.g, c.expected) << c.value;
        EXPECT_FLOAT_EQ(hi.color.g, c.expected) << c.value;
    }
}

// The range from the corners: value in [0, 1], old range 0 to [1, 2], new range 0 to 1.
TEST(TexSetRange, RangeCoversAllCorners) {
    NodeScene scene;
    Plugin* sr = scene.node("TexSetRange");
    scene.connect(sr, "value", scene.color(grey(0.5f), grey(0.0f), grey(1.0f)));
    scene.connect(sr, "oldMax", scene.color(grey(1.0f), grey(1.0f), grey(2.0f)));
    scene.connect(sr, "newMax", scene.color(grey(1.0f)));
    AColor lo, hi;
    scene.colorRange(sr, lo, hi);
    // q = v / b over v in {0, 1} and b in {1, 2}: 0, 0.5 and 1.
    EXPECT_FLOAT_EQ(lo.color.r, 0.0f);
    EXPECT_FLOAT_EQ(hi.color.r, 1.0f);
    EXPECT_EQ(lo.alpha, 1.0f);
    EXPECT_LE(lo.color.r, scene.colorOf(sr).color.r);
}

// Old-range ends of 1e18 stay equal when widened by 1e6, so corners divide by 0. r: the new
// range is empty, so such a corner is 0 times infinity: the channel spans every float. g: the
// new range is 0 to 1, so those corners saturate at the largest float. b: old ends apart.
TEST(TexSetRange, CornersDividingByZeroSpanOrSaturate) {
    const float u = 1e18f;
    const float L = std::numeric_limits<float>::max();
    NodeScene scene;
    Plugin* sr = scene.node("TexSetRange");
    scene.connect(sr, "value", scene.color(grey(65536.0f)));
    scene.connect(sr, "oldMin", scene.color(grey(0.0f), AColor(-u, -u, 0, 0), AColor(u, u, 0, 0)));
    scene.connect(sr, "oldMax", scene.color(grey(1.0f), AColor(-u, -u, 1, 0), AColor(u, u, 2, 0)));
    scene.connect(sr, "newMax", scene.color(AColor(0, 1, 1, 1)));
    AColor lo, hi;
    scene.colorRange(sr, lo, hi);
    EXPECT_EQ(lo, AColor(-L, -L, 32768, 1));
    EXPECT_EQ(hi, AColor(L, L, 65536, 1));
}

}  // namespace
