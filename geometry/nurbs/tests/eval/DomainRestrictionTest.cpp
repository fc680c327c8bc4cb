// Restriction of a surface to its domain, the soft condition check and cell overlaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/nurbs/eval/DomainRestriction.h"
#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/tests/eval/NurbsExpect.h"
#include "geometry/nurbs/tests/eval/NurbsFixtures.h"

namespace {

using namespace nurbsevaltest;
using QUtils::CellRect;
using QUtils::SurfaceEvaluator;

// Compares homogeneous points, so a restricted net with the right shape but rescaled weights would
// fail as well. The grid takes its limits from the original, because the restricted net has to
// cover that same range, both ends included.
void expectSameSurfaceOnDomain(const ControlNet& original, const ControlNet& restricted) {
    double vStart, vEnd, uStart, uEnd;
    original.getDomain(vStart, vEnd, uStart, uEnd);
    SurfaceEvaluator before, after;
    before.build(original);
    after.build(restricted);
    for (int i = 0; i <= 6; ++i)
        for (int j = 0; j <= 6; ++j) {
            // Seven parameters per direction: for the domain [3, 7], step 3 gives 3 + 4 * 3 / 6 =
            // 5 and step 6 gives the end, 7.
            const double u = uStart + (uEnd - uStart) * i / 6, v = vStart + (vEnd - vStart) * j / 6;
            HomogeneousPoint a, b;
            before.evalPoint(a, u, v);
            after.evalPoint(b, u, v);
            expectClose(b, a, 1e-12);
        }
}

TEST(RestrictSurface, CutsOneDirectionToItsDomainAndLeavesTheOther) {
    for (bool indexKnots : {true, false}) {
        SCOPED_TRACE(indexKnots ? "index knots" : "clamped knots");
        ControlNet original;
        original.allocate(2, 3, 5, 7, indexKnots, indexKnots);
        // Only the points are taken from the random net; the knots stay as allocate made them. The
        // degrees and counts must match the allocation above, or rows and knots would disagree.
        original.rows = randomNet(2, 3, 5, 7, 40).rows;

        // Source and destination are the same object here, so the restriction must also work in
        // place. The copy keeps the original for the comparisons.
        ControlNet inV = original;
        QUtils::restrictSurfaceToDomainV(inV, inV);
        EXPECT_EQ(inV.pu, original.pu);
        EXPECT_EQ(inV.knotsU, original.knotsU);
        EXPECT_EQ(inV.lastRow, original.lastRow);
        EXPECT_EQ(inV.pv, original.pv);
        // v: the domain [3, 7] with its ends clamped.
        double vStart, vEnd, uStart, uEnd;
        original.getDomain(vStart, vEnd, uStart, uEnd);
        // Knots do not decrease, so equal values at index 0 and index pv mean that all pv + 1
        // leading knots sit on the domain start. The two checks on vEnd do the same for the end.
        EXPECT_EQ(inV.knotsV.front(), vStart);
        EXPECT_EQ(inV.knotsV.back(), vEnd);
        EXPECT_EQ(inV.knotsV[inV.pv], vStart);
        EXPECT_EQ(inV.knotsV[inV.mv - inV.pv], vEnd);
        expectSameSurfaceOnDomain(original, inV);

        // The u case writes into an empty net instead, and so covers a separate destination.
        ControlNet inU;
        QUtils::restrictSurfaceToDomainU(original, inU);
        EXPECT_EQ(inU.pv, original.pv);
        EXPECT_EQ(inU.knotsV, original.knotsV);
        EXPECT_EQ(inU.lastCol, original.lastCol);
        EXPECT_EQ(inU.knotsU.front(), uStart);
        EXPECT_EQ(inU.knotsU.back(), uEnd);
        expectSameSurfaceOnDomain(original, inU);
    }
}

TEST(CheckCondition, ReportsAFailedConditionOnStandardOutput) {
    struct Case {
        bool condition;
        const char* text;
        std::string printed;
    };
    const Case cases[] = {{false, "", "FAIL: \n"}, {false, "knot index", "FAIL: knot index\n"}, {true, "ok", ""}};
    for (const Case& c : cases) {
        // The result is kept and checked after the capture ends, since a failure message printed
        // during it would land in the captured text.
        testing::internal::CaptureStdout();
        const bool result = QUtils::checkCondition(c.condition, c.text);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result, c.condition);
    }
}

TEST(IntersectCellRects, OverlapOfTouchingAndSeparateRectangles) {
    struct Case {
        CellRect a, b, overlap;
    };
    // The expected overlap has the larger of the lower corners and the smaller of the upper ones,
    // with no clamping. For the separate pair x runs from max(0, 6) = 6 to min(4, 8) = 4, so a
    // caller recognises an empty overlap by x1 < x0 or y1 < y0.
    const Case cases[] = {
        {{0, 0, 4, 4}, {2, 1, 6, 3}, {2, 1, 4, 3}},    // overlapping
        {{0, 0, 4, 4}, {4, 0, 8, 4}, {4, 0, 4, 4}},    // touching along x = 4: zero width
        {{0, 0, 4, 4}, {1, 4, 3, 9}, {1, 4, 3, 4}},    // touching along y = 4: zero height
        {{0, 0, 4, 4}, {6, 5, 8, 9}, {6, 5, 4, 4}},    // apart: negative extents
        {{2, 2, 2, 6}, {0, 0, 4, 4}, {2, 2, 2, 4}},    // a cell edge against a cell
    };
    for (const Case& c : cases) {
        CellRect out;
        QUtils::intersectCellRects(c.a, c.b, out);
        EXPECT_EQ(out.x0, c.overlap.x0);
        EXPECT_EQ(out.y0, c.overlap.y0);
        EXPECT_EQ(out.x1, c.overlap.x1);
        EXPECT_EQ(out.y1, c.overlap.y1);
    }
}

}  // namespace
