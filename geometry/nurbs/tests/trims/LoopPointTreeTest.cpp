// The point tree's searches against a scan of every point: boxes and thin triangles from the
// start at a point's leaf, with half the points removed, for trees split by place and trees of a
// star split in loop order, whose halves overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "geometry/nurbs/tests/trims/LoopShapes.h"
#include "geometry/nurbs/trims/EarGeometry.h"
#include "geometry/nurbs/trims/LoopPointTree.h"

namespace {

using namespace QUtils;

struct Found {
    std::vector<int> left, removed;
};

// The points the walk passes to its test, in the ear's box and inside the clockwise ear a, b, c
// by round-off, sorted; the walk looks only into nodes the ear's sides may reach, by box or slab.
Found searchEar(const LoopPointTree& tree, const UVLoop& loop, int a, int b, int c) {
    const ear::TriangleRegion ear(loop[a], loop[b], loop[c], 0.0);
    Found found;
    tree.search(
        ear::earBox(loop[a], loop[b], loop[c], 0.0), b,
        [&](const PointBounds& node, bool) { return !ear.beyondDiagonal(node, 0.0) && ear.withinSides(node); },
        [&](int i, const UVPoint& p, bool removed) {
            if (ear::isInsideByRoundOff(loop[a], loop[b], loop[c], p)) (removed ? found.removed : found.left).push_back(i);
            return false;
        });
    std::sort(found.left.begin(), found.left.end());
    std::sort(found.removed.begin(), found.removed.end());
    return found;
}

Found scanEar(const UVLoop& loop, const std::vector<char>& removed, int a, int b, int c) {
    const UVBox box = ear::earBox(loop[a], loop[b], loop[c], 0.0);
    Found found;
    for (int i = 0; i < static_cast<int>(loop.size()); ++i)
        if (box.holds(loop[i]) && ear::isInsideByRoundOff(loop[a], loop[b], loop[c], loop[i]))
            (removed[i] ? found.removed : found.left).push_back(i);
    return found;
}

TEST(LoopPointTree, EarSearchesFindEveryPointInsideWithHalfThePointsRemoved) {
    // A star of 30,000 points has edges long and slanted enough for slices in loop order; one of
    // 3,000 points is split by place, with slabs; one of 60 is a single leaf. The ears, each
    // turned clockwise, are long thin triangles from points spread along the loop to points a
    // few steps either side, and wider ones further along.
    std::mt19937 rng(7);
    const struct {
        const char* name;
        UVLoop loop;
        bool inLoopOrder;
    } cases[] = {{"star", trimtest::randomStarLoop(rng, 30000, {0.5, 0.5}, 0.05, 0.45), true},
                 {"star of 3,000", trimtest::randomStarLoop(rng, 3000, {0.5, 0.5}, 0.05, 0.45), false},
                 {"star of 60", trimtest::randomStarLoop(rng, 60, {0.5, 0.5}, 0.05, 0.45), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.loop.size());
        std::vector<int> indices(n);
        std::iota(indices.begin(), indices.end(), 0);
        LoopPointTree tree(c.loop, indices);
        EXPECT_EQ(tree.splitsInLoopOrder(), c.inLoopOrder);
        std::vector<char> removed(n, 0);
        for (int i = 0; i < n; ++i)
            if (rng() % 2) {
                removed[i] = 1;
                tree.remove(i);
            }
        int inside = 0;
        for (int b = 0; b < n; b += std::max(1, n / 300))
            for (int reach : {1, 3, 40}) {
                int a = (b + n - reach) % n, cc = (b + reach) % n;
                const int turn = ear::roundOffSign(c.loop[a], c.loop[b], c.loop[cc]);
                if (turn == 0) continue;
                if (turn > 0) std::swap(a, cc);
                const Found walk = searchEar(tree, c.loop, a, b, cc), scan = scanEar(c.loop, removed, a, b, cc);
                ASSERT_EQ(walk.left, scan.left) << "ear at " << b << ", " << reach;
                ASSERT_EQ(walk.removed, scan.removed) << "ear at " << b << ", " << reach;
                inside += static_cast<int>(scan.left.size() + scan.removed.size());
            }
        // The wider ears hold points, so the walks are tested on more than empty ears.
        EXPECT_GT(inside, 100);
    }
}

}  // namespace
