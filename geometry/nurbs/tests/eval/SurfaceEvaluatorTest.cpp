// Points, derivatives and normals of the surface evaluator, against hand values and against
// the basis-function reference of NurbsFixtures.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "framework/plugin/Allocation.h"
#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/tests/eval/NurbsExpect.h"
#include "geometry/nurbs/tests/eval/NurbsFixtures.h"

namespace {

using namespace nurbsevaltest;
using QUtils::NurbsCurveData;
using QUtils::SurfaceEvaluator;
using QUtils::Vector;

// The tolerance is absolute per component, so callers comparing long vectors scale it by the
// length themselves.
void expectVector(const Vector& a, double x, double y, double z, double tolerance) {
    EXPECT_NEAR(a.x, x, tolerance);
    EXPECT_NEAR(a.y, y, tolerance);
    EXPECT_NEAR(a.z, z, tolerance);
}

// Returns a copy, since out is local; two evaluations can then stand in one expression.
HomogeneousPoint evalPoint(SurfaceEvaluator& evaluator, double u, double v) {
    HomogeneousPoint out;
    return evaluator.evalPoint(out, u, v);
}

// Parameters across the domain: random ones, every knot value inside it, the ends, and
// values within 1e-13 of interior knots.
std::vector<double> sampleParameters(const std::vector<double>& knots, int p, unsigned seed) {
    // The domain runs from knot p to knot m - p, which for unclamped knots is shorter than the
    // whole knot vector.
    const double start = knots[p], end = knots[knots.size() - 1 - p];
    std::mt19937 random(seed);
    // The distribution is half-open and does not draw the end; the knot loop below adds both ends.
    std::uniform_real_distribution<double> inside(start, end);
    std::vector<double> values;
    for (int i = 0; i < 30; ++i)
        values.push_back(inside(random));
    // A repeated knot is added once per repetition, so the clamped start of a cubic appears four
    // times.
    for (double k : knots)
        if (k >= start && k <= end) {
            values.push_back(k);
            // Offsets are added only at interior knots, where both stay inside the domain. At
            // 1e-13 they lie within the 1e-12 tolerance of referenceSpan, so k - 1e-13 is
            // evaluated in the span that starts at k.
            if (k > start && k < end) {
                values.push_back(k + 1e-13);
                values.push_back(k - 1e-13);
            }
        }
    return values;
}

// Checks point and both partial derivatives in homogeneous form, before any division by the
// weight, over every pair of sampled u and v. The v samples use another seed so that the two
// directions do not repeat the same random sequence.
void expectMatchesReference(const ControlNet& net, unsigned seed) {
    SurfaceEvaluator evaluator;
    evaluator.build(net);
    for (double u : sampleParameters(net.knotsU, net.pu, seed))
        for (double v : sampleParameters(net.knotsV, net.pv, seed + 1)) {
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            const ReferencePoint ref = referenceEvaluate(net, u, v);
            HomogeneousPoint h, hu, hv;
            evaluator.evalHomogeneous(u, v, h, hu, hv);
            // A failed expectClose names only the coordinate; the order of the three calls tells
            // which quantity it belongs to.
            SCOPED_TRACE("point, du, dv in order");
            expectClose(h, ref.point, 1e-9);
            expectClose(hu, ref.du, 1e-9);
            expectClose(hv, ref.dv, 1e-9);
            // Compared bit for bit: the point-only path and the path with derivatives must agree
            // exactly, not just within the tolerance.
            EXPECT_TRUE(samePoint(evalPoint(evaluator, u, v), h));
            // Stops at the first bad parameter pair, whose u and v are in the trace, instead of
            // reporting the whole grid.
            if (testing::Test::HasFailure())
                return;
        }
}

TEST(SurfaceEvaluator, MatchesTheBasisFunctionSumOnRandomRationalNets) {
    // The nets cover equal and unequal degrees, a range other than [0, 1], and degree 4, so mixing
    // up the u and v sizes shows.
    expectMatchesReference(randomNet(3, 3, 8, 8, 1), 10);
    expectMatchesReference(randomNet(3, 3, 8, 8, 2, 7.5), 20);
    // Degree 1 in v: the row derivatives have degree 0, evaluated at their knots as well.
    expectMatchesReference(randomNet(2, 1, 5, 4, 3), 30);
    expectMatchesReference(randomNet(4, 2, 7, 5, 4), 40);
}

TEST(SurfaceEvaluator, IndexKnotsOfDegreeThreeEvaluateTheirDomainByDeBoorAtBothEnds) {
    ControlNet net;
    // Four rows of degree 3 have knots 0 to 7, so the domain from knot 3 to knot 4 is the single
    // span [3, 4].
    net.allocate(3, 3, 4, 4, true, true);
    net.rows = randomNet(3, 3, 4, 4, 5).rows;
    double vStart, vEnd, uStart, uEnd;
    net.getDomain(vStart, vEnd, uStart, uEnd);
    EXPECT_EQ(uStart, 3.0);
    EXPECT_EQ(uEnd, 4.0);
    EXPECT_EQ(vStart, 3.0);
    EXPECT_EQ(vEnd, 4.0);
    // At the domain's ends no end rule applies (the knots run on below and above), so the
    // point there is no control point.
    SurfaceEvaluator evaluator;
    evaluator.build(net);
    // At 4.0 the reference stays in span 3, because referenceSpan limits the span to the last row.
    // The end is thus taken from inside the domain.
    for (double u : {3.0, 3.4, 4.0})
        for (double v : {3.0, 3.7, 4.0}) {
            SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
            expectClose(evalPoint(evaluator, u, v), referenceEvaluate(net, u, v).point, 1e-12);
        }
    // At a uniform cubic knot the basis values are 1/6, 2/3, 1/6 and 0, so the point blends three
    // rows and three columns. A clamped end shortcut would wrongly return the corner.
    EXPECT_FALSE(samePoint(evalPoint(evaluator, 3.0, 3.0), net.rows[0][0]));
}

TEST(SurfaceEvaluator, ClampedCornersGiveCornerPointsAndEdgesTheEndPointsOfTheirRows) {
    // Six rows and five columns on [0, 2], so the far corner is rows[5][4]. Unequal counts and
    // degrees make a swap of u and v visible.
    const ControlNet net = randomNet(3, 2, 6, 5, 6, 2.0);
    SurfaceEvaluator evaluator;
    evaluator.build(net);
    // The corners are compared exactly: a clamped end has to return the control point itself,
    // without rounding from interpolation.
    EXPECT_TRUE(samePoint(evalPoint(evaluator, 0.0, 0.0), net.rows[0][0]));
    EXPECT_TRUE(samePoint(evalPoint(evaluator, 0.0, 2.0), net.rows[0][4]));
    EXPECT_TRUE(samePoint(evalPoint(evaluator, 2.0, 0.0), net.rows[5][0]));
    EXPECT_TRUE(samePoint(evalPoint(evaluator, 2.0, 2.0), net.rows[5][4]));

    // On the edge v = end every row gives its last point, so the surface is the curve of the
    // last column; on u = start it is the first row.
    NurbsCurveData lastColumn, firstRow;
    // The column is a curve in u of degree 3 and the row a curve in v of degree 2; four scratch
    // points are one more than the larger degree.
    QUtils::extractNetColumn(net, 4, lastColumn);
    QUtils::extractNetRow(net, 0, firstRow);
    HomogeneousPoint scratch[4];
    for (double t : {0.3, 1.1, 1.9}) {
        EXPECT_TRUE(samePoint(evalPoint(evaluator, t, 2.0), lastColumn.evaluate(t, scratch)));
        EXPECT_TRUE(samePoint(evalPoint(evaluator, 0.0, t), firstRow.evaluate(t, scratch)));
    }
}

TEST(SurfaceEvaluator, ParameterWithinToleranceOfAKnotGivesThePointAtTheKnot) {
    // u knot 1 has multiplicity 3 = pu + 1: the surface jumps there from row 2 to row 3, so
    // only a span search that takes 1 − 5e-13 as the knot itself gives the knot's point.
    ControlNet net = randomNet(2, 2, 6, 3, 7);
    // Nine knots for six rows of degree 2. Rows 0 to 2 and rows 3 to 5 form two separate pieces
    // that meet at u = 1.
    net.knotsU = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    // Adding 10 times the weight to the homogeneous x moves the projected point by 10. Row 2 then
    // has x in [-1, 1] and row 3 in [9, 11], so landing on the wrong side of the knot cannot pass
    // the tolerance.
    for (auto& point : net.rows[3])
        point.x += 10.0 * point.w;
    SurfaceEvaluator evaluator;
    evaluator.build(net);
    for (double v : {0.0, 0.4, 1.0}) {
        const HomogeneousPoint atKnot = evalPoint(evaluator, 1.0, v);
        expectClose(evalPoint(evaluator, 1.0 - 5e-13, v), atKnot, 1e-9);
        expectClose(evalPoint(evaluator, 1.0 + 5e-13, v), atKnot, 1e-9);
    }
}

TEST(SurfaceEvaluator, BilinearPatchInterpolatesItsCorners) {
    // Rows run in u: p00, p01 along v, then p10, p11.
    const double p00[3] = {0, 0, 0}, p01[3] = {2, 0, 0}, p10[3] = {0, 3, 0}, p11[3] = {2, 3, 1};
    ControlNet net;
    // Degree 1 with two points each way gives clamped knots on [0, 1], so u and v are the blend
    // factors of the hand formula.
    net.allocate(1, 1, 2, 2, false, false);
    net.rows[0][0] = {p00[0], p00[1], p00[2], 1};
    net.rows[0][1] = {p01[0], p01[1], p01[2], 1};
    net.rows[1][0] = {p10[0], p10[1], p10[2], 1};
    net.rows[1][1] = {p11[0], p11[1], p11[2], 1};
    SurfaceEvaluator evaluator;
    evaluator.build(net);
    const double params[][2] = {{0, 0}, {1, 1}, {0.25, 0.5}, {0.6, 0.1}, {1, 0}};
    for (const auto& uv : params) {
        const double u = uv[0], v = uv[1];
        SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
        double s[3], du[3], dv[3];
        for (int i = 0; i < 3; ++i) {
            // All weights are 1, so the plain bilinear formula and its partial derivatives apply
            // without a quotient rule. At (0.25, 0.5) the point is (1, 0.75, 0.125), du = (0, 3,
            // 0.5) and dv = (2, 0, 0.25).
            s[i] = (1 - u) * (1 - v) * p00[i] + (1 - u) * v * p01[i] + u * (1 - v) * p10[i] + u * v * p11[i];
            du[i] = (1 - v) * (p10[i] - p00[i]) + v * (p11[i] - p01[i]);
            dv[i] = (1 - u) * (p01[i] - p00[i]) + u * (p11[i] - p10[i]);
        }
        // The normal is du x dv in this order; swapping them flips its sign. At (0.25, 0.5) it is
        // (0.75, 1, -6) before scaling to unit length.
        const double n[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);

        Vector point, normal, dPdu, dPdv;
        QUtils::projectHomogeneous(evalPoint(evaluator, u, v), point);
        evaluator.evalNormalAndDerivatives(u, v, normal, dPdu, dPdv);
        expectVector(point, s[0], s[1], s[2], 1e-6);
        expectVector(dPdu, du[0], du[1], du[2], 1e-6);
        expectVector(dPdv, dv[0], dv[1], dv[2], 1e-6);
        expectVector(normal, n[0] / length, n[1] / length, n[2] / length, 1e-6);
    }
}

TEST(SurfaceEvaluator, DerivativeOfADegreeTwoCurveIsTwiceTheDifferencesOverTheSpans) {
    NurbsCurveData curve;
    curve.resize(2, 4);
    // The weights differ, so the difference in w has to be carried along: the derivative is that
    // of the homogeneous curve, not of the projected one.
    curve.points = {{0, 0, 0, 1}, {1, 2, 0, 1}, {4, 2, 1, 2}, {6, 0, 3, 1}};
    curve.knots = {0, 0, 0, 1, 3, 3, 3};
    NurbsCurveData derivative;
    curve.derivative(derivative);
    EXPECT_EQ(derivative.p, 1);
    EXPECT_EQ(derivative.n, 2);
    EXPECT_EQ(derivative.m, 4);
    // The derivative drops the first and the last knot: seven knots become five, m goes from 6 to
    // 4 and n from 3 to 2.
    EXPECT_EQ(derivative.knots, (std::vector<double>{0, 0, 1, 3, 3}));
    // Spans t[i+3] − t[i+1]: 1, 3, 2.
    const HomogeneousPoint expected[3] = {{2, 4, 0, 0}, {2, 0, 2.0 / 3, 2.0 / 3}, {2, -2, 2, -1}};
    ASSERT_EQ(derivative.points.size(), 3u);
    for (int i = 0; i < 3; ++i)
        expectClose(derivative.points[i], expected[i], 1e-15);
}

TEST(SurfaceEvaluator, HalvingEveryKnotSpacingDoublesBothDerivatives) {
    const ControlNet net = randomNet(3, 2, 7, 6, 8, 4.0);
    // Points and weights stay the same and only the knots shrink, so the shape is unchanged and is
    // traversed twice as fast. Multiplying by 0.5 is exact and adds no rounding to the knots.
    ControlNet half = net;
    for (double& k : half.knotsU)
        k *= 0.5;
    for (double& k : half.knotsV)
        k *= 0.5;
    SurfaceEvaluator evaluator, halfEvaluator;
    evaluator.build(net);
    halfEvaluator.build(half);
    for (double u : {0.0, 0.7, 2.1, 4.0})
        for (double v : {0.3, 1.9, 4.0}) {
            Vector n, du, dv, halfN, halfDu, halfDv;
            evaluator.evalNormalAndDerivatives(u, v, n, du, dv);
            // The point at u on [0, 4] lies at u / 2 on [0, 2]. By the chain rule both derivatives
            // double, while the unit normal keeps its direction because both factors are positive.
            halfEvaluator.evalNormalAndDerivatives(u / 2, v / 2, halfN, halfDu, halfDv);
            // The allowed error grows with the derivative's length, with 1 added so that it does
            // not vanish for short vectors.
            expectVector(halfDu, 2 * du.x, 2 * du.y, 2 * du.z, 1e-5 * (1 + du.length()));
            expectVector(halfDv, 2 * dv.x, 2 * dv.y, 2 * dv.z, 1e-5 * (1 + dv.length()));
            expectVector(halfN, n.x, n.y, n.z, 1e-5);
        }
}

TEST(SurfaceEvaluator, CommonWeightChangesNeitherPointNorDerivativesNorNormal) {
    ControlNet net = randomNet(3, 3, 5, 5, 9);
    // Reduces every weight to 1 first, keeping the projected positions, so that the two nets below
    // differ only in their common weight.
    for (auto& row : net.rows)
        for (auto& point : row)
            point = {point.x / point.w, point.y / point.w, point.z / point.w, 1.0};
    // Scaling x, y, z and w by 2.5 leaves the projection alone. Derivatives agree only if the
    // quotient rule is applied, since the homogeneous ones are 2.5 times larger.
    ControlNet weighted = net;
    for (auto& row : weighted.rows)
        for (auto& point : row)
            point = {2.5 * point.x, 2.5 * point.y, 2.5 * point.z, 2.5};
    SurfaceEvaluator plain, scaled;
    plain.build(net);
    scaled.build(weighted);
    for (double u : {0.0, 0.33, 0.8})
        for (double v : {0.1, 0.5, 1.0}) {
            Vector p, n, du, dv, wp, wn, wdu, wdv;
            QUtils::projectHomogeneous(evalPoint(plain, u, v), p);
            QUtils::projectHomogeneous(evalPoint(scaled, u, v), wp);
            plain.evalNormalAndDerivatives(u, v, n, du, dv);
            scaled.evalNormalAndDerivatives(u, v, wn, wdu, wdv);
            expectVector(wp, p.x, p.y, p.z, 1e-6);
            expectVector(wdu, du.x, du.y, du.z, 1e-5 * (1 + du.length()));
            expectVector(wdv, dv.x, dv.y, dv.z, 1e-5 * (1 + dv.length()));
            expectVector(wn, n.x, n.y, n.z, 1e-5);
        }
}

TEST(SurfaceEvaluator, PoleGivesAZeroNormalInsteadOfDividingByZero) {
    // Row 0 collapses to one point: at u = 0 the surface does not move with v.
    ControlNet net = randomNet(3, 3, 5, 5, 10);
    // All points of the row get the same coordinates and the same weight, so the homogeneous
    // differences along v are exactly zero and dPdv can be compared for equality.
    for (auto& point : net.rows[0])
        point = {0.5, -0.25, 1.0, 1.0};
    SurfaceEvaluator evaluator;
    evaluator.build(net);
    for (double v : {0.0, 0.4, 1.0}) {
        // The normal starts with values that cannot be the answer, so a call that leaves it
        // untouched at the pole fails the test.
        Vector normal(9, 9, 9), dPdu, dPdv;
        evaluator.evalNormalAndDerivatives(0.0, v, normal, dPdu, dPdv);
        EXPECT_EQ(normal, Vector(0, 0, 0));
        EXPECT_EQ(dPdv, Vector(0, 0, 0));
        EXPECT_TRUE(std::isfinite(dPdu.x) && std::isfinite(dPdu.y) && std::isfinite(dPdu.z));
    }
    Vector normal, dPdu, dPdv;
    // Away from the pole the same net must still give a unit normal.
    evaluator.evalNormalAndDerivatives(0.5, 0.5, normal, dPdu, dPdv);
    EXPECT_NEAR(normal.length(), 1.0f, 1e-6f);
}

TEST(SurfaceEvaluator, KnotRepeatedAtTheDomainEndGivesTheLimitFromInside) {
    // v: degree 2, three columns, knots 0 1 2 3 3 4 (domain [2, 3]); at v = 3 the span search
    // lands on the second 3, past the last column.
    ControlNet net = randomNet(2, 2, 3, 3, 11);
    // Six knots for three columns of degree 2; the u knots stay clamped on [0, 1]. At v = 3 the
    // reference uses the span [2, 3], where the basis values are 0, 0 and 1, so the point comes
    // from the last column alone.
    net.knotsV = {0, 1, 2, 3, 3, 4};
    SurfaceEvaluator evaluator;
    evaluator.build(net);
    for (double u : {0.0, 0.5, 1.0}) {
        HomogeneousPoint h, hu, hv;
        evaluator.evalHomogeneous(u, 3.0, h, hu, hv);
        const ReferencePoint ref = referenceEvaluate(net, u, 3.0);
        expectClose(h, ref.point, 1e-12);
        expectClose(hu, ref.du, 1e-12);
        expectClose(hv, ref.dv, 1e-12);
    }
}

TEST(SurfaceEvaluator, NetsItCannotEvaluateGiveTheOriginAndZeroVectors) {
    std::vector<ControlNet> nets(3);  // the last one stays empty
    // Degree 3 needs at least four rows, and this net has three.
    nets[0].allocate(3, 3, 3, 5, false, false);  // no more rows than the degree
    nets[1].allocate(0, 2, 4, 4, false, false);  // degree 0
    for (const ControlNet& net : nets) {
        EXPECT_FALSE(net.isEvaluable());
        SurfaceEvaluator evaluator;
        evaluator.build(net);
        // The weight is 1 instead of 0, so projecting the fallback point gives the origin without
        // dividing by zero.
        EXPECT_TRUE(samePoint(evalPoint(evaluator, 0.5, 0.5), HomogeneousPoint{0, 0, 0, 1}));
        // The vectors start as ones to show that the evaluator really writes zeros, even though it
        // cannot evaluate the net.
        Vector normal(1, 1, 1), dPdu(1, 1, 1), dPdv(1, 1, 1);
        evaluator.evalNormalAndDerivatives(0.5, 0.5, normal, dPdu, dPdv);
        EXPECT_EQ(normal, Vector());
        EXPECT_EQ(dPdu, Vector());
        EXPECT_EQ(dPdv, Vector());
    }
}

// One counter per thread, so allocations made on other threads do not disturb the difference taken
// below.
thread_local long long tAllocations = 0;

// Counts a request and passes it on to malloc, so code that allocates while the hook is set keeps
// working and the test can report the count.
void* countingAllocate(size_t size) {
    ++tAllocations;
    return std::malloc(size);
}

TEST(SurfaceEvaluator, EvaluationAllocatesNothing) {
    SurfaceEvaluator evaluator;
    // The net is built before the hook is set, as only evaluation has to be free of allocations.
    evaluator.build(randomNet(3, 3, 8, 8, 12));
    const QUtils::RawAllocationHook previous = QUtils::setRawAllocationHook(countingAllocate);
    const long long before = tAllocations;
    HomogeneousPoint h;
    Vector normal, dPdu, dPdv;
    // Moves u up while v moves down, so the samples include the domain ends (0, 1) and (1, 0) as
    // well as the interior.
    for (int i = 0; i <= 100; ++i) {
        evaluator.evalPoint(h, i / 100.0, 1.0 - i / 100.0);
        evaluator.evalNormalAndDerivatives(i / 100.0, 0.37, normal, dPdu, dPdv);
    }
    // The count is taken and the previous hook restored before the check, so that reporting a
    // failure is not counted and later tests do not run with this hook.
    const long long made = tAllocations - before;
    QUtils::setRawAllocationHook(previous);
    EXPECT_EQ(made, 0);
}

struct Sample {
    HomogeneousPoint point;
    Vector normal, dPdu, dPdv;
};

// Writes only to the evaluator and the output vector passed in; params is read only and can be
// shared between threads. Sizing out first lets each call write straight into its sample.
void evaluateAll(SurfaceEvaluator& evaluator, const std::vector<std::pair<double, double>>& params,
                 std::vector<Sample>& out) {
    out.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        evaluator.evalPoint(out[i].point, params[i].first, params[i].second);
        evaluator.evalNormalAndDerivatives(params[i].first, params[i].second, out[i].normal, out[i].dPdu, out[i].dPdv);
    }
}

TEST(SurfaceEvaluatorThreads, EightThreadsWithTheirOwnEvaluatorsGetTheSingleThreadResults) {
    const ControlNet net = randomNet(3, 3, 8, 8, 13);
    std::mt19937 random(14);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<double, double>> params(2000);
    // A braced list is evaluated from left to right, so u is always drawn before v and the
    // sequence is the same in each run.
    for (auto& uv : params)
        uv = {unit(random), unit(random)};

    SurfaceEvaluator single;
    single.build(net);
    std::vector<Sample> expected;
    evaluateAll(single, params, expected);

    constexpr int threadCount = 8;
    // The evaluators are built before any thread starts, so the threads do nothing but evaluate.
    std::vector<SurfaceEvaluator> evaluators(threadCount);
    for (auto& evaluator : evaluators)
        evaluator.build(net);
    // Sized in advance: the threads hold references into this vector, which would dangle if it
    // grew while they run.
    std::vector<std::vector<Sample>> results(threadCount);
    std::vector<std::thread> threads;
    // The index t is captured by value because the loop changes it while threads are starting. The
    // rest is captured by reference and outlives the threads, which are joined below.
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] { evaluateAll(evaluators[t], params, results[t]); });
    // The results may be read only after all threads have been joined.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        for (size_t i = 0; i < params.size(); ++i) {
            const Sample& a = results[t][i];
            const Sample& b = expected[i];
            // Exact equality is required: equal nets and parameters go through the same
            // operations, so a differing bit points to state shared between evaluators. The
            // assertion stops at the first mismatch among 16000 samples.
            ASSERT_TRUE(samePoint(a.point, b.point) && a.normal == b.normal && a.dPdu == b.dPdu && a.dPdv == b.dPdv)
                << "thread " << t << " sample " << i;
        }
}

}  // namespace
