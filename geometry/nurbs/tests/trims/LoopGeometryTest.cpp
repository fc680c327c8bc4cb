// Plane predicates at, inside and outside the tolerance, the point-in-loop test, the removal
// of repeated points, the insertion of points on edges and the lobes of loops that touch themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/nurbs/tests/trims/TrimTestUtil.h"

namespace {

using namespace QUtils;
using trimtest::text;

constexpr double kHalfEps = 0.5e-12;
constexpr double kEps = 1e-12;

TEST(TrimPredicates, OrientationAndSegmentTests) {
    const UVPoint a{0, 0}, b{1, 0};
    struct Row {
        const char* name;
        UVPoint c;
        int orientation;
        bool strictlyInside;
    };
    const Row rows[] = {
        {"left", {0.5, 1}, 1, false},
        {"right", {0.5, -1}, -1, false},
        {"within tolerance above", {0.5, kHalfEps}, 0, true},
        {"within tolerance below", {0.5, -kHalfEps}, 0, true},
        {"at the tolerance counts as off", {0.5, kEps}, 1, false},
        {"at the tolerance below", {0.5, -kEps}, -1, false},
        {"on an end", {0, 0}, 0, false},
        {"next to an end within tolerance", {1 - 1e-13, 0}, 0, false},
        {"on the line beyond the end", {2, 0}, 0, false},
        {"near an end but inside", {1e-7, 0}, 0, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(orientationSign(a, b, row.c), row.orientation) << row.name;
        EXPECT_EQ(isStrictlyInsideSegment(a, b, row.c), row.strictlyInside) << row.name;
    }
}

TEST(TrimPredicates, CrossingCoincidenceAndSharedVertices) {
    struct Row {
        const char* name;
        UVPoint a, b, c, d;
        bool crosses;
    };
    const Row rows[] = {
        {"an X", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {"a T touches", {0, 0}, {2, 0}, {1, 0}, {1, 1}, false},
        {"a T ending within tolerance", {0, 0}, {2, 0}, {1, kHalfEps}, {1, 1}, false},
        {"a T ending at the tolerance below", {0, 0}, {2, 0}, {1, -kEps}, {1, 1}, true},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false},
        {"apart", {0, 0}, {1, 0}, {2, 1}, {2, 2}, false},
    };
    for (const Row& row : rows) EXPECT_EQ(segmentsCrossProperly(row.a, row.b, row.c, row.d), row.crosses) << row.name;

    EXPECT_TRUE(pointsCoincide({1, 1}, {1 + kHalfEps, 1 - kHalfEps}));
    EXPECT_FALSE(pointsCoincide({1, 1}, {1 + kEps, 1}));
    EXPECT_FALSE(pointsCoincide({1, 1}, {1, 1 - 2 * kEps}));

    UVPoint out{7, 7};
    EXPECT_TRUE(intersectLines({0, 0}, {2, 2}, {0, 2}, {2, 0}, out));
    EXPECT_DOUBLE_EQ(out.x, 1.0);
    EXPECT_DOUBLE_EQ(out.y, 1.0);
    out = {7, 7};
    EXPECT_FALSE(intersectLines({0, 0}, {1, 0}, {0, 1}, {1, 1}, out));
    EXPECT_EQ(out.x, 7.0);  // untouched
    EXPECT_EQ(out.y, 7.0);

    // B's corner at the apex opens towards (1, 1); A passing from one side to the other crosses.
    const UVPoint apex{0, 0}, bp{0, 1}, bn{1, 0};
    EXPECT_TRUE(crossesAtSharedVertex(apex, bp, bn, {-1, -1}, {1, 1}));
    EXPECT_TRUE(crossesAtSharedVertex(apex, bp, bn, {2, 1}, {-1, 0.5}));
    EXPECT_FALSE(crossesAtSharedVertex(apex, bp, bn, {-1, -1}, {-1, 1}));
    EXPECT_FALSE(crossesAtSharedVertex(apex, bp, bn, {1, 2}, {2, 1}));

    EXPECT_TRUE(isPointInTriangle({0, 0}, {2, 0}, {0, 2}, {0.5, 0.5}));
    EXPECT_FALSE(isPointInTriangle({0, 0}, {2, 0}, {0, 2}, {1, 1}));  // on the edge line
    EXPECT_FALSE(isPointInTriangle({0, 0}, {2, 0}, {0, 2}, {0, 0}));
    EXPECT_TRUE(isPointInTriangle({0, 0}, {0, 2}, {2, 0}, {0.5, 0.5}));  // either orientation
}

TEST(TrimPredicates, PointInLoopCountsTheBoundary) {
    // A clockwise U, so the ray test meets a concave outline.
    const UVLoop u{{0, 0}, {0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 0}};
    struct Row {
        const char* name;
        UVPoint p;
        bool inside;
    };
    const Row rows[] = {
        {"a vertex", {1, 1}, true},
        {"a vertex within tolerance", {3 + kHalfEps, 0}, true},
        {"mid-edge", {1.5, 1}, true},
        {"mid-edge of the closing edge", {1.5, 0}, true},
        {"inside an arm", {0.5, 2}, true},
        {"inside the base", {2.5, 0.5}, true},
        {"in the notch", {1.5, 2}, false},
        {"outside", {4, 1}, false},
        {"just below the base", {1.5, -1e-9}, false},
    };
    for (const Row& row : rows) EXPECT_EQ(isPointInLoop(u, row.p), row.inside) << row.name;
    EXPECT_FALSE(isPointInLoop(UVLoop(), {0, 0}));
    EXPECT_DOUBLE_EQ(doubledSignedArea(u), -14.0);
    EXPECT_EQ(doubledSignedArea(UVLoop()), 0.0);
}

TEST(TrimPredicates, RemoveRepeatedPointsKeepsTheFirstOfARun) {
    // The third point is within tolerance of the second but not of the first, so it stays.
    UVLoop loop{{0, 0}, {0.6e-12, 0}, {1.2e-12, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 0}};
    removeRepeatedPoints(loop);
    EXPECT_EQ(text(loop), text({{0, 0}, {1.2e-12, 0}, {1, 0}, {1, 1}, {0, 0}}));
    UVLoop empty;
    removeRepeatedPoints(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(TrimPredicates, SpursAreDropped) {
    struct Row {
        const char* name;
        UVLoop loop, kept;
    } rows[] = {
        {"a spur down a side, its tip repeated", {{4, 4}, {2, 2}, {0, 1}, {0, 0.5}, {0, 0}, {0, 0}, {0, 4}},
         {{4, 4}, {2, 2}, {0, 1}, {0, 4}}},
        {"a spur that turns back short of where it left", {{0, 0}, {0, 3}, {0, 1}, {2, 1}}, {{0, 0}, {0, 1}, {2, 1}}},
        {"a spur over the loop's start", {{0, 0.5}, {0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 1}, {0, 0.8}},
         {{0, 4}, {4, 4}, {4, 0}, {0, 1}}},
        {"a spur out of a spur", {{0, 0}, {0, 2}, {1, 2}, {0, 2}, {0, 3}, {0, 2}, {2, 1}}, {{0, 0}, {0, 2}, {2, 1}}},
        {"straight on through a point", {{0, 0}, {0, 1}, {0, 2}, {2, 2}}, {{0, 0}, {0, 1}, {0, 2}, {2, 2}}},
        {"nothing but a spur", {{0, 0}, {0, 1}, {0, 2}, {0, 1}}, {}},
    };
    for (Row& row : rows) {
        removeSpurs(row.loop);
        EXPECT_EQ(text(row.loop), text(row.kept)) << row.name;
    }
}

TEST(TrimPredicates, PointsOnAxisEdgesGoInOrderAlongThem) {
    const UVLoop square{{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    // Two on the first edge and two on the closing one, each given against its edge's direction;
    // a vertex, a point inside, one past an edge's end and one beside an edge stay out.
    const UVLoop points{{0, 3}, {1, 0}, {4, 4}, {2, 2}, {0, 1}, {3, 0}, {0, 4.5}, {1e-9, 2}};
    EXPECT_EQ(text(withPointsOnAxisEdges(square, points)),
              text({{0, 0}, {0, 1}, {0, 3}, {0, 4}, {4, 4}, {4, 0}, {3, 0}, {1, 0}}));
    EXPECT_EQ(text(withPointsOnAxisEdges(square, {})), text(square));
    // At a scale where every turn is within the tolerance, only edges along x or y take points.
    const UVLoop small{{0, 0}, {0, 4e-7}, {4e-7, 0}};
    EXPECT_EQ(text(withPointsOnAxisEdges(small, {{1e-7, 1e-7}, {0, 1e-7}})), text({{0, 0}, {0, 1e-7}, {0, 4e-7}, {4e-7, 0}}));
    EXPECT_TRUE(withPointsOnAxisEdges(UVLoop(), points).empty());
}

TEST(TrimPredicates, LoopsTouchingThemselvesSplitIntoLobes) {
    struct Row {
        const char* name;
        UVLoop loop;
        std::vector<UVLoop> lobes;  // in the order given out
    };
    const Row rows[] = {
        {"two squares meeting at a corner", {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 0}},
         {{{1, 1}, {1, 0}, {0, 0}, {0, 1}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}},
        {"a notch up to the opposite edge", {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {1.5, 0}, {1, 2}, {0.5, 0}},
         {{{1, 2}, {0.5, 0}, {0, 0}, {0, 2}}, {{1, 2}, {2, 2}, {2, 0}, {1.5, 0}}}},
        {"out and back along an edge", {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {1, 1}, {1, 0}}, {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}}},
        // Run counter-clockwise, the hole stays joined at its bridge.
        {"a bridged hole", {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {2, 1}, {4, 0}},
         {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {2, 1}, {4, 0}}}},
        {"nothing enclosed", {{0, 0}, {1, 1}, {0, 0}}, {}},
    };
    for (const Row& row : rows) {
        UVLoopList lobes;
        splitAtTouchingPoints(row.loop, lobes);
        ASSERT_EQ(lobes.size(), row.lobes.size()) << row.name;
        for (size_t i = 0; i < lobes.size(); ++i) EXPECT_EQ(text(lobes[i]), text(row.lobes[i])) << row.name;
    }
}

// Whether the splitting gives the loop back, point for point, as its one lobe.
bool splitGivesLoopBack(const UVLoop& loop) {
    UVLoopList lobes;
    splitAtTouchingPoints(loop, lobes);
    if (lobes.size() != 1 || lobes[0].size() != loop.size()) return false;
    for (size_t i = 0; i < loop.size(); ++i)
        if (lobes[0][i].x != loop[i].x || lobes[0][i].y != loop[i].y) return false;
    return true;
}

// A loop told its own one lobe pair by pair is the one lobe the splitting gives.
TEST(TrimPredicates, ALoopTouchingItselfNowhereIsItsOwnLobe) {
    struct Row {
        const char* name;
        UVLoop loop;
        bool ownLobe;
    };
    UVLoop tooMany;
    for (size_t i = 0; i <= kFewLobePoints; ++i) {
        const double angle = -2.0 * M_PI * double(i) / double(kFewLobePoints + 1);
        tooMany.push_back({std::cos(angle), std::sin(angle)});
    }
    const Row rows[] = {
        {"a square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"a point on the opposite edge", {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {1.5, 0}, {1, 2}, {0.5, 0}}, false},
        // The tolerance is on the cross product, the edge's length (2) times the distance.
        {"a point within tolerance of an edge", {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {1.5, 0}, {1, 2 - kHalfEps / 2}, {0.5, 0}}, false},
        {"a point just beyond the tolerance", {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {1.5, 0}, {1, 2 - kEps}, {0.5, 0}}, true},
        {"corners meeting", {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 0}}, false},
        {"neighbours within tolerance", {{0, 0}, {0, 1}, {1, 1}, {1, 1 + kHalfEps}, {1, 0}}, false},
        {"the last on the first", {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {kHalfEps, 0}}, false},
        {"no area", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"two points", {{0, 0}, {1, 1}}, false},
        {"more points than are looked at pair by pair", tooMany, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isOwnOnlyLobe(row.loop), row.ownLobe) << row.name;
        if (row.ownLobe) {
            EXPECT_TRUE(splitGivesLoopBack(row.loop)) << row.name;
        }
    }
    // Loops of random points on a coarse lattice (repeats, points on edges) and on circles, at
    // three scales: wherever the pairs say so, the splitting agrees.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int ownLobes = 0;
    for (int t = 0; t < 20000; ++t) {
        const size_t n = 3 + rng() % (kFewLobePoints - 2);
        const double scale = t % 3 == 0 ? 1e-6 : t % 3 == 1 ? 1.0 : 100.0;
        const bool lattice = t % 2 == 0;
        UVLoop loop;
        for (size_t i = 0; i < n; ++i) {
            const double angle = -2.0 * M_PI * double(i) / double(n), radius = 0.2 + 0.3 * unit(rng);
            const UVPoint p = lattice ? UVPoint{std::floor(unit(rng) * 4) / 4, std::floor(unit(rng) * 4) / 4}
                                      : UVPoint{0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle)};
            loop.push_back({p.x * scale, p.y * scale});
        }
        if (!isOwnOnlyLobe(loop)) continue;
        ++ownLobes;
        ASSERT_TRUE(splitGivesLoopBack(loop)) << text(loop);
    }
    EXPECT_GT(ownLobes, 5000);
}

}  // namespace
