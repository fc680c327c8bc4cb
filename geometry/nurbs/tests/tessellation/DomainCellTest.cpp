/*
 * Checks single cells of the tessellator's binary split tree: which way they split, how trim loops
 * classify them and which triangles their leaves give. The first tests fill a cell by hand and
 * call one method on it. The later ones build a small tree whose measure never reports flat and
 * read the triangles back from a sink. Throughout, x of a grid rectangle or a loop point runs
 * along v and y along u, so a split in u halves y.
 */
#include <gtest/gtest.h>

#include "geometry/nurbs/tests/tessellation/TessellationFixtures.h"
#include "geometry/nurbs/tests/trims/TrimTestUtil.h"

namespace {

using namespace tesstest;
using trimtest::TriangleSink;

// Rows (along v) deviate by bendV / 2 at their middle points, columns (along u) by bendU / 2.
ControlNet bentNet(double bendU, double bendV) {
    // The bends are added, so they stay independent: bendU is constant along a row and bendV along
    // a column, and neither changes the other direction's deviation.
    return bicubicNet([=](int r, int c) { return (r == 1 || r == 2 ? bendU : 0.0) + (c == 1 || c == 2 ? bendV : 0.0); });
}

// One outer loop made of `count` copies of the same point. It has no area, so it serves only to
// bring a cell to a given number of trim points.
CellTrimRegion regionWithPoints(size_t count) {
    CellTrimRegion region;
    region.outerLoops.emplace_back(count, UVPoint{0.5, 0.5});
    return region;
}

struct DirectionCase {
    const char* name;
    int depth;
    int maxDepth;
    double bendU, bendV;  // threshold 0.5: a bend of 1 or more is not flat
    size_t trimPoints;
    int32_t rowsY;  // grid extent in y (u); x extent is large
    int expected;
};

// The table pins the order of the rules. Even depths prefer u and odd depths v; the other
// direction is taken only if it alone is curved and the cell has fewer than 100 trim points. With
// 100, a cell at depth 3 curved only in u still splits in v.
TEST(DomainCell, ChooseSplitDirection) {
    const DirectionCase cases[] = {
        {"root splits in u although flat", 0, 10, 0, 0, 0, 1024, kSplitInU},
        {"depth 1 splits in v although flat", 1, 10, 0, 0, 0, 1024, kSplitInV},
        {"flat at depth 2 is a leaf", 2, 10, 0, 0, 0, 1024, kSplitLeaf},
        {"at maxDepth a leaf although curved", 3, 3, 4, 4, 0, 1024, kSplitLeaf},
        {"even depth, only v curved", 2, 10, 0, 2, 0, 1024, kSplitInV},
        {"even depth, error equal to the threshold is curved", 2, 10, 0, 1, 0, 1024, kSplitInV},
        {"even depth, both curved", 2, 10, 2, 2, 0, 1024, kSplitInU},
        {"odd depth, only u curved", 3, 10, 2, 0, 0, 1024, kSplitInU},
        {"odd depth, both curved", 3, 10, 2, 2, 0, 1024, kSplitInV},
        {"99 trim points allow a leaf", 2, 10, 0, 0, 99, 1024, kSplitLeaf},
        {"100 trim points keep a flat cell split", 2, 10, 0, 0, 100, 1024, kSplitInU},
        {"100 trim points keep odd depths in v", 3, 10, 2, 0, 100, 1024, kSplitInV},
        {"one grid unit in the chosen direction", 2, 10, 2, 2, 0, 1, kSplitLeaf},
    };
    HeightDeviation measure;
    for (const DirectionCase& c : cases) {
        DomainTessellator tessellator;
        tessellator.maxDepth = c.maxDepth;
        tessellator.flatnessThreshold = 0.5;
        tessellator.flatnessEvaluator = &measure;
        DomainTreeCell cell(nullptr, tessellator);
        cell.depth = c.depth;
        cell.rect = {0, 0, 1024, c.rowsY};
        cell.net = bentNet(c.bendU, c.bendV);
        if (c.trimPoints) cell.trimRegions.push_back(regionWithPoints(c.trimPoints));
        cell.chooseSplitDirection();
        EXPECT_EQ(cell.splitDirection, c.expected) << c.name;
        // The error is the larger of the two directions, so bends of 0 and 2 give exactly 1. A
        // cell at the depth limit is a leaf whatever its error, so none is expected there.
        if (c.depth != c.maxDepth) {
            EXPECT_EQ(cell.error, std::max(c.bendU, c.bendV) / 2) << c.name;
        }
    }
}

struct ClassCase {
    const char* name;
    std::vector<CellTrimRegion> regions;
    int expectedClass;
    size_t regionsLeft;
};

// A region without an outer loop, or with a hole along the whole border, leaves nothing in the
// cell and is dropped. In the replacement case the last region moves into slot 0 and is itself
// empty, so that slot must be examined again; stepping past it would leave two regions instead of
// one.
TEST(DomainCell, ClassifyTrims) {
    const UVLoop border = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const UVLoop borderWithMidpoints = {{0, 0}, {0, 0.5}, {0, 1}, {1, 1}, {1, 0}, {0.5, 0}};
    const UVLoop inside = {{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}};
    const ClassCase cases[] = {
        {"no regions", {}, kTrimClassOutside, 0},
        {"outer loop on the border", {{{border}, {}}}, kTrimClassCovered, 1},
        {"border with points along it", {{{borderWithMidpoints}, {}}}, kTrimClassCovered, 1},
        {"outer loop strictly inside", {{{inside}, {}}}, kTrimClassCrossed, 1},
        {"border outer with a hole inside", {{{border}, {inside}}}, kTrimClassCrossed, 1},
        {"border outer and a border hole", {{{border}, {border}}}, kTrimClassOutside, 0},
        {"holes without outer loop", {{{}, {inside}}}, kTrimClassOutside, 0},
        {"removed region replaced by the last", {{{}, {inside}}, {{inside}, {}}, {{}, {}}}, kTrimClassCrossed, 1},
        {"covered stops the pass", {{{border}, {}}, {{}, {}}}, kTrimClassCovered, 2},
    };
    for (const ClassCase& c : cases) {
        DomainTessellator tessellator;
        // The loops are in parameters, so the domain has to end at 1 for the border loops to lie
        // on the cell's border.
        tessellator.uEnd = tessellator.vEnd = 1.0;
        DomainTreeCell cell(nullptr, tessellator);
        cell.trimRegions = c.regions;
        cell.classifyTrims();
        EXPECT_EQ(cell.trimClass, c.expectedClass) << c.name;
        EXPECT_EQ(cell.trimRegions.size(), c.regionsLeft) << c.name;
    }
}

// The flag is only ever raised, so a caller has to clear it before testing a new loop. An empty
// loop does not raise it.
TEST(DomainCell, BorderTestLeavesTheFlagSetOnceSet) {
    bool flag = true;
    loopRunsAlongCellBorder(0, 0, 1, 1, {{0.5, 0.5}, {0.6, 0.5}, {0.6, 0.6}}, flag);
    EXPECT_TRUE(flag);
    flag = false;
    loopRunsAlongCellBorder(0, 0, 1, 1, {}, flag);
    EXPECT_FALSE(flag);
    // All three points are corners of the cell, yet the edge from (0, 1) to (1, 0) crosses it:
    // points on the border are not enough.
    loopRunsAlongCellBorder(0, 0, 1, 1, {{0, 0}, {0, 1}, {1, 0}}, flag);  // a diagonal edge
    EXPECT_FALSE(flag);
}

// A domain [0, 1]^2 refined by `splits` splits of a never-flat measure down to maxDepth.
struct RefinedTree {
    explicit RefinedTree(int maxDepth) {
        tessellator.rootNet() = bentNet(0, 0);
        tessellator.build(maxDepth, 0.0, {}, &measure, nullptr, 0);
        tessellator.setTriCallback(&sink);
    }
    // Declared before the tessellator, which is given its address, so that it is destroyed after
    // it.
    FixedError measure{1.0};
    DomainTessellator tessellator;
    TriangleSink sink;
};

double gridToParameter(int32_t g) { return g / 1048576.0; }

// Compares corners in order, so the starting corner and the winding count too. Pass no more than
// three.
void expectTriangle(const trimtest::Triangle& t, std::initializer_list<GridPoint> corners) {
    int i = 0;
    for (const GridPoint& p : corners) {
        EXPECT_EQ(t.p[i].x, gridToParameter(p.x)) << i;
        EXPECT_EQ(t.p[i].y, gridToParameter(p.y)) << i;
        ++i;
    }
}

TEST(DomainCell, SplitHalvesRootInUAndChildrenInV) {
    RefinedTree tree(2);
    DomainTreeCell& root = tree.tessellator.rootCell();
    const int32_t h = 1 << 19;
    ASSERT_FALSE(root.hasNoChildren());
    EXPECT_EQ(root.splitDirection, kSplitInU);
    EXPECT_EQ(root.children[0]->rect.y1, h);
    EXPECT_EQ(root.children[1]->rect.y0, h);
    for (DomainTreeCell* child : root.children) {
        EXPECT_EQ(child->depth, 1);
        EXPECT_EQ(child->splitDirection, kSplitInV);
        EXPECT_EQ(child->children[0]->rect.x1, h);
        // The child net covers the parameter rectangle its grid rectangle maps to.
        double vStart, vEnd, uStart, uEnd;
        // getDomain gives v before u. For the lower half in u, child 1 has vStart 0.5 and uEnd
        // 0.5, which match xmin and ymax of the mapped rectangle.
        child->children[1]->net.getDomain(vStart, vEnd, uStart, uEnd);
        const UVDomain mapped = tree.tessellator.mapCellRect(child->children[1]->rect);
        EXPECT_DOUBLE_EQ(vStart, mapped.xmin);
        EXPECT_DOUBLE_EQ(uEnd, mapped.ymax);
    }
}

TEST(DomainCell, StripsOfALeafTakeInFinerNeighbourCorners) {
    RefinedTree tree(2);
    DomainTreeCell& lowerU = *tree.tessellator.rootCell().children[0];
    DomainTreeCell& right = *lowerU.children[1];  // x 2^19 .. 2^20, y 0 .. 2^19
    const CellRect r = right.rect;
    tree.tessellator.emitStrips(right);
    ASSERT_EQ(tree.sink.triangles.size(), 2u);
    // Without finer neighbours the cell is two triangles sharing the diagonal from (x0, y1) to
    // (x1, y0).
    expectTriangle(tree.sink.triangles[0], {{r.x0, r.y1}, {r.x0, r.y0}, {r.x1, r.y0}});
    expectTriangle(tree.sink.triangles[1], {{r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}});

    // The left neighbour split once more in u puts (x0, ym) on the left side.
    DomainTreeCell& left = *lowerU.children[0];
    // The build left this cell a leaf at the depth limit, so the direction must be set before the
    // children are made from it.
    left.splitDirection = kSplitInU;
    left.ensureChildren(0);
    const int32_t ym = (r.y0 + r.y1) / 2;
    tree.sink.triangles.clear();
    tree.tessellator.emitStrips(right);
    ASSERT_EQ(tree.sink.triangles.size(), 3u);
    // With y0 = 0 and y1 = 2^19, ym is 2^18. All three triangles meet at (x1, y0), and the left
    // side is now two edges that match the neighbour's; a single edge there would leave a
    // T-vertex.
    expectTriangle(tree.sink.triangles[0], {{r.x0, ym}, {r.x0, r.y0}, {r.x1, r.y0}});
    expectTriangle(tree.sink.triangles[1], {{r.x0, r.y1}, {r.x0, ym}, {r.x1, r.y0}});
    expectTriangle(tree.sink.triangles[2], {{r.x1, r.y1}, {r.x0, r.y1}, {r.x1, r.y0}});
    EXPECT_TRUE(tree.sink.noneInverted());
}

TEST(DomainCell, EmitCellsRestoresTheTreeUnlessMadeCellsAreKept) {
    RefinedTree tree(6);
    DomainTessellator& t = tree.tessellator;
    const int built = countCells(t.rootCell());
    // The build stops after 18 splits, each adding two cells to the root: 1 + 2 * 18 = 37.
    // Emission has to refine the rest itself.
    ASSERT_EQ(built, 37);
    t.emitCells(t.rootCell());
    EXPECT_EQ(countCells(t.rootCell()), built);
    EXPECT_EQ(tree.sink.triangles.size(), 2u * 64);  // every leaf at depth 6, no finer neighbour
    EXPECT_NEAR(tree.sink.area(), 1.0, 1e-12);

    t.keepMadeCells = 1;
    t.emitCells(t.rootCell());
    // A full tree down to depth 6 has 2^7 - 1 = 127 cells. The sink is not cleared before this
    // second emission, so the triangle count and area are checked above.
    EXPECT_EQ(countCells(t.rootCell()), 127);
    t.removeMadeCells();
    EXPECT_EQ(countCells(t.rootCell()), built);
}

// Each case carries the same region, a square of area 0.5 * 0.5, so only the flag and the class
// decide the output. An untrimmed surface ignores the class, and a covered cell is emitted whole
// despite its loop.
TEST(DomainCell, LeafOutputFollowsTrimClass) {
    const UVLoop inside = {{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}};
    struct Case {
        uint8_t trimmed;
        int trimClass;
        double area;
    } cases[] = {{0, kTrimClassOutside, 1.0}, {1, kTrimClassCovered, 1.0}, {1, kTrimClassOutside, 0.0},
                 {1, kTrimClassCrossed, 0.25}};
    for (const Case& c : cases) {
        RefinedTree tree(0);
        DomainTreeCell& root = tree.tessellator.rootCell();
        // Set after the build, which was given no trims; at depth 0 the root is the only leaf, so
        // its class alone steers the output.
        tree.tessellator.trimmed = c.trimmed;
        root.trimClass = c.trimClass;
        root.trimRegions = {{{inside}, {}}};
        tree.tessellator.emitCells(root);
        EXPECT_NEAR(tree.sink.area(), c.area, 1e-12) << int(c.trimmed) << " " << c.trimClass;
    }
}

}  // namespace
