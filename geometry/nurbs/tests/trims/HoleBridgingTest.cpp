// Joining holes into the loop that holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/nurbs/tests/trims/LoopShapes.h"
#include "geometry/nurbs/tests/trims/TrimTestUtil.h"
#include "geometry/nurbs/trims/HoleBridging.h"
#include "geometry/nurbs/trims/LoopGeometry.h"

namespace {

using namespace QUtils;

// A clockwise square with its lower left corner at (x, y).
UVLoop square(double x, double y, double side) { return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}}; }

// Pairs of the loop's edges that cross properly: a joined loop may run along its cuts twice but
// never across itself.
int properCrossings(const UVLoop& loop) {
    int count = 0;
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            if (segmentsCrossProperly(loop[i], loop[(i + 1) % n], loop[j], loop[(j + 1) % n])) ++count;
        }
    return count;
}

// Points the loop passes more than once where its visits interleave: each visit's inside is
// the angle from the way back to the way on (the loop is clockwise, its inside on the right),
// and the visits of one point must take turns round it, or the loop crosses itself there.
int interleavedVisits(const UVLoop& loop) {
    const double turn = 2 * 3.14159265358979323846;
    const size_t n = loop.size();
    std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> wedges;  // point, (start, size)
    for (size_t i = 0; i < n; ++i) {
        const UVPoint &p = loop[(i + n - 1) % n], &v = loop[i], &q = loop[(i + 1) % n];
        const double back = std::atan2(p.y - v.y, p.x - v.x), on = std::atan2(q.y - v.y, q.x - v.x);
        wedges.push_back({{v.x, v.y}, {back, std::fmod(on - back + 2 * turn, turn)}});
    }
    std::sort(wedges.begin(), wedges.end());
    int count = 0;
    for (size_t i = 0; i < wedges.size();) {
        size_t j = i;
        while (j < wedges.size() && wedges[j].first == wedges[i].first) ++j;
        for (size_t k = i; k + 1 < j; ++k) {
            // Sorted by start: each must end before the next starts, the last before the first
            // starts again a turn later.
            const double end = wedges[k].second.first + wedges[k].second.second;
            if (end > wedges[k + 1].second.first + 1e-9) ++count;
        }
        if (j - i > 1 && wedges[j - 1].second.first + wedges[j - 1].second.second > wedges[i].second.first + turn + 1e-9) ++count;
        i = j;
    }
    return count;
}

TEST(HoleBridging, JoinsEveryHoleWithoutCrossingItself) {
    // Holes in rows and columns (every cut to the nearest point of the loop built so far runs
    // past other holes), staggered polygons, holes whose nearest boundary points lie behind
    // other holes, and two cuts to one corner: the joined loop keeps the area of the outer loop
    // less the holes, holds every hole point, no two of its edges cross, and where it passes a
    // point twice (the ends of each cut) it does not cross itself there either.
    struct Layout {
        const char* name;
        UVLoop outer;
        std::vector<UVLoop> holes;
    };
    std::vector<Layout> layouts;
    Layout grid{"grid of 10 x 10 squares", square(0, 0, 10), {}};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) grid.holes.push_back(square(i + 0.25, j + 0.25, 0.5));
    layouts.push_back(grid);
    Layout staggered{"staggered polygons", trimtest::circleLoop(40, 10, {0, 0}, 0.1), {}};
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            staggered.holes.push_back(trimtest::circleLoop(5 + (i + j + 6) % 4, 0.6, {2 * i + 0.5 * (j % 2), 2.0 * j}, i));
    layouts.push_back(staggered);
    // A column of holes right of centre whose points at the same x hide the outer corners.
    Layout column{"column beside the right side", square(0, 0, 4), {}};
    for (int j = 0; j < 7; ++j) column.holes.push_back(square(3, 0.25 + 0.5 * j, 0.25));
    column.holes.push_back(square(1, 1.5, 1));
    layouts.push_back(column);
    // A long column of holes with equal rightmost x: past the first few, the first point of each
    // (its top right corner) sees only cuts through its own hole, so the hole is joined by its
    // shortest cut instead, down to the hole below.
    Layout longColumn{"long column", square(0, 0, 1), {}};
    for (int j = 0; j < 60; ++j) longColumn.holes.push_back(square(0.5 - 0.25 / 60, (j + 0.25) / 60, 0.5 / 60));
    layouts.push_back(longColumn);
    // Two holes whose cuts both end at the corner (4, 0): the second leaves it between the
    // first cut and the side to (0, 0), so it joins the corner's second visit.
    layouts.push_back({"two cuts to one corner", square(0, 0, 4), {square(3.5, 0.5, 0.2), square(3.6, 0.05, 0.05)}});
    for (const Layout& layout : layouts) {
        std::vector<const UVLoop*> holes;
        double area = doubledSignedArea(layout.outer);
        size_t points = layout.outer.size();
        for (const UVLoop& hole : layout.holes) {
            holes.push_back(&hole);
            area -= doubledSignedArea(hole);
            points += hole.size();
        }
        const UVLoop joined = bridgeHoles(layout.outer, holes);
        // Each cut adds both its ends once more.
        EXPECT_EQ(joined.size(), points + 2 * layout.holes.size()) << layout.name;
        // The sums differ by round-off alone: 1.8e-12 measured on the largest layout.
        EXPECT_NEAR(doubledSignedArea(joined), area, 1e-11) << layout.name;
        EXPECT_EQ(properCrossings(joined), 0) << layout.name;
        EXPECT_EQ(interleavedVisits(joined), 0) << layout.name;
    }
}

TEST(HoleBridging, LeavesOutAHoleThatLiesInsideAnother) {
    // Every cut from the inner hole either crosses the outer hole's edges or runs to one of its
    // corners wholly inside it, off the area: only the outer hole is joined, and the loop's area
    // is the square's less that hole's. The inner hole's cuts reach its corners from either side
    // of the middle of the square, so the middles fall in different leaves of the tree.
    const UVLoop outer = square(0, 0, 10), around = square(2, 2, 6);
    for (const UVLoop& inside : {square(4, 4, 2), square(2.5, 6.5, 1), square(6.8, 2.2, 1)}) {
        const UVLoop joined = bridgeHoles(outer, {&around, &inside});
        ASSERT_EQ(joined.size(), outer.size() + around.size() + 2);
        EXPECT_EQ(doubledSignedArea(joined), doubledSignedArea(outer) - doubledSignedArea(around));
        for (const UVPoint& p : joined) EXPECT_FALSE(p.x > 2 && p.x < 8 && p.y > 2 && p.y < 8) << p.x << " " << p.y;
    }
}

// The length of the loop's edges.
double perimeter(const UVLoop& loop) {
    double length = 0;
    for (size_t i = 0; i < loop.size(); ++i) length += std::sqrt(squaredDistance(loop[i], loop[(i + 1) % loop.size()]));
    return length;
}

// The cuts' length, each counted once: the joined loop runs along each cut there and back.
double cutLength(const UVLoop& outer, const std::vector<UVLoop>& holes, const UVLoop& joined) {
    double length = perimeter(joined) - perimeter(outer);
    for (const UVLoop& hole : holes) length -= perimeter(hole);
    return length / 2;
}

TEST(HoleBridging, JoinsAColumnOfHolesByShortCuts) {
    // 100 holes 0.005 high, 0.01 apart, in one column of the unit square. Their top right
    // corners come first in x order but see nothing near that their own hole does not hide: from
    // them the nearest clear cuts run out to the corners of the square, half a side long, and
    // such a fan of cuts makes slivers of the triangles between them. Once the corner's nearest
    // candidates are blocked, the hole is joined by its shortest clear cut: from its bottom right
    // corner straight down to the hole below, 0.005 long.
    const int count = 100;
    const UVLoop outer = square(0, 0, 1);
    std::vector<UVLoop> holes;
    for (int j = 0; j < count; ++j) holes.push_back(square(0.5 - 0.25 / count, (j + 0.25) / count, 0.5 / count));
    std::vector<const UVLoop*> pointers;
    for (const UVLoop& hole : holes) pointers.push_back(&hole);
    const UVLoop joined = bridgeHoles(outer, pointers);
    ASSERT_EQ(joined.size(), 4 + 4 * holes.size() + 2 * holes.size());
    EXPECT_EQ(properCrossings(joined), 0);
    EXPECT_EQ(interleavedVisits(joined), 0);
    // The first few holes still take the corner's cut out to the square (each under 0.71 long);
    // the rest take 0.005 each, about 0.5 in all. A fan of 100 cuts half a side long would give
    // over 50.
    EXPECT_LT(cutLength(outer, holes, joined), 5.0);
    // Most cuts run straight down from a bottom right corner to the top right corner below.
    int straightDown = 0;
    for (size_t i = 0; i + 1 < joined.size(); ++i) {
        const UVPoint &a = joined[i], &b = joined[i + 1];
        if (a.x == b.x && a.x == 0.5 + 0.25 / count && std::abs(a.y - b.y - 0.5 / count) < 1e-12) ++straightDown;
    }
    EXPECT_GE(straightDown, count - 10);
}

TEST(HoleBridging, KeepsTheRightmostPointsCutWhereItIsClear) {
    // One hole near the left side of the square: its top left corner is nearer the corner (0, 1)
    // than any other of its points, but its top right corner comes first in x order and has a
    // clear cut there, so the hole is joined by that: from the first point with a clear cut, to
    // its nearest clear candidate.
    const UVLoop outer = square(0, 0, 1);
    const UVLoop hole = square(0.05, 0.45, 0.1);
    const UVLoop joined = bridgeHoles(outer, {&hole});
    const UVLoop expected = {{0, 0},           {0, 1},           hole[2], hole[1], hole[0],
                             hole[3],          hole[2],          {0, 1},  {1, 1},  {1, 0}};
    ASSERT_EQ(joined.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(joined[i].x, expected[i].x) << i;
        EXPECT_EQ(joined[i].y, expected[i].y) << i;
    }
}

}  // namespace
