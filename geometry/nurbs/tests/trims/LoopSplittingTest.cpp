// Splitting loops at iso-lines, region splits, the clip to the domain and the halving of cell
// rectangles.
#include <gtest/gtest.h>

#include "geometry/nurbs/tests/trims/TrimTestUtil.h"
#include "geometry/nurbs/trims/DomainCell.h"

namespace {

using namespace QUtils;
using trimtest::text;

// Turns each loop into its text, keeping the list's order, so a comparison of two results also
// checks the order of the pieces and a failure prints their points.
std::vector<std::string> texts(const UVLoopList& loops) {
    std::vector<std::string> out;
    for (const UVLoop& loop : loops) out.push_back(text(loop));
    return out;
}

// One split and its expected outcome: axis 'x' cuts at x = value, any other letter at y = value.
// Either list may be empty, for a loop that lies wholly on one side.
struct SplitRow {
    const char* name;
    char axis;
    double value;
    UVLoop loop;
    std::vector<UVLoop> lower, upper;
};

// A piece is closed along the cut, from where the loop leaves its side to where it comes back. The
// square cut at y = 1 is crossed at (0, 1) and (2, 1); below, that gives (2, 0), (0, 0), (0, 1),
// (2, 1), with the loop's first point (0, 0) held twice. Started at (2, 2), the same square has
// its repeat in the upper piece instead.
TEST(LoopSplitting, PiecesOnEitherSide) {
    const UVLoop square{{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    const UVLoop u{{0, 0}, {0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 0}};
    // Half of 1e-12, so that a vertex at 1 + h still counts as on the line y = 1, while one at 1 +
    // 1e-12 is above it and makes two crossings. If all vertices are within h of the line, the
    // first one decides the side for the whole loop.
    const double h = 0.5e-12;
    const SplitRow rows[] = {
        {"square across y", 'y', 1, square,
         {{{2, 0}, {0, 0}, {0, 0}, {0, 1}, {2, 1}}},
         {{{0, 2}, {2, 2}, {2, 1}, {0, 1}}}},
        {"square started at (2,2): the repeat moves up", 'y', 1, {{2, 2}, {2, 0}, {0, 0}, {0, 2}},
         {{{2, 0}, {0, 0}, {0, 1}, {2, 1}}},
         {{{0, 2}, {2, 2}, {2, 2}, {2, 1}, {0, 1}}}},
        {"square across x", 'x', 1, square,
         {{{0, 0}, {0, 0}, {0, 2}, {1, 2}, {1, 0}}},
         {{{2, 2}, {2, 0}, {1, 0}, {1, 2}}}},
        {"wholly above", 'y', -1, square, {}, {square}},
        {"wholly below", 'y', 3, square, {square}, {}},
        {"U: two arms above, one piece below", 'y', 2, u,
         {{{3, 0}, {0, 0}, {0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 2}, {3, 2}}},
         {{{0, 3}, {1, 3}, {1, 2}, {0, 2}}, {{2, 3}, {3, 3}, {3, 2}, {2, 2}}}},
        {"vertex on the line, staying below", 'y', 1, {{0, 0}, {1, 1 + h}, {2, 0}}, {{{0, 0}, {1, 1 + h}, {2, 0}}}, {}},
        {"vertex 1e-12 off the line crosses", 'y', 1, {{0, 0}, {1, 1 + 1e-12}, {2, 0}},
         {{{2, 0}, {0, 0}, {0, 0}, {1 - 1e-12, 1}, {1 + 1e-12, 1}}},
         {{{1, 1 + 1e-12}, {1 + 1e-12, 1}, {1 - 1e-12, 1}}}},
        {"along the line, then leaving it", 'y', 1, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 0}},
         {{{2, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 1}, {2, 1}}},
         {{{1, 2}, {2, 2}, {2, 1}, {1, 1}}}},
        {"all on the line, first above", 'y', 1, {{0, 1 + h}, {1, 1 - h}, {2, 1}}, {}, {{{0, 1 + h}, {1, 1 - h}, {2, 1}}}},
        {"all on the line, first below", 'y', 1, {{0, 1 - h}, {1, 1 + h}, {2, 1}}, {{{0, 1 - h}, {1, 1 + h}, {2, 1}}}, {}},
        {"empty", 'y', 1, {}, {}, {}},
    };
    for (const SplitRow& row : rows) {
        // The split gets a copy, so row.loop stays as the reference for the check below that the
        // source comes out unchanged.
        UVLoop loop = row.loop;
        UVLoopList lower, upper;
        if (row.axis == 'x') splitLoopAtX(row.value, loop, lower, upper);
        else splitLoopAtY(row.value, loop, lower, upper);
        EXPECT_EQ(texts(lower), texts(row.lower)) << row.name;
        EXPECT_EQ(texts(upper), texts(row.upper)) << row.name;
        EXPECT_EQ(text(loop), text(row.loop)) << row.name << ": the source is restored";
        // Clockwise (slivers of 1e-12 aside).
        for (const UVLoop& piece : lower) EXPECT_LT(doubledSignedArea(piece), 1e-9) << row.name;
        // The bound has to lie a little above zero: the row with all points on the line and the
        // first above comes out whole on this side, and its doubled area is 3h = +1.5e-12,
        // slightly counterclockwise.
        for (const UVLoop& piece : upper) EXPECT_LT(doubledSignedArea(piece), 1e-9) << row.name;
    }
}

// Region i of the source goes to region i of both outputs, so an index means the same region on
// either side of the cut, even where one side gets no loops for it.
TEST(LoopSplitting, OutputsAreAppendedToAndRegionCountsKept) {
    CellTrimRegionList source(2), lower, upper;
    source[0].outerLoops.push_back({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    source[0].innerLoops.push_back({{0.5, 0.2}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.2}});
    source[1].outerLoops.push_back({{0, 0}, {0, 0.5}, {1, 0.5}, {1, 0}});  // below only
    upper.resize(1);
    // A one-point loop stands for earlier content. The upper half of the source's outer loop must
    // come after it, which makes two, and the list must grow from one region to two.
    upper[0].outerLoops.push_back({{9, 9}});
    splitRegionsAtY(1, source, lower, upper);
    ASSERT_EQ(lower.size(), 2u);
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_EQ(upper[0].outerLoops.size(), 2u);  // kept what it held, then appended
    EXPECT_EQ(upper[0].innerLoops.size(), 1u);
    EXPECT_EQ(lower[0].outerLoops.size(), 1u);
    EXPECT_EQ(lower[0].innerLoops.size(), 1u);
    EXPECT_EQ(lower[1].outerLoops.size(), 1u);
    EXPECT_TRUE(upper[1].outerLoops.empty());
    EXPECT_TRUE(upper[1].innerLoops.empty());

    // The first square straddles x = 1 and gives a piece to each side. The second reaches x = 1
    // with its right side but does not cross it, so it stays whole below: two loops below, one
    // above.
    UVLoopList loops{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}, {{0, 3}, {0, 4}, {1, 4}, {1, 3}}}, below, above;
    splitLoopsAtX(1, loops, below, above);
    EXPECT_EQ(below.size(), 2u);
    EXPECT_EQ(above.size(), 1u);
}

TEST(LoopSplitting, RegionPiecesWithoutAreaAreLeftOut) {
    // A hole piece closed along a cell side where the hole runs along that side itself: the
    // closure goes up the side and back. Cut above the hole, that part encloses nothing; kept,
    // it would read as a hole along the border of the cell above and take the cell away.
    CellTrimRegionList source(1), lower, upper;
    // The hole runs up x = 1 from (1, 2) to (1, 3) and back. At y = 2.5 the part above is just (1,
    // 3) with both crossings at (1, 2.5), of area zero, while the part below keeps the triangle
    // (1, 0), (0, 1), (1, 2) and so stays a hole.
    source[0].outerLoops.push_back({{0, 0}, {0, 4}, {1, 4}, {1, 0}});
    source[0].innerLoops.push_back({{1, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 2}});
    splitRegionsAtY(2.5, source, lower, upper);
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(upper[0].outerLoops.size(), 1u);
    // The message is evaluated only if the check fails, so at(0) is not reached on an empty list.
    EXPECT_TRUE(upper[0].innerLoops.empty()) << text(upper[0].innerLoops.at(0));
    EXPECT_EQ(lower[0].innerLoops.size(), 1u);
}

// A loop wholly outside leaves nothing, one wholly inside passes through point for point, and one
// that strays outside is cut back to the domain's edge.
TEST(LoopSplitting, ClipToDomain) {
    const UVDomain domain{0, 0, 1, 1};
    UVLoopList out;
    clipLoopToDomain(domain, {{2, 2}, {2, 3}, {3, 3}, {3, 2}}, out);
    EXPECT_TRUE(out.empty());
    const UVLoop inside{{0.2, 0.2}, {0.2, 0.8}, {0.8, 0.8}, {0.8, 0.2}};
    clipLoopToDomain(domain, inside, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(text(out[0]), text(inside));

    // A detour 1.0 outside the edge v = 0 comes back onto that edge.
    out.clear();
    DomainCell cell;
    cell.setTrimRegionCount(1);
    cell.addOuterTrimLoop(0, {{0, 0}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}}, domain);
    cell.addInnerTrimLoop(0, inside, domain);
    ASSERT_EQ(cell.trimRegions[0].outerLoops.size(), 1u);
    const UVLoop& clipped = cell.trimRegions[0].outerLoops[0];
    // With its detour the loop is a 2 by 1 rectangle of doubled area -4; -2 is the unit square
    // alone, still clockwise.
    EXPECT_DOUBLE_EQ(doubledSignedArea(clipped), -2.0);
    // There is no tolerance here: a clipped point that lies outside by a rounding step fails.
    for (const UVPoint& p : clipped) EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << text(clipped);
    EXPECT_EQ(cell.trimRegions[0].innerLoops.size(), 1u);
}

TEST(LoopSplitting, CellRectangleHalves) {
    CellRect lower, upper;
    splitCellRectX({0, 0, 1048576, 1048576}, lower, upper);
    EXPECT_EQ(std::vector<int>({lower.x0, lower.y0, lower.x1, lower.y1}), std::vector<int>({0, 0, 524288, 1048576}));
    EXPECT_EQ(std::vector<int>({upper.x0, upper.y0, upper.x1, upper.y1}),
              std::vector<int>({524288, 0, 1048576, 1048576}));
    // The middle is a whole number, rounded down: (6 + 7) / 2 gives 6. A side of length 1
    // therefore yields an empty lower half and an upper half equal to the input, so halving it
    // again makes no progress.
    splitCellRectY({4, 6, 8, 7}, lower, upper);
    EXPECT_EQ(std::vector<int>({lower.x0, lower.y0, lower.x1, lower.y1}), std::vector<int>({4, 6, 8, 6}));
    EXPECT_EQ(std::vector<int>({upper.x0, upper.y0, upper.x1, upper.y1}), std::vector<int>({4, 6, 8, 7}));
}

}  // namespace
