#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"
#include "geometry/nurbs/tests/tessellation/TessellationFixtures.h"
#include "geometry/nurbs/tests/tessellation/TrimFixtures.h"
#include "geometry/nurbs/tests/trims/TrimTestUtil.h"
#include "geometry/nurbs/trims/LoopGeometry.h"
#include "qutils/QuilRenderer.h"

namespace {

using namespace tesstest;
using trimtest::TriangleSink;

// Counts the surface points the trim tessellation asks for.
class CountingTrimsEvaluator : public TrimsFlatnessEvaluatorInterface {
public:
    double flatnessError(const Vector& a, const Vector& b, const Vector& c) override {
        return std::fabs(c.x - 0.5f * (a.x + b.x)) + std::fabs(c.y - 0.5f * (a.y + b.y));
    }
    void surfacePoint(Vector& out, const Vector& p) override {
        ++calls;
        out = Vector(p.x / p.z, p.y / p.z, 0);
    }
    int calls = 0;
};

// A quadratic circle-like closed curve around (0.5, 0.5): its tessellation evaluates the surface.
TrimCurveData roundCurve() {
    TrimCurveData curve;
    curve.degree = 2;
    for (auto p : {std::make_pair(0.7f, 0.5f), {0.7f, 0.7f}, {0.3f, 0.7f}, {0.3f, 0.3f}, {0.7f, 0.3f}, {0.7f, 0.5f}})
        curve.cvs.push_back(Vector(p.first, p.second, 1.0f));
    curve.knots = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    return curve;
}

const std::vector<std::pair<float, float>> kCounterClockwise = {
    {0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.25f}};

TEST(DomainTessellator, DepthLimitAndSplitBudget) {
    FixedError neverFlat(1.0);
    FixedError broken(std::numeric_limits<double>::quiet_NaN());
    struct Case {
        int maxDepth;
        FlatnessEvaluator* measure;
        int leaves;
        int storedDepth;
    } cases[] = {{0, &neverFlat, 1, 0}, {-5, &neverFlat, 1, 0}, {1, &neverFlat, 2, 1},
                 {30, &neverFlat, 19, 30}, {1000, &neverFlat, 19, kMaxSubdivDepth}, {30, &broken, 19, 30}};
    for (const Case& c : cases) {
        DomainTessellator tessellator;
        tessellator.rootNet() = bicubicNet([](int, int) { return 0.0; });
        EXPECT_EQ(tessellator.build(c.maxDepth, 0.0, {}, c.measure, nullptr, 0), 0);
        EXPECT_EQ(tessellator.maxDepth, c.storedDepth) << c.maxDepth;
        EXPECT_EQ(countLeaves(tessellator), c.leaves) << c.maxDepth;
        EXPECT_EQ(tessellator.trimmed, 0);
    }
}

void collectCells(DomainTreeCell& cell, std::vector<DomainTreeCell*>& out) {
    out.push_back(&cell);
    for (DomainTreeCell* child : cell.children)
        if (child) collectCells(*child, out);
}

TEST(DomainTessellator, LargerErrorSplitsFirst) {
    // Bent in v only towards the upper end of u: the root's child 1 is far more curved.
    DomainTessellator tessellator;
    tessellator.rootNet() = bicubicNet([](int r, int c) { return r == 3 && (c == 1 || c == 2) ? 1.0 : 0.0; });
    HeightDeviation measure;
    tessellator.build(30, 0.0, {}, &measure, nullptr, 0);
    DomainTreeCell& root = tessellator.rootCell();
    ASSERT_GT(root.children[1]->error, root.children[0]->error);
    EXPECT_GT(countCells(*root.children[1]), countCells(*root.children[0]));
    // Siblings entered the heap together: where only one was split, its error is the larger.
    std::vector<DomainTreeCell*> cells;
    collectCells(root, cells);
    int unevenPairs = 0;
    for (DomainTreeCell* cell : cells) {
        if (cell->hasNoChildren()) continue;
        DomainTreeCell* c0 = cell->children[0];
        DomainTreeCell* c1 = cell->children[1];
        if (c0->hasNoChildren() == c1->hasNoChildren()) continue;
        ++unevenPairs;
        const DomainTreeCell* split = c0->hasNoChildren() ? c1 : c0;
        const DomainTreeCell* unsplit = c0->hasNoChildren() ? c0 : c1;
        EXPECT_GE(split->error, unsplit->error);
    }
    EXPECT_GT(unevenPairs, 0);
}

TEST(DomainTessellator, EqualErrorsSplitInTheOrderTheCellsWereMade) {
    // Every cell has the same error: the 18 splits go level by level, not by where the cells
    // happen to lie in memory. 15 splits make the 16 cells of depth 4, 3 more split three of
    // them: 13 leaves at depth 4 and 6 at depth 5.
    FixedError neverFlat(1.0);
    DomainTessellator tessellator;
    tessellator.rootNet() = bicubicNet([](int, int) { return 0.0; });
    tessellator.build(30, 0.0, {}, &neverFlat, nullptr, 0);
    LeafRecorder recorder;
    tessellator.forEachLeaf(recorder);
    std::vector<int> leavesByDepth(6, 0);
    for (const DomainTreeCell* leaf : recorder.leaves) {
        ASSERT_LT(leaf->depth, 6);
        ++leavesByDepth[size_t(leaf->depth)];
    }
    EXPECT_EQ(leavesByDepth, (std::vector<int>{0, 0, 0, 0, 13, 6}));
}

TEST(DomainTessellator, LeavesComeOutChildOneFirst) {
    DomainTessellator tessellator;
    tessellator.rootNet() = bicubicNet([](int, int) { return 0.0; });
    FixedError neverFlat(1.0);
    tessellator.build(2, 0.0, {}, &neverFlat, nullptr, 0);
    LeafRecorder recorder;
    tessellator.forEachLeaf(recorder);
    DomainTreeCell& root = tessellator.rootCell();
    const std::vector<DomainTreeCell*> expected = {root.children[1]->children[1], root.children[1]->children[0],
                                                   root.children[0]->children[1], root.children[0]->children[0]};
    EXPECT_EQ(recorder.leaves, expected);
}

TEST(DomainTessellator, PrepareTrims) {
    const std::vector<std::pair<float, float>> clockwise(kCounterClockwise.rbegin(), kCounterClockwise.rend());
    const std::vector<std::pair<float, float>> flat = {{0.2f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.2f}};
    auto build = [](DomainTessellator& tessellator, const TrimRegionList& trims, CountingTrimsEvaluator& evaluator) {
        tessellator.rootNet() = bicubicNet([](int, int) { return 0.0; });
        FixedError flatMeasure(0.0);
        tessellator.build(0, 0.01, trims, &flatMeasure, &evaluator, 0);
    };
    for (const auto& given : {kCounterClockwise, clockwise}) {
        DomainTessellator tessellator;
        CountingTrimsEvaluator evaluator;
        TrimRegionData region;
        region.outerCurves.push_back(polyline(given));
        build(tessellator, {region}, evaluator);
        EXPECT_EQ(tessellator.trimmed, 1);
        const CellTrimRegionList& regions = tessellator.rootCell().trimRegions;
        ASSERT_EQ(regions.size(), 1u);
        ASSERT_EQ(regions[0].outerLoops.size(), 1u);
        const UVLoop& loop = regions[0].outerLoops[0];
        EXPECT_LT(doubledSignedArea(loop), 0.0);
        UVLoop asGiven;
        for (size_t i = 0; i + 1 < clockwise.size(); ++i) asGiven.push_back({clockwise[i].first, clockwise[i].second});
        EXPECT_TRUE(trimtest::sameLoop(loop, asGiven)) << trimtest::text(loop);
    }
    // An outer boundary without area adds nothing, and its holes are not tessellated.
    int withoutHole = 0;
    for (bool withHole : {false, true}) {
        DomainTessellator tessellator;
        CountingTrimsEvaluator evaluator;
        TrimRegionData region;
        region.outerCurves.push_back(polyline(flat));
        if (withHole) region.innerLoops.push_back({roundCurve()});
        build(tessellator, {region}, evaluator);
        EXPECT_EQ(tessellator.trimmed, 1);
        const CellTrimRegionList& regions = tessellator.rootCell().trimRegions;
        EXPECT_TRUE(regions.empty() || (regions[0].outerLoops.empty() && regions[0].innerLoops.empty()));
        if (!withHole) withoutHole = evaluator.calls;
        else EXPECT_EQ(evaluator.calls, withoutHole);
    }
    // The same hole under an outer boundary with area is tessellated.
    DomainTessellator tessellator;
    CountingTrimsEvaluator evaluator;
    TrimRegionData region;
    region.outerCurves.push_back(polyline({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    region.innerLoops.push_back({roundCurve()});
    build(tessellator, {region}, evaluator);
    EXPECT_GT(evaluator.calls, withoutHole);
    ASSERT_EQ(tessellator.rootCell().trimRegions.size(), 1u);
    EXPECT_EQ(tessellator.rootCell().trimRegions[0].innerLoops.size(), 1u);
}

typedef std::pair<double, double> Point;
typedef std::pair<Point, Point> Edge;

// Whether the edge a-b runs along the border of the unit square.
bool onSquareBorder(const Point& a, const Point& b) {
    return (a.first == b.first && (a.first == 0 || a.first == 1)) ||
           (a.second == b.second && (a.second == 0 || a.second == 1));
}

typedef std::function<bool(const Point&, const Point&)> EdgeTest;

// Faults of a triangulation of the unit square: a directed edge made twice, or an inner edge
// without its reverse (a crack) or a border edge with one. Edges along a hole (alongHole) may
// lie either way and are only checked for being made twice.
int edgeFaults(const std::vector<trimtest::Triangle>& triangles, const EdgeTest& alongHole = nullptr) {
    std::vector<Edge> directed;
    directed.reserve(3 * triangles.size());
    for (const trimtest::Triangle& t : triangles)
        for (int i = 0; i < 3; ++i)
            directed.push_back({{t.p[i].x, t.p[i].y}, {t.p[(i + 1) % 3].x, t.p[(i + 1) % 3].y}});
    std::sort(directed.begin(), directed.end());
    int faults = 0;
    for (size_t i = 0; i < directed.size(); ++i) {
        const Point &a = directed[i].first, &b = directed[i].second;
        if (i > 0 && directed[i - 1] == directed[i]) ++faults;
        if (alongHole && alongHole(a, b)) continue;
        const bool reversed = std::binary_search(directed.begin(), directed.end(), Edge{b, a});
        if (reversed == onSquareBorder(a, b)) ++faults;
    }
    return faults;
}

TEST(DomainTessellator, UntrimmedLeavesMeetWithoutCracks) {
    // Partitions triangulated one by one, adaptively and over the cell budget (flatness 0 down
    // to depth 40; a small budget reaches the same cut sooner), where each partition's
    // traversal must stop at the surface's depth.
    struct Case {
        const char* name;
        int32_t maxDepth;
        double limit;
        int32_t cellBudget;
        bool severalSizes;
    } cases[] = {{"adaptive", 16, 2.0, kTraversalCellBudget, true}, {"over the cell budget", 40, 0.0, 4000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFrame frame(0.5, 0.5, -3, 0.8f, 1024);
        ProjectedPixelLengthEvaluator measure(frame);
        DomainTessellator tessellator;
        tessellator.cellBudget = c.cellBudget;
        tessellator.rootNet() = uneven();
        tessellator.build(c.maxDepth, c.limit, {}, &measure, nullptr, 0);
        const int built = countCells(tessellator.rootCell());
        TriangleSink sink;
        tessellator.setTriCallback(&sink);
        EmittingCallback emitting(tessellator);
        tessellator.forEachLeaf(emitting);
        EXPECT_EQ(countCells(tessellator.rootCell()), built);

        ASSERT_GT(sink.triangles.size(), 100u);
        EXPECT_TRUE(sink.noneInverted());
        EXPECT_NEAR(sink.area(), 1.0, 1e-12);
        double smallest = 1, largest = 0;
        for (const trimtest::Triangle& t : sink.triangles) {
            smallest = std::min(smallest, t.doubledArea());
            largest = std::max(largest, t.doubledArea());
        }
        if (c.severalSizes) {
            EXPECT_GE(largest, 16 * smallest);  // leaves of several sizes meet
        }
        EXPECT_EQ(edgeFaults(sink.triangles), 0) << "of " << 3 * sink.triangles.size() << " edges";
    }
}

// The triangles of every partition of the uneven patch, at compile time or on demand.
std::vector<trimtest::Triangle> tessellateInMode(bool atCompile, int32_t maxDepth, double limit,
                                                 FlatnessEvaluator& measure) {
    DomainTessellator tessellator;
    tessellator.rootNet() = uneven();
    tessellator.build(maxDepth, limit, {}, &measure, nullptr, atCompile ? 1 : 0);
    TriangleSink sink;
    emitEveryPartition(tessellator, sink);
    return sink.triangles;
}

TEST(DomainTessellator, DeepSettingsReachTheFlatnessLimitInBothModes) {
    // Depth 16 with limits whose refinements need about 5,000 to 41,000 triangles: each mode
    // makes exactly those of the refinement without a budget, without cracks.
    const TestFrame frame(0.5, 0.5, -3, 0.8f, 1024);
    ProjectedPixelLengthEvaluator measure(frame);
    size_t previous[2] = {0, 0};
    for (double limit : {0.05, 0.03, 0.02, 0.01, 0.005}) {
        DomainTessellator unbounded;
        unbounded.rootNet() = uneven();
        unbounded.build(16, limit, {}, &measure, nullptr, 0);
        const size_t expected = unboundedTriangleCount(unbounded);
        for (bool atCompile : {true, false}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << (atCompile ? " at compile" : " on demand"));
            const std::vector<trimtest::Triangle> triangles = tessellateInMode(atCompile, 16, limit, measure);
            EXPECT_EQ(triangles.size(), expected);
            EXPECT_EQ(edgeFaults(triangles), 0);
            // A stricter limit never gives fewer triangles.
            EXPECT_GT(triangles.size(), previous[atCompile]);
            previous[atCompile] = triangles.size();
        }
    }
}

const double kHoleLo = double(0.3f), kHoleHi = double(0.55f);

// The unit square less the hole [kHoleLo, kHoleHi]^2.
TrimRegionData squareHoleRegion() {
    return polygonRegion(kUnitSquare, {{{0.3f, 0.3f}, {0.55f, 0.3f}, {0.55f, 0.55f}, {0.3f, 0.55f}}});
}

struct HoledTriangles {
    TriangleSink sink;
    double holeArea;  // of the hole's loop as the trims were prepared
};

// The triangles of every partition of the surface less the square hole, at compile time or on
// demand.
HoledTriangles tessellateSquareHole(const ControlNet& net, bool atCompile, int32_t maxDepth, double limit,
                                    FlatnessEvaluator& measure) {
    DomainTessellator tessellator;
    tessellator.rootNet() = net;
    SurfaceEvaluator evaluator;
    evaluator.build(tessellator.rootNet());
    TrimsFlatnessEvaluator trimsMeasure(tessellator.rootNet(), evaluator, measure);
    tessellator.build(maxDepth, limit, {squareHoleRegion()}, &measure, &trimsMeasure, atCompile ? 1 : 0);
    const UVLoop& hole = tessellator.rootCell().trimRegions.at(0).innerLoops.at(0);
    TriangleSink sink;
    emitEveryPartition(tessellator, sink);
    return {sink, -doubledSignedArea(hole) / 2};
}

TEST(DomainTessellator, SquareHoleIsLeftOut) {
    const TestFrame frame(0.5, 0.5, -3, 0.8f, 256);
    ProjectedPixelLengthEvaluator measure(frame);
    const TriangleSink sink = tessellateSquareHole(uneven(), false, 10, 2.0, measure).sink;

    EXPECT_NEAR(sink.area(), 1.0 - (kHoleHi - kHoleLo) * (kHoleHi - kHoleLo), 1e-9);
    EXPECT_TRUE(sink.noneInverted());
    for (const trimtest::Triangle& t : sink.triangles) {
        const UVPoint m = t.centroid();
        EXPECT_FALSE(m.x > kHoleLo && m.x < kHoleHi && m.y > kHoleLo && m.y < kHoleHi) << m.x << " " << m.y;
    }
}

// Whether the edge runs along a side of the square hole. The hole's loop holds float points,
// which stray from the side's line by a few float steps; grid lines down to depth 16 keep more
// than 2e-6 away from it.
bool alongSquareHole(const Point& a, const Point& b) {
    const double tolerance = 1e-6;
    auto nearLine = [&](double p, double q, double line) {
        return std::fabs(p - line) < tolerance && std::fabs(q - line) < tolerance;
    };
    auto alongSide = [&](double p, double q) { return nearLine(p, q, kHoleLo) || nearLine(p, q, kHoleHi); };
    auto withinHole = [&](double p) { return p > kHoleLo - tolerance && p < kHoleHi + tolerance; };
    return (alongSide(a.first, b.first) && withinHole(a.second) && withinHole(b.second)) ||
           (alongSide(a.second, b.second) && withinHole(a.first) && withinHole(b.first));
}

TEST(DomainTessellator, TrimmedCellsMeetFinerNeighboursWithoutCracks) {
    // Cells crossed by the hole's sides beside finer leaves, which put corners on their sides.
    const TestFrame frame(0.5, 0.5, -3, 0.8f, 1024);
    ProjectedPixelLengthEvaluator measure(frame);
    struct Surface {
        const char* name;
        ControlNet net;
        double limit;
    } surfaces[] = {
        {"uneven", uneven(), 0.5},
        {"bowl", bowl(), 0.2},
        {"rational", rationalUneven(), 0.5},
    };
    for (const Surface& surface : surfaces)
        for (int32_t maxDepth : {8, 12, 16})
            for (bool atCompile : {true, false}) {
                SCOPED_TRACE(testing::Message() << surface.name << " at depth " << maxDepth
                                                << (atCompile ? " at compile" : " on demand"));
                const HoledTriangles holed = tessellateSquareHole(surface.net, atCompile, maxDepth, surface.limit, measure);
                EXPECT_EQ(edgeFaults(holed.sink.triangles, alongSquareHole), 0);
                EXPECT_TRUE(holed.sink.noneInverted());
                EXPECT_NEAR(holed.sink.area(), 1.0 - holed.holeArea, kPreparedAreaTolerance);
            }
}

TEST(DomainTessellator, TrimsOnCellLinesMeetWithoutTVertices) {
    // Trims whose corners and sides lie on cell lines: beside a covered cell, a crossed one puts
    // its trim points on their shared side, and the strip must end its edges there too. The
    // star's points lie on a 1/32 grid, one at (0.125, 0.46875) on a side of the cell
    // [0.125, 0.25] x [0.25, 0.5] at depth 5.
    auto onGrid32 = [](std::initializer_list<std::pair<int, int>> points) {
        Polygon polygon;
        for (const auto& p : points) polygon.push_back({p.first / 32.0f, p.second / 32.0f});
        return polygon;
    };
    const Polygon star = onGrid32({{16, 16}, {12, 17}, {14, 21}, {10, 18}, {8, 22}, {8, 18}, {4, 19},
                                   {7, 16}, {4, 13}, {8, 14}, {8, 10}, {10, 14}, {14, 11}, {12, 15}});
    struct Trim {
        const char* name;
        TrimRegionData region;
    } trims[] = {
        {"hole with corners on cell lines", polygonRegion(kUnitSquare, {{{0.375f, 0.25f}, {0.625f, 0.25f}, {0.625f, 0.75f}, {0.375f, 0.75f}}})},
        {"sliver along a cell line", polygonRegion(kUnitSquare, {{{0.5f, 0.25f}, {0.5f + 1.0f / 1024, 0.25f}, {0.5f + 1.0f / 1024, 0.75f}, {0.5f, 0.75f}}})},
        {"star on a 1/32 grid", polygonRegion(kUnitSquare, {star})},
        {"outer boundary on cell lines", polygonRegion({{0.125f, 0.25f}, {0.125f, 0.75f}, {0.875f, 0.75f}, {0.875f, 0.25f}}, {})},
    };
    const TestFrame frame(0.5, 0.5, -3, 0.8f, 1024);
    ProjectedPixelLengthEvaluator measure(frame);
    for (const Trim& trim : trims)
        for (int32_t maxDepth : {5, 8})
            for (bool atCompile : {true, false}) {
                SCOPED_TRACE(testing::Message() << trim.name << " at depth " << maxDepth
                                                << (atCompile ? " at compile" : " on demand"));
                DomainTessellator tessellator;
                tessellator.rootNet() = uneven();
                SurfaceEvaluator evaluator;
                evaluator.build(tessellator.rootNet());
                TrimsFlatnessEvaluator trimsMeasure(tessellator.rootNet(), evaluator, measure);
                tessellator.build(maxDepth, 2.0, {trim.region}, &measure, &trimsMeasure, atCompile ? 1 : 0);
                const double regionArea = preparedRegionArea(tessellator.rootCell());
                TriangleSink sink;
                emitEveryPartition(tessellator, sink);
                EXPECT_EQ(tVertexCount(sink.triangles), 0);
                EXPECT_NEAR(sink.area(), regionArea, kPreparedAreaTolerance);
                EXPECT_TRUE(sink.noneInverted());
            }
}

}  // namespace
