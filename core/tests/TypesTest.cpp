// The value types' less obvious operations: inverses, composition and double-precision points.
#include <gtest/gtest.h>

#include "framework/plugin/PluginBase.h"
#include "qutils/Types.h"

using namespace QUtils;

namespace {

TEST(Types, MatrixInverseUndoesTheMatrixAndSingularGivesZero) {
    Matrix m(Vector(2, 0, 1), Vector(1, 3, 0), Vector(0, 1, 4));
    Matrix product = m * inverse(m);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-6f);
    Matrix singular(Vector(1, 2, 3), Vector(2, 4, 6), Vector(0, 1, 0));
    EXPECT_EQ(inverse(singular), Matrix(0.0f));
    EXPECT_EQ(m * Vector(1, 0, 0), m[0]);  // columns
    EXPECT_EQ(Vector(1, 0, 0) * m, Vector(2, 1, 0));  // rows
}

TEST(Types, DoublePrecisionInverseAnswersWhetherItExists) {
    // Nearly singular (determinant 5e-5): still inverted, to within float rounding.
    Matrix m(Vector(1.0f, 1.0f, 0.0f), Vector(1.0f, 1.0001f, 0.0f), Vector(0.3f, -2.0f, 0.5f));
    Matrix inv = m;
    EXPECT_TRUE(inv.makeInverseInDouble());
    const Matrix product = m * inv;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 2e-3f);
    // Columns 2 and 3 of the same direction: a determinant of exactly 0.
    Matrix singular(Vector(1, 2, 3), Vector(2, 4, 6), Vector(0, 1, 0));
    EXPECT_FALSE(singular.makeInverseInDouble());
    EXPECT_EQ(singular, Matrix(0.0f));
}

// A copy takes the values and never the interface list: each object releases its own.
TEST(Types, PluginCopiesKeepTheirOwnInterfaceLists) {
    struct Record : PluginInterface {
        InterfaceID getInterfaceID() const override { return 42; }
        PluginBase* getPlugin() override { return nullptr; }
    } record;
    struct Values : PluginBase {
        int value = 0;
    } a, b;
    a.value = 7;
    a.addInterface(&record, 0);
    b = a;
    Values c(a);
    EXPECT_EQ(b.value, 7);
    EXPECT_EQ(c.value, 7);
    EXPECT_EQ(b.getInterface(42), nullptr);
    EXPECT_EQ(c.getInterface(42), nullptr);
    EXPECT_EQ(a.getInterface(42), &record);
}

TEST(Types, TransformsComposeAndInvert) {
    Transform a(Matrix(2.0f), Vector(1, 0, 0)), b(Matrix(1.0f), Vector(0, 3, 0));
    Vector p(1, 1, 1);
    EXPECT_EQ((a * b) * p, a * (b * p));
    Vector back = inverse(a) * (a * p);
    EXPECT_NEAR(back.x, p.x, 1e-6f);
    EXPECT_NEAR(back.y, p.y, 1e-6f);
    EXPECT_NEAR(back.z, p.z, 1e-6f);

    // Far from the origin the offset keeps its double precision.
    TraceTransform far(Matrix(1.0f), TracePoint(1e9, 0, 0));
    EXPECT_EQ(far * TracePoint(0.25, 0, 0), TracePoint(1e9 + 0.25, 0, 0));
    TraceTransform inv = far;
    inv.makeInverse();
    EXPECT_EQ(inv * (far * TracePoint(0.25, 1, 2)), TracePoint(0.25, 1, 2));
}

TEST(Types, ColorIntensityAndAlpha) {
    EXPECT_FLOAT_EQ(Color(0.3f, 0.6f, 0.9f).intensity(), 0.6f);
    AColor c(Color(1, 2, 3), 0.5f);
    EXPECT_EQ(c * 2.0f, AColor(2, 4, 6, 1));
}

}  // namespace
