// Knot-insertion splits of curves and nets, and the projection of homogeneous points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/nurbs/eval/NetSplit.h"
#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/tests/eval/NurbsExpect.h"
#include "geometry/nurbs/tests/eval/NurbsFixtures.h"

namespace {

using namespace nurbsevaltest;
using QUtils::NurbsCurveData;
using QUtils::SurfaceEvaluator;
using QUtils::Vector;

// Sums in homogeneous space, w included, which is where knot insertion is linear. An empty list
// gives all zeros, weight included.
HomogeneousPoint combine(std::initializer_list<std::pair<double, HomogeneousPoint>> terms) {
    HomogeneousPoint sum{0, 0, 0, 0};
    for (const auto& term : terms)
        accumulate(sum, term.second, term.first);
    return sum;
}

// A clamped curve: the first row of a random net with a single row of points.
NurbsCurveData randomCurve(int degree, int count, unsigned seed) {
    NurbsCurveData curve;
    // The curve runs along v, so it takes the net's v degree, column count and v knots on [0, 3].
    // The u direction only has to be valid: degree 1 with two rows.
    QUtils::extractNetRow(randomNet(1, degree, 2, count, seed, 3.0), 0, curve);
    return curve;
}

// Both halves reproduce the curve over their own ranges.
void expectHalvesReproduce(const NurbsCurveData& curve, double t) {
    // Evaluates each half with the parameters of the whole curve, since a split keeps the
    // parameterisation. Knot counts are checked even for a half of zero length.
    NurbsCurveData left, right;
    QUtils::splitCurveAt(curve, t, left, right);
    EXPECT_EQ(left.knots.size(), size_t(left.m + 1));
    EXPECT_EQ(right.knots.size(), size_t(right.m + 1));
    // Each evaluation within a comparison gets its own row, so that the second cannot overwrite
    // the working points of the first.
    HomogeneousPoint scratch[3][8];
    const double start = curve.knots[curve.p], end = curve.knots[curve.m - curve.p];
    for (int i = 0; i <= 20; ++i) {
        // Both sequences include t itself. For a split at 1 on [0, 3], step 10 compares the left
        // half at 0.5 and the right half at 2.
        const double before = start + (t - start) * i / 20, after = t + (end - t) * i / 20;
        SCOPED_TRACE(testing::Message() << "split at " << t << ", step " << i);
        // At t == start the left half has no range to evaluate, and at t == end the right half has
        // none, so that side is skipped.
        if (t > start)
            expectClose(left.evaluate(before, scratch[0]), curve.evaluate(before, scratch[1]), 1e-12);
        if (t < end)
            expectClose(right.evaluate(after, scratch[0]), curve.evaluate(after, scratch[2]), 1e-12);
    }
}

TEST(SplitCurve, ClampedCubicBezierSplitsIntoItsTwoBezierHalves) {
    NurbsCurveData bezier;
    bezier.resize(3, 4);
    // The coordinates are already multiplied by the weight: p1 = {2, 4, 0, 2} lies at (1, 2, 0).
    const HomogeneousPoint p0{0, 0, 0, 1}, p1{2, 4, 0, 2}, p2{3, 3, 1.5, 1.5}, p3{4, 0, 2, 1};
    bezier.points = {p0, p1, p2, p3};
    bezier.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    NurbsCurveData left, right;
    QUtils::splitCurveAt(bezier, 0.5, left, right);

    // Cubic Bernstein weights at 0.5 are 1/8, 3/8, 3/8, 1/8. The shared point gets w = 0.125 +
    // 0.75 + 0.5625 + 0.125 = 1.5625.
    const HomogeneousPoint middle = combine({{0.125, p0}, {0.375, p1}, {0.375, p2}, {0.125, p3}});
    // The left half takes the first point of each de Casteljau level, such as (p0 + p1) / 2 = {1,
    // 2, 0, 1.5}. The right half takes the last point of each level, in reverse order.
    const HomogeneousPoint leftPoints[4] = {p0, combine({{0.5, p0}, {0.5, p1}}),
                                            combine({{0.25, p0}, {0.5, p1}, {0.25, p2}}), middle};
    const HomogeneousPoint rightPoints[4] = {middle, combine({{0.25, p1}, {0.5, p2}, {0.25, p3}}),
                                             combine({{0.5, p2}, {0.5, p3}}), p3};
    // The loop below indexes four points, so a wrong count has to end the test here.
    ASSERT_EQ(left.points.size(), 4u);
    ASSERT_EQ(right.points.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        expectClose(left.points[i], leftPoints[i], 1e-15);
        expectClose(right.points[i], rightPoints[i], 1e-15);
    }
    // Each half is clamped at the split: degree 3 needs 0.5 four times in both knot vectors.
    EXPECT_EQ(left.knots, (std::vector<double>{0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(right.knots, (std::vector<double>{0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
    EXPECT_EQ(left.p, 3);
    EXPECT_EQ(right.p, 3);
}

TEST(SplitCurve, KnotWithinToleranceIsInsertedOnceLess) {
    // Degree 3, six points, knots 0 0 0 0 1 2 3 3 3 3. Left holds k − s + 1 points, right
    // n − k + p + 1; a simple knot met within 1e-12 is inserted p − 1 times, any other t p times.
    const NurbsCurveData curve = randomCurve(3, 6, 20);
    // Pins the layout of four clamped knots at each end and two interior ones. The interior values
    // are random and compared with themselves; they are replaced by 1 and 2 below.
    ASSERT_EQ(curve.knots, (std::vector<double>{0, 0, 0, 0, curve.knots[4], curve.knots[5], 3, 3, 3, 3}));
    NurbsCurveData even = curve;
    even.knots = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    struct Case {
        double t;
        int leftCount, rightCount;
    };
    // With n = 5 and p = 3, t = 1 lies in span k = 4 with multiplicity s = 1: left 4 - 1 + 1 = 4
    // points, right 5 - 4 + 3 + 1 = 5. For t = 1.5, k is still 4 but s = 0, so left gets 5. The
    // offsets of 5e-13 must count as the knot.
    const Case cases[] = {
        {1.0, 4, 5}, {1.0 + 5e-13, 4, 5}, {1.0 - 5e-13, 4, 5}, {2.0, 5, 4}, {1.5, 5, 5}, {0.5, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t);
        NurbsCurveData left, right;
        QUtils::splitCurveAt(even, c.t, left, right);
        EXPECT_EQ(int(left.points.size()), c.leftCount);
        EXPECT_EQ(int(right.points.size()), c.rightCount);
        EXPECT_EQ(left.n, c.leftCount - 1);
        EXPECT_EQ(right.n, c.rightCount - 1);
        // The p + 1 = 4 knots at the split must equal t exactly. For t = 1 + 5e-13 this means that
        // the matched knot takes the value t instead of staying at 1.
        for (int i = 0; i <= 3; ++i) {
            EXPECT_EQ(left.knots[left.m - i], c.t);
            EXPECT_EQ(right.knots[i], c.t);
        }
        expectHalvesReproduce(even, c.t);
    }
}

TEST(SplitCurve, HalvesOfRandomCurvesReproduceTheCurve) {
    std::mt19937 random(21);
    for (int degree = 1; degree <= 4; ++degree)
        for (int extra = 0; extra <= 5; ++extra) {
            // The curve has extra interior knots, so extra = 0 is a single Bezier segment. The
            // seeds differ for every pair of degree and extra.
            const NurbsCurveData curve = randomCurve(degree, degree + 1 + extra, 100 * degree + extra);
            std::uniform_real_distribution<double> inside(0.01, 2.99);
            expectHalvesReproduce(curve, inside(random));
            // At an interior knot, and at both ends of the clamped range, where the span
            // search would otherwise run past the points.
            if (extra > 0)
                expectHalvesReproduce(curve, curve.knots[degree + 1]);
            expectHalvesReproduce(curve, 0.0);
            expectHalvesReproduce(curve, 3.0);
        }
}

void expectNetHalvesReproduce(const ControlNet& net, const ControlNet& lower, const ControlNet& upper, bool inU,
                              double t) {
    // The halves keep the parameter values of the whole net, so the same u and v go to both
    // evaluators without rescaling.
    SurfaceEvaluator whole, low, high;
    whole.build(net);
    low.build(lower);
    high.build(upper);
    double vStart, vEnd, uStart, uEnd;
    net.getDomain(vStart, vEnd, uStart, uEnd);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double a = i / 8.0, b = j / 8.0;
            const double u = uStart + (uEnd - uStart) * a, v = vStart + (vEnd - vStart) * b;
            const double split = inU ? u : v;
            // Maps a from [0, 1] onto the lower part of the split direction, and the next line
            // onto the upper part. On [0, 2] split at 0.74, a = 0.5 gives 0.37 and 1.37. Both
            // parts include the split value.
            const double lowSide = (inU ? uStart : vStart) + (t - (inU ? uStart : vStart)) * a;
            const double highSide = t + ((inU ? uEnd : vEnd) - t) * a;
            HomogeneousPoint got, expected;
            SCOPED_TRACE(testing::Message() << (inU ? "u" : "v") << " split at " << t << ", " << i << " " << j);
            (void)split;
            if (inU) {
                // The outputs got and expected are separate because both results are needed at
                // once in the comparison.
                expectClose(low.evalPoint(got, lowSide, v), whole.evalPoint(expected, lowSide, v), 1e-12);
                expectClose(high.evalPoint(got, highSide, v), whole.evalPoint(expected, highSide, v), 1e-12);
            } else {
                expectClose(low.evalPoint(got, u, lowSide), whole.evalPoint(expected, u, lowSide), 1e-12);
                expectClose(high.evalPoint(got, u, highSide), whole.evalPoint(expected, u, highSide), 1e-12);
            }
        }
}

TEST(SplitNet, HalvesOfRandomNetsReproduceTheSurface) {
    const ControlNet nets[] = {randomNet(3, 3, 6, 7, 30, 2.0), randomNet(2, 3, 5, 8, 31), randomNet(1, 2, 3, 4, 32)};
    for (const ControlNet& net : nets) {
        ControlNet lower, upper;
        QUtils::splitNetInU(net, lower, upper, 0.37 * net.knotsU.back());
        EXPECT_EQ(lower.knotsV, net.knotsV);
        EXPECT_EQ(lower.lastCol, net.lastCol);
        EXPECT_EQ(upper.pu, net.pu);
        expectNetHalvesReproduce(net, lower, upper, true, 0.37 * net.knotsU.back());
        // The same two nets are reused as outputs, so a split must replace what the previous one
        // left, in both directions. This split falls on the first interior v knot, which exists
        // because each net has more than pv + 1 columns.
        QUtils::splitNetInV(net, lower, upper, net.knotsV[net.pv + 1]);
        EXPECT_EQ(lower.knotsU, net.knotsU);
        EXPECT_EQ(upper.lastRow, net.lastRow);
        expectNetHalvesReproduce(net, lower, upper, false, net.knotsV[net.pv + 1]);
        QUtils::splitNetInVAtMiddle(net, lower, upper);
        // The knots start at 0, so half the last knot is the middle of the range.
        expectNetHalvesReproduce(net, lower, upper, false, net.knotsV.back() / 2);
        // One broken net already reports many grid points, so the remaining nets are left out
        // after a failure.
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(SplitNet, MiddleSplitTakesTheMiddleOfTheRangeNotOfTheKnotIndices) {
    ControlNet net = randomNet(2, 1, 4, 3, 33);
    // The middle of the range is (0 + 2) / 2 = 1, which is a simple knot at index 3. With degree 2
    // it is inserted once more, and each half gets 3 - 1 + 1 = 3 rows, or 3 - 3 + 2 + 1 = 3 on the
    // upper side. Seven knots are kept, as four rows of degree 2 require.
    net.knotsU = {0, 0, 0, 1, 2, 2, 2};
    ControlNet lower, upper;
    QUtils::splitNetInUAtMiddle(net, lower, upper);
    EXPECT_EQ(lower.knotsU, (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(upper.knotsU, (std::vector<double>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(lower.lastRow, 2);
    EXPECT_EQ(upper.lastRow, 2);
    EXPECT_EQ(lower.mu, 5);
    EXPECT_EQ(lower.knotsV, net.knotsV);
    expectNetHalvesReproduce(net, lower, upper, true, 1.0);
}

TEST(ProjectHomogeneous, DividesByTheWeightUnlessItIsExactlyZeroOrOne) {
    struct Case {
        HomogeneousPoint point;
        Vector ifWeighted;
    };
    // Weights 1 and 0 leave the coordinates as they are; weight 2 halves them and 0.5 doubles
    // them. The quotients are exact in binary, so the results can be compared for equality.
    const Case cases[] = {
        {{2, 4, 6, 1}, Vector(2, 4, 6)},
        {{2, 4, 6, 0}, Vector(2, 4, 6)},
        {{2, 4, 6, 2}, Vector(1, 2, 3)},
        {{1, 2, 3, 0.5}, Vector(2, 4, 6)},
    };
    for (const Case& c : cases) {
        Vector out;
        QUtils::projectHomogeneousIfWeighted(c.point, out);
        EXPECT_EQ(out, c.ifWeighted) << "w " << c.point.w;
    }
    Vector divided;
    QUtils::projectHomogeneous({2, 4, 6, 2}, divided);
    EXPECT_EQ(divided, Vector(1, 2, 3));
    // The unconditional projection has no special case for weight 0: 2 / 0 is infinite. Callers
    // that can meet zero weights need the IfWeighted form.
    QUtils::projectHomogeneous({2, 4, 6, 0}, divided);
    EXPECT_TRUE(std::isinf(divided.x));
}

}  // namespace
