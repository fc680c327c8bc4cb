// Loop difference on the boundary graph, and the triangulation of crossed cells with holes and
// with finer neighbours.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "geometry/nurbs/tests/trims/LoopShapes.h"
#include "geometry/nurbs/tests/trims/TrimTestUtil.h"
#include "geometry/nurbs/trims/LoopDifference.h"
#include "geometry/nurbs/trims/LoopGeometry.h"

namespace {

using namespace QUtils;
using trimtest::sameLoop;
using trimtest::text;
using trimtest::TriangleSink;

const UVLoop kSquare4{{0, 0}, {0, 4}, {4, 4}, {4, 0}};

struct DifferenceRow {
    const char* name;
    UVLoop a, b;
    int32_t code;
    std::vector<UVLoop> result;  // in any order, each from any start point
};

TEST(LoopDifference, Examples) {
    const DifferenceRow rows[] = {
        {"corner overlap gives an L", kSquare4, {{2, -1}, {2, 3}, {6, 3}, {6, -1}}, kLoopsMet,
         {{{0, 0}, {0, 4}, {4, 4}, {4, 3}, {2, 3}, {2, 0}}}},
        {"B inside A", kSquare4, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}, kBInsideA, {}},
        {"B inside A touching an edge and turning back", kSquare4, {{2, 0}, {1, 1}, {3, 1}}, kBInsideA, {}},
        {"B contains A", kSquare4, {{-1, -1}, {-1, 5}, {5, 5}, {5, -1}}, kAInsideB, {}},
        {"apart", kSquare4, {{5, 0}, {5, 1}, {6, 1}, {6, 0}}, kLoopsApart, {kSquare4}},
        {"meeting at one corner", kSquare4, {{4, 4}, {4, 8}, {8, 8}, {8, 4}}, kLoopsApart, {kSquare4}},
        {"passing through a vertex of A", {{0, 0}, {0, 4}, {2, 4}, {4, 4}, {4, 0}},
         {{0.5, 5}, {3, 5}, {3, 3}, {2, 4}}, kLoopsMet,
         {{{0, 0}, {0, 4}, {2, 4}, {3, 3}, {3, 4}, {4, 4}, {4, 0}}}},
        {"a strip cuts A in two", kSquare4, {{1, -1}, {1, 5}, {2, 5}, {2, -1}}, kLoopsMet,
         {{{0, 0}, {0, 4}, {1, 4}, {1, 0}}, {{2, 0}, {2, 4}, {4, 4}, {4, 0}}}},
        {"a notch against a side", kSquare4, {{0, 1}, {0, 2}, {1, 2}, {1, 1}}, kLoopsMet,
         {{{0, 0}, {0, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 4}, {4, 4}, {4, 0}}}},
    };
    for (const DifferenceRow& row : rows) {
        UVLoopList out{{{9, 9}}};  // appended to
        EXPECT_EQ(subtractLoop(row.a, row.b, out), row.code) << row.name;
        ASSERT_EQ(out.size(), row.result.size() + 1) << row.name;
        for (const UVLoop& expected : row.result) {
            bool found = false;
            for (size_t i = 1; i < out.size(); ++i) found = found || sameLoop(out[i], expected);
            EXPECT_TRUE(found) << row.name << ": missing " << text(expected);
        }
    }
}

// The square (0,0)-(8,8) with a point at every whole unit of its sides, clockwise from (0,0):
// most of its edges lie far from a small B, which the difference passes in runs, also over the
// loop's start.
UVLoop unitPointSquare() {
    UVLoop a;
    for (int y = 0; y < 8; ++y) a.push_back({0, double(y)});
    for (int x = 0; x < 8; ++x) a.push_back({double(x), 8});
    for (int y = 8; y > 0; --y) a.push_back({8, double(y)});
    for (int x = 8; x > 0; --x) a.push_back({double(x), 0});
    return a;
}

TEST(LoopDifference, NotchesInALongLoop) {
    const UVLoop a = unitPointSquare();
    for (const double left : {0.0, 3.0, 6.0}) {
        // B crosses the bottom side between x = left + 0.5 and left + 1.5, taking the point at
        // left + 1 with it; A runs along the bottom towards smaller x.
        const double x0 = left + 0.5, x1 = left + 1.5;
        const UVLoop b{{x0, -1}, {x0, 1}, {x1, 1}, {x1, -1}};
        UVLoop expected;
        for (const UVPoint& p : a) {
            if (p.y == 0 && p.x == left + 1) continue;
            expected.push_back(p);
            if (p.y == 0 && p.x == left + 2)
                expected.insert(expected.end(), {{x1, 0}, {x1, 1}, {x0, 1}, {x0, 0}});
        }
        UVLoopList out;
        EXPECT_EQ(subtractLoop(a, b, out), kLoopsMet) << left;
        ASSERT_EQ(out.size(), 1u) << left;
        EXPECT_TRUE(sameLoop(out[0], expected)) << left << ": " << text(out[0]);
    }
}

// A small square across the middle of any one edge meets A, wherever the edge lies in the loop
// (the first, the last, the one closing it); inside or outside all edges it meets nothing.
TEST(LoopDifference, ASmallLoopMeetsTheEdgeItCrosses) {
    const UVLoop a = unitPointSquare();
    auto squareAt = [](double x, double y) {
        return UVLoop{{x - 0.1, y - 0.1}, {x - 0.1, y + 0.1}, {x + 0.1, y + 0.1}, {x + 0.1, y - 0.1}};
    };
    for (size_t i = 0; i < a.size(); ++i) {
        const UVPoint& p = a[i];
        const UVPoint& q = a[(i + 1) % a.size()];
        UVLoopList out;
        EXPECT_EQ(subtractLoop(a, squareAt((p.x + q.x) / 2, (p.y + q.y) / 2), out), kLoopsMet) << "edge " << i;
        EXPECT_EQ(out.size(), 1u) << "edge " << i;
    }
    UVLoopList out;
    EXPECT_EQ(subtractLoop(a, squareAt(4, 4), out), kBInsideA);
    EXPECT_EQ(subtractLoop(a, squareAt(9, 4), out), kLoopsApart);
}

// A small hole wholly inside or wholly outside a long loop (all its points and its edges'
// middles on one side) is a hole in it or apart from it, whether or not it comes within reach
// of the loop's edges: also where its first point's ray passes a vertex within round-off, which
// the run boxes of the loop's edges must not pass over.
TEST(LoopDifference, HolesWhollyOnOneSideAreInsideOrApart) {
    std::mt19937 rng(11);
    const UVLoop a = trimtest::toFloats(trimtest::randomStarLoop(rng, 3000, {0.0, 0.0}, 3.0, 5.0));
    const UVPoint ray = loopRayEnd({0.0, 0.0});  // the ray's direction, from the origin
    std::vector<UVPoint> points;
    std::uniform_real_distribution<double> coordinate(-6.0, 6.0), along(1e-9, 1e-7);
    for (int k = 0; k < 400; ++k) points.push_back({coordinate(rng), coordinate(rng)});
    for (size_t i = 0; i < a.size(); i += 7) {
        const double s = along(rng);
        points.push_back({a[i].x - s * ray.x, a[i].y - s * ray.y});
    }
    int inside = 0, apart = 0;
    for (const UVPoint& p : points) {
        const UVLoop hole{p, {p.x, p.y + 1e-4}, {p.x + 1e-4, p.y}};
        int held = 0;
        for (size_t i = 0; i < hole.size(); ++i) {
            const UVPoint& q = hole[(i + 1) % hole.size()];
            held += isPointInLoop(a, hole[i]) + isPointInLoop(a, {(hole[i].x + q.x) / 2, (hole[i].y + q.y) / 2});
        }
        if (held != 0 && held != 6) continue;
        UVLoopList out;
        EXPECT_EQ(subtractLoop(a, hole, out), held ? kBInsideA : kLoopsApart) << p.x << ", " << p.y;
        ++(held ? inside : apart);
    }
    EXPECT_GT(inside, 50);
    EXPECT_GT(apart, 50);
}

TEST(LoopDifference, CrossingsLostInRoundOffKeepA) {
    // Loops at 1e30, where the predicates' tolerance is no tolerance: each crossing point found
    // lies off the line it was found on, and the piece of B from it crosses A again, without end.
    // Two edges cross at most once: past one crossing a pair of edges, A is kept as it is.
    const UVLoop a{{4.9083996359027047e+29, -6.4908932799672251e+29}, {-8.249405043663963e+29, 1.1850054656977691e+30},
                   {3.7358884400102177e+29, -8.3412760769450208e+29}, {-6.9095024279083114e+29, 3.1241343815694011e+29},
                   {-8.249405043663963e+29, 1.1850054656977691e+30}, {-6.9095024279083114e+29, 3.1241343815694011e+29}};
    const UVLoop b{{-1.1247731117902229e+30, 7.4360525461080058e+29}, {7.4138480585532124e+29, -4.9254797348241143e+29},
                   {-1.257287188301238e+30, 1.0355102587569452e+30}, {-9.6228569665140157e+28, -9.174138066998481e+29},
                   {-9.6474496481985714e+29, 1.1980002888558393e+30}};
    UVLoopList out;
    EXPECT_EQ(subtractLoop(a, b, out), kLoopsApart);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), a.size());
}

TEST(LoopDifference, KeepTest) {
    EXPECT_TRUE(differenceKeepsLoop(-2e-12));
    EXPECT_FALSE(differenceKeepsLoop(-1e-12));
    EXPECT_FALSE(differenceKeepsLoop(0.0));
    EXPECT_FALSE(differenceKeepsLoop(3.0));
}

TriangleSink triangulateCell(DomainCell& cell) {
    TriangleSink sink;
    triangulateCrossedCell(cell, sink);
    return sink;
}

DomainCell cellOf(const UVLoopList& outer, const UVLoopList& inner) {
    DomainCell cell;
    cell.setTrimRegionCount(1);
    cell.trimRegions[0].outerLoops = outer;
    cell.trimRegions[0].innerLoops = inner;
    return cell;
}

TEST(CrossedCell, PiecesWithoutHolesAreCleanedInPlace) {
    DomainCell cell = cellOf({{{2, 0}, {0, 0}, {0, 0}, {0, 1}, {2, 1}}}, {});
    const TriangleSink sink = triangulateCell(cell);
    EXPECT_EQ(cell.trimRegions[0].outerLoops[0].size(), 4u);
    EXPECT_NEAR(sink.area(), 2.0, 1e-12);
    EXPECT_TRUE(sink.noneInverted());
}

TEST(CrossedCell, HolesAreSubtractedFromEveryPiece) {
    const UVLoop hole{{1, 1}, {1, 2}, {2, 2}, {2, 1}};
    const UVLoop notch{{0, 1}, {0, 2}, {1, 2}, {1, 1}};
    const UVLoop farHole{{2.5, 2.5}, {2.5, 3}, {3, 3}, {3, 2.5}};
    struct Row {
        const char* name;
        UVLoopList outer, inner;
        double area;
    };
    const Row rows[] = {
        {"a notch", {kSquare4}, {notch}, 15.0},
        // A hole wholly inside a piece is kept out of its triangles, the piece is not dropped.
        {"a hole inside", {kSquare4}, {hole}, 15.0},
        {"two holes inside", {kSquare4}, {hole, farHole}, 14.75},
        {"a hole inside, then a strip cutting the piece", {kSquare4}, {hole, {{3, -1}, {3, 5}, {3.5, 5}, {3.5, -1}}}, 13.0},
        {"two pieces, the hole in the second", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, kSquare4}, {farHole}, 16.75},
        {"the hole covers the piece", {{{1.2, 1.2}, {1.2, 1.8}, {1.8, 1.8}, {1.8, 1.2}}}, {hole}, 0.0},
        // Pieces as a split leaves them, with repeated points: the hole covers the half of the
        // cell below its diagonal.
        {"a hole along two sides, points repeated", {{{4, 4}, {4, 4}, {4, 0}, {0, 0}, {0, 4}}},
         {{{0.25, 0.25}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {4, 4}, {4, 4}, {4, 0}, {0, 0}}}, 8.0},
        // Every corner of the piece lies on the hole's boundary, but its top side does not.
        {"a hole with the piece's corners, leaving a notch", {kSquare4}, {{{0, 0}, {0, 4}, {2, 2}, {4, 4}, {4, 0}}}, 4.0},
    };
    for (const Row& row : rows) {
        DomainCell cell = cellOf(row.outer, row.inner);
        const TriangleSink sink = triangulateCell(cell);
        EXPECT_NEAR(sink.area(), row.area, 1e-9) << row.name;
        EXPECT_TRUE(sink.noneInverted()) << row.name;
        for (const trimtest::Triangle& t : sink.triangles)
            for (const UVLoop& h : row.inner)
                EXPECT_FALSE(isPointInLoop(h, t.centroid())) << row.name << ": a triangle in a hole";
    }
}

TEST(CrossedCell, AHoleListedAgainGivesTheTrianglesOfOne) {
    // A trim curve listed twice gives a hole whose copies lie point on point: the copies take
    // nothing more away, and leave no triangle of their own.
    const UVLoop hole = trimtest::circleLoop(200, 1.0, {2, 2});
    const UVLoop farHole{{3.5, 3.5}, {3.5, 3.8}, {3.8, 3.8}, {3.8, 3.5}};
    DomainCell once = cellOf({kSquare4}, {hole, farHole});
    DomainCell again = cellOf({kSquare4}, {hole, farHole, hole, farHole, hole});
    const TriangleSink expected = triangulateCell(once), sink = triangulateCell(again);
    ASSERT_EQ(sink.triangles.size(), expected.triangles.size());
    for (size_t i = 0; i < sink.triangles.size(); ++i)
        for (int corner = 0; corner < 3; ++corner) {
            EXPECT_EQ(sink.triangles[i].p[corner].x, expected.triangles[i].p[corner].x) << "triangle " << i;
            EXPECT_EQ(sink.triangles[i].p[corner].y, expected.triangles[i].p[corner].y) << "triangle " << i;
        }
    EXPECT_NEAR(sink.area(), 16.0 - 0.09 + doubledSignedArea(hole) / 2, 1e-14);
}

TEST(CrossedCell, SidePointsSplitTheEdgesThroughThem) {
    // Corners of finer neighbours on the left side and the bottom; (0, 1.5) lies where a notch
    // cuts the left side away, (5, 5) off the cell.
    const UVLoop sidePoints{{0, 0.5}, {0, 3}, {2, 0}, {0, 1.5}, {5, 5}};
    const UVLoop notch{{0, 1}, {0, 2}, {1, 2}, {1, 1}};
    struct Row {
        const char* name;
        UVLoopList inner;
        double area;
        UVLoop vertices;  // side points the triangles must have as corners
    };
    const Row rows[] = {
        {"without a hole", {}, 16.0, {{0, 0.5}, {0, 1.5}, {0, 3}, {2, 0}}},
        {"with a notch", {notch}, 15.0, {{0, 0.5}, {0, 3}, {2, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DomainCell cell = cellOf({kSquare4}, row.inner);
        TriangleSink sink;
        triangulateCrossedCell(cell, sink, sidePoints);
        EXPECT_NEAR(sink.area(), row.area, 1e-12);
        EXPECT_TRUE(sink.noneInverted());
        EXPECT_EQ(text(cell.trimRegions[0].outerLoops[0]), text(kSquare4));  // the cell keeps its own loop
        for (const UVPoint& p : row.vertices) {
            bool corner = false;
            for (const trimtest::Triangle& t : sink.triangles)
                for (int i = 0; i < 3; ++i) corner = corner || pointsCoincide(t.p[i], p);
            EXPECT_TRUE(corner) << text({p});
        }
        for (const trimtest::Triangle& t : sink.triangles)
            for (int i = 0; i < 3; ++i)
                for (const UVPoint& p : sidePoints)
                    EXPECT_FALSE(isStrictlyInsideSegment(t.p[i], t.p[(i + 1) % 3], p)) << text({p}) << " inside an edge";
    }
}

// How many triangles hold each point of a fine grid, offset so that no point lies on an edge,
// against 1 inside the square less the holes and 0 elsewhere: the points counted wrongly.
int miscoveredPoints(const TriangleSink& sink, const UVLoop& square, const UVLoopList& holes) {
    int wrong = 0;
    for (double x = -0.49372; x < 4.5; x += 0.049731)
        for (double y = -0.48893; y < 4.5; y += 0.053291) {
            const UVPoint p{x, y};
            bool inRegion = isPointInLoop(square, p);
            for (const UVLoop& hole : holes) inRegion = inRegion && !isPointInLoop(hole, p);
            int holding = 0;
            for (const trimtest::Triangle& t : sink.triangles) holding += isPointInTriangle(t.p[0], t.p[1], t.p[2], p);
            wrong += holding != (inRegion ? 1 : 0);
        }
    return wrong;
}

TEST(CrossedCell, LoopsTouchingThemselvesAreCoveredOnce) {
    // A hole piece whose vertex lies on the cell's left side: the difference touches itself
    // there, or (for a hole within the cell) the bridged loop does.
    const UVLoop tipOnSide{{3.6, 2.6}, {0, 2}, {3, 4}, {4, 4}, {4, 3}};  // through the top-right corner
    const UVLoop diamondOnSide{{0, 2}, {1, 3}, {2, 2}, {1, 1}};
    const UVLoop onTwoSides{{0, 2}, {2, 3}, {2, 0}};
    const UVLoop leftSidePoints{{0, 1}, {0, 3}};
    // A hole edge that ends at the corner (4, 4) after running down the left side, as a split
    // along that side leaves it: out to (0, 0) and straight back up.
    const UVLoop edgeToCorner{{4, 4}, {4, 4}, {2, 2.5}, {0, 1}, {0, 0.5}, {0, 0}, {0, 0}, {0, 4}};
    const UVLoop onTwoCorners{{0, 0}, {1, 3}, {4, 4}};
    const UVLoop atOneCorner{{4, 4}, {3, 2}, {2, 3}};
    struct Row {
        const char* name;
        UVLoopList inner;
        UVLoop sidePoints;
        double area;
    };
    const Row rows[] = {
        {"a hole through the top touching the left side", {tipOnSide}, {}, 12.4},
        {"the same, with points on the left side", {tipOnSide}, leftSidePoints, 12.4},
        {"a hole inside touching the left side", {diamondOnSide}, {}, 14.0},
        {"the same, with points on the left side", {diamondOnSide}, leftSidePoints, 14.0},
        {"a hole touching two sides", {onTwoSides}, {}, 13.0},
        {"a hole edge ending at a corner", {edgeToCorner}, {}, 10.0},
        {"the same, with points on the left side", {edgeToCorner}, leftSidePoints, 10.0},
        {"a hole touching the cell at two corners", {onTwoCorners}, {}, 12.0},
        {"a hole touching the cell at one corner", {atOneCorner}, {}, 14.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DomainCell cell = cellOf({kSquare4}, row.inner);
        TriangleSink sink;
        triangulateCrossedCell(cell, sink, row.sidePoints);
        EXPECT_NEAR(sink.area(), row.area, 1e-12);
        EXPECT_TRUE(sink.noneInverted());
        EXPECT_EQ(miscoveredPoints(sink, kSquare4, row.inner), 0);
    }
}

TEST(CrossedCellThreads, CellsTriangulatedOnManyThreadsAtOnceGetTheTrianglesOfOneThread) {
    // Each thread starts cold with cells of growing loops, then smaller ones, so that its clipping
    // storage grows while the others run, and is reused for loops smaller than the largest.
    std::vector<DomainCell> cells;
    for (int points : {12, 40, 300, 9, 1200, 25, 80})
        cells.push_back(cellOf({trimtest::circleLoop(points, 0.45)},
                               {trimtest::circleLoop(points / 3 + 3, 0.1, {0.3, 0.5}, 0.1)}));
    std::vector<std::vector<trimtest::Triangle>> expected;
    for (DomainCell cell : cells) expected.push_back(triangulateCell(cell).triangles);

    constexpr int kThreads = 4;
    std::atomic<int> waiting{kThreads};
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (--waiting; waiting > 0;) std::this_thread::yield();
            for (size_t round = 0; round < 3 * cells.size(); ++round) {
                const size_t k = (round + static_cast<size_t>(t)) % cells.size();
                DomainCell cell = cells[k];
                const std::vector<trimtest::Triangle> got = triangulateCell(cell).triangles;
                bool same = got.size() == expected[k].size();
                for (size_t i = 0; same && i < got.size(); ++i)
                    for (int c = 0; c < 3; ++c)
                        same = same && got[i].p[c].x == expected[k][i].p[c].x && got[i].p[c].y == expected[k][i].p[c].y;
                mismatches[t] += !same;
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
