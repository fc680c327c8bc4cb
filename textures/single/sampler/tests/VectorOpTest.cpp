// TexVectorOp through its nine outputs: values, bounds over the corners of the operand ranges
// and the bump vectors of the scaled operands' lengths.
#include <gtest/gtest.h>

#include "textures/single/sampler/tests/SamplerTestScene.h"

using namespace QUtils;

namespace {

// Members are built in declaration order, and op and rc are both made from scene, so scene has to
// stay first. GoogleTest builds a new fixture for each test, so connections made in one test do
// not reach the next.
class VectorOpTest : public ::testing::Test {
protected:
    SamplerTestScene scene;
    Plugin* op = scene.create("TexVectorOp");
    QuilContext rc = scene.context();

    Vector vec(const char* name) { return SamplerTestScene::vectorOut(op, name)->getTexVector(rc); }
    float number(const char* name) { return SamplerTestScene::floatOut(op, name)->getTexFloat(rc); }
};

// With no operands every output has to be exactly zero, and the vector outputs have to report zero
// for both bounds too, rather than leave lo and hi unset.
TEST_F(VectorOpTest, NothingConnected) {
    scene.begin();
    for (const char* name : {"cross_product", "sum", "difference", "result_a", "result_b"}) {
        expectVector(Vector(), vec(name), name);
        Vector lo, hi;
        SamplerTestScene::vectorOut(op, name)->getTexVectorBounds(lo, hi);
        expectVector(Vector(), lo, name);
        expectVector(Vector(), hi, name);
    }
    for (const char* name : {"dot_product", "x", "y", "z"}) EXPECT_EQ(number(name), 0.0f) << name;
}

TEST_F(VectorOpTest, ScaledOperands) {
    // The scaled operands are (2, 0, 0) and (0, 3, 0). They are perpendicular, so the dot product
    // is 0 and the cross product is (0, 0, 2 * 3).
    scene.connect(op, "vector_a", scene.vectorTex(Vector(1, 0, 0)));
    scene.connect(op, "mult_a", scene.floatTex(2.0f));
    scene.connect(op, "vector_b", scene.vectorTex(Vector(0, 1, 0)));
    scene.connect(op, "mult_b", scene.floatTex(3.0f));
    scene.begin();
    expectVector(Vector(0, 0, 6), vec("cross_product"));
    EXPECT_EQ(number("dot_product"), 0.0f);
    expectVector(Vector(2, 3, 0), vec("sum"));
    expectVector(Vector(2, -3, 0), vec("difference"));
    expectVector(Vector(2, 0, 0), vec("result_a"));
    expectVector(Vector(0, 3, 0), vec("result_b"));
    // x and y are components of the scaled vector_a: y is 0 here, where the scaled vector_b would
    // give 3.
    EXPECT_EQ(number("x"), 2.0f);
    EXPECT_EQ(number("y"), 0.0f);
}

// 1 * 4 + 2 * 5 + 3 * 6 = 32, which holds only if an unconnected multiplier counts as 1.
TEST_F(VectorOpTest, DotProductWithoutMultipliers) {
    scene.connect(op, "vector_a", scene.vectorTex(Vector(1, 2, 3)));
    scene.connect(op, "vector_b", scene.vectorTex(Vector(4, 5, 6)));
    scene.begin();
    EXPECT_EQ(number("dot_product"), 32.0f);
}

// vector_a in [(0, 1, 0), (1, 2, 0)], vector_b in [(1, 0, 0), (1, 0, 1)], mult_a in [-1, 2].
TEST_F(VectorOpTest, BoundsOverTheCornerPairs) {
    // The textures' own values play no part in this test, because it asks for bounds and never for
    // a value at a point. mult_b stays unconnected, so vector_b keeps its range.
    Plugin* a = scene.vectorTex(Vector());
    scene.bound(a, ParamItem::fromVector(Vector(0, 1, 0)), ParamItem::fromVector(Vector(1, 2, 0)));
    Plugin* b = scene.vectorTex(Vector());
    scene.bound(b, ParamItem::fromVector(Vector(1, 0, 0)), ParamItem::fromVector(Vector(1, 0, 1)));
    Plugin* ma = scene.floatTex(0);
    scene.bound(ma, ParamItem::fromFloat(-1), ParamItem::fromFloat(2));
    scene.connect(op, "vector_a", a);
    scene.connect(op, "vector_b", b);
    scene.connect(op, "mult_a", ma);
    scene.begin();
    float lo, hi;
    // The four corner pairs give dot products 0, 0, 1 and 1. The negative end of mult_a turns the
    // upper 1 into the lower bound -1.
    SamplerTestScene::floatOut(op, "dot_product")->getTexFloatBounds(lo, hi);  // [0, 1] x [-1, 2]
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, 2.0f);
    // Corner cross products (0, 0, -1), (1, 0, -1), (0, 0, -2), (2, -1, -2), times [-1, 2].
    Vector vlo, vhi;
    // Before scaling, the components span x [0, 2], y [-1, 0] and z [-2, -1]. A negative factor
    // swaps the ends, so z becomes [-2 * 2, -2 * -1] = [-4, 2].
    SamplerTestScene::vectorOut(op, "cross_product")->getTexVectorBounds(vlo, vhi);
    expectVector(Vector(-2, -2, -4), vlo);
    expectVector(Vector(4, 1, 2), vhi);
    SamplerTestScene::vectorOut(op, "sum")->getTexVectorBounds(vlo, vhi);  // x: [-1, 2] + [1, 1]
    EXPECT_EQ(vlo.x, 0.0f);
    EXPECT_EQ(vhi.x, 3.0f);
    SamplerTestScene::vectorOut(op, "difference")->getTexVectorBounds(vlo, vhi);  // y: [-2, 4] - [0, 0]
    EXPECT_EQ(vlo.y, -2.0f);
    EXPECT_EQ(vhi.y, 4.0f);
    SamplerTestScene::floatOut(op, "y")->getTexFloatBounds(lo, hi);
    EXPECT_EQ(lo, -2.0f);
    EXPECT_EQ(hi, 4.0f);
}

// vector_a (3, 4, 0): length 5, bump (1, 0, 0); mult_a 2 with bump (0, 0, 1).
TEST_F(VectorOpTest, BumpVectorsOfTheScaledLengths) {
    scene.connect(op, "vector_a", scene.vectorTex(Vector(3, 4, 0), Vector(1, 0, 0)));
    scene.connect(op, "mult_a", scene.floatTex(2.0f, Vector(0, 0, 1)));
    scene.connect(op, "vector_b", scene.vectorTex(Vector(0, 1, 0), Vector(0, 1, 0)));
    scene.begin();
    // The product rule gives da = 2 * (1, 0, 0) + 5 * (0, 0, 1): multiplier times vector bump plus
    // length times multiplier bump. vector_b has length 1 and no multiplier, so db is its own
    // bump.
    const Vector da(2, 0, 5), db(0, 1, 0);
    const struct {
        const char* output;
        Vector bump;
    } cases[] = {{"result_a", da},        {"result_b", db},          {"sum", da + db},
                 {"difference", da - db}, {"x", Vector(2, 0, 3)},    {"y", Vector(2, 0, 4)},
                 {"z", Vector(2, 0, 0)},  {"dot_product", Vector()}, {"cross_product", Vector()}};
    for (const auto& c : cases) {
        PluginInterface* out = outputOf(op, c.output);
        // The outputs mix vector and float interfaces, so the interface ID has to choose the cast
        // before the bump call.
        const Vector bump = out->getInterfaceID() == TextureInterfaceIDs::TextureVector
                                ? static_cast<TextureVectorInterface*>(out)->getTexBumpVector(rc)
                                : static_cast<TextureFloatInterface*>(out)->getTexBumpVector(rc);
        expectVector(c.bump, bump, c.output);
    }
}

}  // namespace
