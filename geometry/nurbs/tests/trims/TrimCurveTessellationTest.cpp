// Trim curves to loops: straight pieces and C0 joints, the detours along domain edges, the
// adaptive refinement and its guards, and the curve evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "geometry/nurbs/tests/trims/TrimTestUtil.h"
#include "geometry/nurbs/trims/LoopSplitting.h"
#include "geometry/nurbs/trims/TrimCurveTessellation.h"

namespace {

using namespace QUtils;
using trimtest::text;

// The parameter plane is the surface (z = 0); the error is the caller's function.
class PlaneEvaluator : public TrimsFlatnessEvaluatorInterface {
public:
    explicit PlaneEvaluator(std::function<double(const Vector&, const Vector&, const Vector&)> error)
        : error(std::move(error)) {}
    double flatnessError(const Vector& a, const Vector& b, const Vector& c) override {
        ++calls;
        return error(a, b, c);
    }
    void surfacePoint(Vector& out, const Vector& p) override {
        ++surfaceCalls;
        out = Vector(p.x / p.z, p.y / p.z, 0.0f);
    }

    std::function<double(const Vector&, const Vector&, const Vector&)> error;
    long calls = 0;
    long surfaceCalls = 0;
};

PlaneEvaluator flat() {
    return PlaneEvaluator([](const Vector&, const Vector&, const Vector&) { return 0.0; });
}

// Distance of c from the chord a-b.
PlaneEvaluator chordDistance() {
    return PlaneEvaluator([](const Vector& a, const Vector& b, const Vector& c) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        return length > 0 ? std::abs(dx * (c.y - a.y) - dy * (c.x - a.x)) / length : 0.0;
    });
}

TrimCurveData curveOf(int degree, const std::vector<std::pair<float, float>>& points, std::vector<double> knots) {
    TrimCurveData curve;
    curve.degree = degree;
    for (const auto& p : points) curve.cvs.push_back(Vector(p.first, p.second, 1.0f));
    curve.knots = std::move(knots);
    return curve;
}

const UVDomain kFarDomain{-10, -10, 10, 10};
const UVDomain kUnitDomain{0, 0, 1, 1};

TEST(TrimCurveTessellation, ClosedPolygonIsItsControlPolygon) {
    const TrimCurveData polygon = curveOf(1, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, {0, 0, 1, 2, 3, 4, 4});
    PlaneEvaluator evaluator = chordDistance();
    UVLoop loop{{7, 7}};
    tessellateTrimCurve(polygon, kFarDomain, evaluator, 0.01, loop);
    EXPECT_EQ(text(loop), text({{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    EXPECT_EQ(evaluator.calls, 0);  // straight pieces are never refined
}

TEST(TrimCurveTessellation, JointlessClosedCurveOnAFlatSurfaceIsItsSeeds) {
    const TrimCurveData cubic =
        curveOf(3, {{0, 0}, {0, 2}, {2, 3}, {4, 2}, {4, 0}, {2, -1}, {0, 0}}, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4});
    PlaneEvaluator evaluator = flat();
    UVLoop loop;
    tessellateTrimCurve(cubic, kFarDomain, evaluator, 0.01, loop);
    ASSERT_EQ(loop.size(), 10u);
    EXPECT_EQ(text({loop.back()}), text({{0, 0}}));
    EXPECT_LT(doubledSignedArea(loop), 0.0);
}

TEST(TrimCurveTessellation, TripleKnotSplitsIntoPiecesSharingTheJoint) {
    const TrimCurveData cubic =
        curveOf(3, {{0, 0}, {0, 2}, {2, 3}, {4, 2}, {4, 0}, {2, -1}, {0, 0}}, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2});
    PlaneEvaluator evaluator = flat();
    UVLoop loop;
    tessellateTrimCurve(cubic, kFarDomain, evaluator, 0.01, loop);
    ASSERT_EQ(loop.size(), 20u);  // two pieces of 11 seeds, each without its first point
    EXPECT_EQ(text({loop[9], loop[19]}), text({{4, 2}, {0, 0}}));
}

TEST(TrimCurveTessellation, StraightPiecesAlongDomainEdgesDetour) {
    const TrimCurveData onVStart = curveOf(2, {{0, 0.2f}, {0, 0.5f}, {0, 0.8f}}, {0, 0, 0, 1, 1, 1});
    UVLoop detour;
    detourBoundaryCurve(onVStart, kUnitDomain, detour);
    EXPECT_EQ(text(detour), text({{0, 0.2f}, {-1, 0.2f}, {-1, 0.8f}, {0, 0.8f}}));
    // Ends on the edge but the middle leaves it: not straight, no detour.
    detourBoundaryCurve(curveOf(2, {{0, 0.2f}, {0.1f, 0.5f}, {0, 0.8f}}, {0, 0, 0, 1, 1, 1}), kUnitDomain, detour);
    EXPECT_TRUE(detour.empty());
    // Straight but on no edge.
    detourBoundaryCurve(curveOf(1, {{0.5f, 0.2f}, {0.5f, 0.8f}}, {0, 0, 1, 1}), kUnitDomain, detour);
    EXPECT_TRUE(detour.empty());

    // The unit square as one polygon curve: every side detours, and the clip brings it back.
    const TrimCurveData square = curveOf(1, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, {0, 0, 1, 2, 3, 4, 4});
    PlaneEvaluator evaluator = flat();
    UVLoop loop;
    tessellateTrimCurve(square, kUnitDomain, evaluator, 0.01, loop);
    EXPECT_EQ(text(loop), text({{-1, 0}, {-1, 1}, {0, 1}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {1, 0},
                                {1, -1}, {0, -1}, {0, 0}}));
    UVLoopList clipped;
    clipLoopToDomain(kUnitDomain, loop, clipped);
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_DOUBLE_EQ(doubledSignedArea(clipped[0]), -2.0);
}

TEST(TrimCurveTessellation, SeveralCurvesOuterDetoursInnerDoesNot) {
    // Two curves closing up: a straight line on the edge v = 0 and a straight line back.
    TrimRegionData region;
    region.outerCurves = {curveOf(1, {{0, 0.2f}, {0, 0.8f}}, {0, 0, 1, 1}),
                          curveOf(1, {{0, 0.8f}, {0.5f, 0.5f}, {0, 0.2f}}, {0, 0, 1, 2, 2})};
    region.innerLoops = {region.outerCurves};
    PlaneEvaluator evaluator = flat();
    UVLoop outer, inner;
    tessellateOuterLoop(region.outerCurves, kUnitDomain, evaluator, 0.01, outer);
    ASSERT_EQ(outer.size(), 3u + 10u);  // the detour, then the second curve's 11 seeds
    EXPECT_EQ(text({outer[0], outer[1], outer[2]}), text({{-1, 0.2f}, {-1, 0.8f}, {0, 0.8f}}));
    EXPECT_EQ(text({outer.back()}), text({{0, 0.2f}}));
    tessellateInnerLoop(region, 0, evaluator, 0.01, inner);
    ASSERT_EQ(inner.size(), 10u + 10u);
    for (const UVPoint& p : inner) EXPECT_GE(p.x, 0.0) << text(inner);
    tessellateOuterLoop({}, kUnitDomain, evaluator, 0.01, outer);
    EXPECT_TRUE(outer.empty());
}

// A curve that starts where the one before it in the loop ended takes over that point's surface
// point; one that starts elsewhere has its own. The loop is the same as its curves tessellated
// one by one: a surface point taken over wrongly would bend the next chord and refine it.
TEST(TrimCurveTessellation, CurvesTakeOverTheSurfacePointOfTheirJoint) {
    TrimRegionData region;
    region.innerLoops = {{curveOf(1, {{0, 0}, {0, 1}}, {0, 0, 1, 1}), curveOf(1, {{0, 1}, {1, 1}}, {0, 0, 1, 1}),
                          curveOf(1, {{1, 0.5f}, {0, 0}}, {0, 0, 1, 1})}};
    PlaneEvaluator evaluator = chordDistance();
    UVLoop loop;
    tessellateInnerLoop(region, 0, evaluator, 0.01, loop);
    // Straight curves are not refined: 11 seeds and the thirds of their 10 intervals each, less
    // the second curve's first seed.
    EXPECT_EQ(evaluator.surfaceCalls, 3 * (11 + 2 * 10) - 1);
    UVLoop oneByOne, piece;
    for (const TrimCurveData& c : region.innerLoops[0]) {
        tessellateCurveAdaptive(c.degree, evaluator, 0.01, c.cvs.data(), int(c.cvs.size()), c.knots.data(),
                                int(c.knots.size()), piece);
        oneByOne.insert(oneByOne.end(), piece.begin() + 1, piece.end());
    }
    EXPECT_EQ(text(loop), text(oneByOne));
}

TEST(TrimCurveTessellation, AdaptiveRefinementFollowsTheError) {
    // A quarter circle as a rational quadratic.
    const float w = std::sqrt(0.5f);
    const Vector arc[3] = {Vector(1, 0, 1), Vector(w, w, w), Vector(0, 1, 1)};
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    PlaneEvaluator evaluator = chordDistance();
    UVLoop coarse, fine;
    tessellateCurveAdaptive(2, evaluator, 0.01, arc, 3, knots, 6, coarse);
    tessellateCurveAdaptive(2, evaluator, 1e-5, arc, 3, knots, 6, fine);
    EXPECT_GT(fine.size(), coarse.size());
    for (const UVLoop* loop : {&coarse, &fine}) {
        EXPECT_EQ(text({loop->front(), loop->back()}), text({{1, 0}, {0, 1}}));
        for (size_t i = 0; i < loop->size(); ++i) {
            const UVPoint& p = (*loop)[i];
            EXPECT_NEAR(p.x * p.x + p.y * p.y, 1.0, 1e-5);
            if (i) {
                EXPECT_GT(std::atan2(p.y, p.x), std::atan2((*loop)[i - 1].y, (*loop)[i - 1].x));
            }
        }
    }
}

TEST(TrimCurveTessellation, Guards) {
    const Vector line[2] = {Vector(0, 0, 1), Vector(1, 1, 1)};
    const double knots[8] = {0, 0, 1, 1, 5, 6, 7, 8};  // longer than the curve needs
    UVLoop out{{7, 7}};

    // A tolerance of 0 never settles an error of 0: refinement ends at its own bounds.
    PlaneEvaluator evaluator = flat();
    tessellateCurveAdaptive(1, evaluator, 0.0, line, 2, knots, 4, out);
    EXPECT_GT(out.size(), 11u);
    EXPECT_LT(out.size(), 200000u);
    EXPECT_EQ(text({out.front(), out.back()}), text({{0, 0}, {1, 1}}));
    PlaneEvaluator nan([](const Vector&, const Vector&, const Vector&) { return std::nan(""); });
    tessellateCurveAdaptive(1, nan, 0.01, line, 2, knots, 4, out);
    EXPECT_EQ(out.size(), 11u);

    tessellateCurveAdaptive(1, evaluator, 0.01, line, 2, knots, 8, out);
    EXPECT_EQ(text({out.front(), out.back()}), text({{0, 0}, {1, 1}}));
    tessellateCurveAdaptive(2, evaluator, 0.01, line, 2, knots, 8, out);  // too few points
    EXPECT_TRUE(out.empty());
    out = {{7, 7}};
    tessellateCurveAdaptive(0, evaluator, 0.01, line, 2, knots, 8, out);
    EXPECT_TRUE(out.empty());

    UVLoop loop{{7, 7}};
    tessellateTrimCurve(curveOf(3, {{0, 0}, {1, 1}}, {0, 0, 0, 0, 1, 1, 1, 1}), kFarDomain, evaluator, 0.01, loop);
    EXPECT_TRUE(loop.empty());
    // The first knot value repeated exactly degree times: a first piece without points.
    tessellateTrimCurve(curveOf(2, {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, {0, 0, 1, 2, 3, 3, 3}), kFarDomain, evaluator,
                        0.01, loop);
    EXPECT_EQ(loop.size(), 10u);
    // A knot list far longer than the points: the pieces stop at the last point.
    tessellateTrimCurve(curveOf(1, {{0, 0}, {0, 1}, {1, 1}}, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), kFarDomain, evaluator,
                        0.01, loop);
    EXPECT_EQ(text(loop), text({{0, 1}, {1, 1}}));
}

TEST(TrimCurveEvaluator, EndsKnotsAndDefaults) {
    TrimCurveEvaluator curve;
    curve.init(2, 4, false);  // clamped uniform: 0 0 0 1 2 2 2
    const Vector p[4] = {Vector(0, 0, 1), Vector(2, 4, 1), Vector(6, 4, 1), Vector(8, 0, 1)};
    for (int i = 0; i < 4; ++i) curve.setControlPoint(i, p[i]);
    double start, end;
    curve.parameterRange(start, end);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 2.0);
    const Vector atKnot = curve.evaluate(1.0);  // the middle of points 1 and 2
    EXPECT_FLOAT_EQ(atKnot.x, 4.0f);
    EXPECT_FLOAT_EQ(atKnot.y, 4.0f);
    const Vector nearStart = curve.evaluate(1e-13), nearEnd = curve.evaluate(2.0 - 1e-13);
    EXPECT_EQ(nearStart, p[0]);
    EXPECT_EQ(nearEnd, p[3]);
    const Vector quarter = curve.evaluate(0.5);  // (2 P0 + 5 P1 + P2) / 8 on the first span
    EXPECT_FLOAT_EQ(quarter.x, 2.0f);
    EXPECT_FLOAT_EQ(quarter.y, 3.0f);
    curve.init(1, 3, true);
    curve.parameterRange(start, end);
    EXPECT_EQ(start, 1.0);
    EXPECT_EQ(end, 3.0);
    EXPECT_TRUE(nearlyEqual(1.0, 1.0 + 0.5e-12));
    EXPECT_FALSE(nearlyEqual(1.0, 1.0 + 2e-12));
}

}  // namespace
