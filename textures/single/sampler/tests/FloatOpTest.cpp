// TexFloatOp through its nine outputs: per-output defaults of unconnected operands, the zero
// tests of the ratio, interval bounds and the derivative rules of the bump vectors.
#include <gtest/gtest.h>

#include <cmath>

#include "textures/single/sampler/tests/SamplerTestScene.h"

using namespace QUtils;

namespace {

// Each test gets its own scene and operator. Outputs are read only after scene.begin() has
// followed the latest connection or change.
class FloatOpTest : public ::testing::Test {
protected:
    SamplerTestScene scene;
    Plugin* op = scene.create("TexFloatOp");
    QuilContext rc = scene.context();

    TextureFloatInterface* out(const char* name) { return SamplerTestScene::floatOut(op, name); }
};

TEST_F(FloatOpTest, NothingConnected) {
    scene.begin();
    // The defaults depend on the output. Sum and difference take both operands as 0, while min and
    // max take float_a as 0 and float_b as 1. Power gives 0 and not the 1 that an exponent of 0
    // would give. Sine and cosine report [-1, 1] whatever their operands are.
    const struct {
        const char* output;
        float value, lo, hi;
    } cases[] = {{"product", 0, 0, 0}, {"ratio", 0, 0, 0},  {"sum", 0, 0, 0},  {"difference", 0, 0, 0},
                 {"power", 0, 0, 0},   {"sin", 0, -1, 1},   {"cos", 1, -1, 1}, {"min", 0, 0, 1},
                 {"max", 1, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(out(c.output)->getTexFloat(rc), c.value) << c.output;
        float lo, hi;
        out(c.output)->getTexFloatBounds(lo, hi);
        EXPECT_EQ(lo, c.lo) << c.output;
        EXPECT_EQ(hi, c.hi) << c.output;
        expectVector(Vector(), out(c.output)->getTexBumpVector(rc), c.output);
    }
}

// a = 2 with bump (1, 0, 0), b = 3 with bump (0, 1, 0): d(ab) = (3, 2, 0).
TEST_F(FloatOpTest, ValuesAndBumpVectors) {
    scene.connect(op, "float_a", scene.floatTex(2.0f, Vector(1, 0, 0)));
    scene.connect(op, "float_b", scene.floatTex(3.0f, Vector(0, 1, 0)));
    scene.begin();
    // Computed in double and then narrowed; 6 is the product 2 * 3 that both functions take as
    // their angle.
    const float s6 = float(std::sin(6.0)), c6 = float(std::cos(6.0));
    // Ratio: (da * 3 - db * 2) / 3^2 = (3, -2, 0) / 9. Sine and cosine follow the chain rule,
    // scaling d(ab) = (3, 2, 0) by cos 6 and by -sin 6.
    const struct {
        const char* output;
        float value;
        Vector bump;
    } cases[] = {
        {"product", 6, Vector(3, 2, 0)},
        {"ratio", 2.0f / 3.0f, Vector(1.0f / 3.0f, -2.0f / 9.0f, 0)},
        {"sum", 5, Vector(1, 1, 0)},
        {"difference", -1, Vector(1, -1, 0)},
        {"power", 8, Vector()},
        {"sin", s6, Vector(3 * c6, 2 * c6, 0)},
        {"cos", c6, Vector(-3 * s6, -2 * s6, 0)},
        {"min", 2, Vector(1, 0, 0)},  // b > a: da
        {"max", 3, Vector(0, 1, 0)},  // a > b is false: db
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(sameFloat(c.value, out(c.output)->getTexFloat(rc))) << c.output;
        expectVector(c.bump, out(c.output)->getTexBumpVector(rc), c.output);
    }
}

TEST_F(FloatOpTest, RatioZeroTestsAndDefaults) {
    Plugin* a = scene.floatTex(3.0f, Vector(1, 0, 0));
    scene.connect(op, "float_a", a);
    scene.begin();
    // float_b unconnected: the ratio is a (b = 1) with no bump vector; min and max use b = 1.
    EXPECT_EQ(out("ratio")->getTexFloat(rc), 3.0f);
    expectVector(Vector(), out("ratio")->getTexBumpVector(rc));
    EXPECT_EQ(out("min")->getTexFloat(rc), 1.0f);
    EXPECT_EQ(out("max")->getTexFloat(rc), 3.0f);

    // A connected divisor of zero differs from an unconnected one: the ratio becomes 0 instead of
    // infinity, and its bump vector is zero as well.
    scene.connect(op, "float_b", scene.floatTex(0.0f, Vector(0, 1, 0)));
    scene.begin();
    EXPECT_EQ(out("ratio")->getTexFloat(rc), 0.0f);
    expectVector(Vector(), out("ratio")->getTexBumpVector(rc));

    // A negative base with a fractional exponent has no real result for the C power function, so
    // NaN is expected even though the cube root of -8 is -2.
    scene.set(a, "value", ParamItem::fromFloat(-8.0f));
    scene.connect(op, "float_b", scene.floatTex(1.0f / 3.0f));
    scene.begin();
    EXPECT_TRUE(std::isnan(out("power")->getTexFloat(rc)));
}

// a in [-1, 2], b in [3, 4].
TEST_F(FloatOpTest, BoundsFromTheOperandRanges) {
    Plugin* a = scene.floatTex(0);
    scene.bound(a, ParamItem::fromFloat(-1), ParamItem::fromFloat(2));
    Plugin* b = scene.floatTex(0);
    scene.bound(b, ParamItem::fromFloat(3), ParamItem::fromFloat(4));
    scene.connect(op, "float_a", a);
    scene.connect(op, "float_b", b);
    scene.begin();
    // The product has the corners -3, -4, 6 and 8, giving [-4, 8]; power has -1, 1, 8 and 16,
    // giving [-1, 16]. The difference is [-1 - 4, 2 - 3]. Min and max both report the span of the
    // two operands, [-1, 4].
    const struct {
        const char* output;
        float lo, hi;
    } cases[] = {{"product", -4, 8}, {"ratio", -1.0f / 3.0f, 2.0f / 3.0f}, {"sum", 2, 6}, {"difference", -5, -1},
                 {"power", -1, 16},  {"sin", -1, 1}, {"cos", -1, 1}, {"min", -1, 4}, {"max", -1, 4}};
    for (const auto& c : cases) {
        float lo, hi;
        out(c.output)->getTexFloatBounds(lo, hi);
        EXPECT_TRUE(sameFloat(c.lo, lo)) << c.output;
        EXPECT_TRUE(sameFloat(c.hi, hi)) << c.output;
    }
}

}  // namespace
