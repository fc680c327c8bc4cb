#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"
#include "geometry/nurbs/tests/tessellation/TessellationFixtures.h"
#include "qutils/QuilRenderer.h"

namespace {

using namespace QUtils;

using tesstest::TestFrame;

TEST(ProjectedPixelLength, ChordDeviationInPixels) {
    const TestFrame frame(0, 0, 0, 0.5f, 500);
    ProjectedPixelLengthEvaluator measure(frame);
    const Vector a(-1, 0, 10), b(1, 0, 10);
    EXPECT_EQ(measure.flatnessError(a, b, Vector(0, 0, 10)), 0.0);
    const double near = measure.flatnessError(a, b, Vector(0, 0.05f, 10));
    EXPECT_NEAR(near, 0.05 / (10 * std::tan(0.001)), 1e-3);
    EXPECT_NEAR(near, 5.0, 1e-3);
    const double far = measure.flatnessError(Vector(-1, 0, 20), Vector(1, 0, 20), Vector(0, 0.05f, 20));
    EXPECT_NEAR(far, near / 2, 1e-5 * near);
}

TEST(ProjectedPixelLength, DegenerateInputGivesLargeFiniteError) {
    const Vector a(-1, 0, 10), b(1, 0, 10), c(0, 0.05f, 10);
    // A width of 0 or less counts as one pixel across the whole field of view.
    const double oneWide = 0.05 / (10 * std::tan(0.5));
    for (int width : {0, -3, 1}) {
        const TestFrame frame(0, 0, 0, 0.5f, width);
        EXPECT_NEAR(ProjectedPixelLengthEvaluator(frame).flatnessError(a, b, c), oneWide, 1e-6) << width;
    }
    const TestFrame onChord(0, 0, 10, 0.5f, 500);
    EXPECT_EQ(ProjectedPixelLengthEvaluator(onChord).flatnessError(a, b, c), kUnboundedFlatnessError);
    EXPECT_EQ(ProjectedPixelLengthEvaluator(onChord).flatnessError(a, b, Vector(0, 0, 10)), kUnboundedFlatnessError);
    const TestFrame frame(0, 0, 0, 0.5f, 500);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ProjectedPixelLengthEvaluator(frame).flatnessError(a, b, Vector(nan, 0, 10)), kUnboundedFlatnessError);
}

// Two points against one chord in one call: each error exactly as its own call gives it, also
// where the chord's scale is degenerate (camera on its midpoint) or a point is not a number.
TEST(ProjectedPixelLength, PairedErrorsAreTheSingleOnes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector a(-1, 0, 10), b(1, 0.3f, 10.5f);
    const Vector points[] = {Vector(0, 0.05f, 10), Vector(0.3f, -0.7f, 9), Vector(0, 0.15f, 10.25f), Vector(nan, 0, 10)};
    for (const TestFrame& frame : {TestFrame(0, 0, 0, 0.5f, 500), TestFrame(0, 0.15, 10.25, 0.5f, 500)}) {
        ProjectedPixelLengthEvaluator measure(frame);
        ControlNet net;
        SurfaceEvaluator evaluator;
        TrimsFlatnessEvaluator trims(net, evaluator, measure);
        for (const Vector& c : points)
            for (const Vector& d : points) {
                double errorC = 0.0, errorD = 0.0, trimsC = 0.0, trimsD = 0.0;
                measure.flatnessErrors(a, b, c, d, errorC, errorD);
                trims.flatnessErrors(a, b, c, d, trimsC, trimsD);
                EXPECT_EQ(errorC, measure.flatnessError(a, b, c));
                EXPECT_EQ(errorD, measure.flatnessError(a, b, d));
                EXPECT_EQ(trimsC, errorC);
                EXPECT_EQ(trimsD, errorD);
            }
    }
    // A measure without a paired form of its own makes the two single calls.
    tesstest::FixedError fixed(3.0);
    double errorC = 0.0, errorD = 0.0;
    fixed.flatnessErrors(a, b, points[0], points[1], errorC, errorD);
    EXPECT_EQ(errorC, 3.0);
    EXPECT_EQ(errorD, 3.0);
}

TEST(TrimsFlatnessEvaluator, SurfacePointReadsXAsVAndYAsU) {
    // A bilinear sheet whose point at (u, v) is (v, 2u, 0).
    ControlNet net;
    net.allocate(1, 1, 2, 2, false, false);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) net.rows[r][c] = {double(c), 2.0 * r, 0.0, 1.0};
    SurfaceEvaluator evaluator;
    evaluator.build(net);
    tesstest::FixedError inner(7.0);
    TrimsFlatnessEvaluator measure(net, evaluator, inner);
    for (const Vector& p : {Vector(0.5f, 0.25f, 1), Vector(1.0f, 0.5f, 2)}) {
        Vector out;
        measure.surfacePoint(out, p);
        EXPECT_FLOAT_EQ(out.x, 0.5f);
        EXPECT_FLOAT_EQ(out.y, 0.5f);
        EXPECT_FLOAT_EQ(out.z, 0.0f);
    }
    EXPECT_EQ(measure.flatnessError(Vector(), Vector(), Vector()), 7.0);
}

}  // namespace
