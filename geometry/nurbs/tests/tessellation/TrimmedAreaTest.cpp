#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"
#include "geometry/nurbs/tests/tessellation/TessellationFixtures.h"
#include "geometry/nurbs/tests/tessellation/TrimFixtures.h"
#include "geometry/nurbs/tests/trims/TrimTestUtil.h"

namespace {

using namespace tesstest;
using trimtest::TriangleSink;

typedef std::vector<std::pair<int, int>> GridCorners;

// Corners on a grid of 1/128: every such point is exact in float, and from depth 14 on a corner
// of the cell grid; at depth d the cell lines lie 2^(7 - d / 2) grid steps apart.
Polygon onGrid128(const GridCorners& corners) {
    Polygon polygon;
    for (const std::pair<int, int>& c : corners) polygon.push_back({c.first / 128.0f, c.second / 128.0f});
    return polygon;
}

const GridCorners kWholeDomain = {{0, 0}, {0, 128}, {128, 128}, {128, 0}};

// A trim region: an outer boundary and holes, with the area they leave in grid squares, worked
// out with the shoelace formula by hand (whole domain 16,384).
struct TrimCase {
    const char* name;
    GridCorners outer;
    std::vector<GridCorners> holes;
    double area;
};

const TrimCase kTrimCases[] = {
    // A hole edge from (80, 52) ends at (96, 64), a corner of the cell [80, 96] x [48, 64] at
    // depth 6, after running along the line x = 80; hole 1,752.
    {"edge ending at a cell corner", kWholeDomain,
     {{{96, 64}, {84, 84}, {68, 72}, {48, 76}, {36, 60}, {52, 40}, {64, 28}, {80, 40}, {80, 52}}}, 16384 - 1752},
    // Edges along cell diagonals, through a corner at every level; hole 2,048.
    {"diamond through cell corners", kWholeDomain, {{{64, 32}, {96, 64}, {64, 96}, {32, 64}}}, 16384 - 2048},
    // Corners on cell corners from depth 4, edges at uneven slopes; hole 2,432.
    {"triangle on cell corners", kWholeDomain, {{{32, 32}, {96, 48}, {48, 112}}}, 16384 - 2432},
    // One coordinate of each corner on a cell line, the other inside a cell; hole 5,760.
    {"corners on cell sides", kWholeDomain, {{{40, 17}, {112, 40}, {88, 121}, {16, 72}}}, 16384 - 5760},
    // Odd coordinates: inside a cell at every depth up to 12; hole 4,672.
    {"corners inside cells", kWholeDomain, {{{37, 21}, {101, 45}, {83, 117}, {19, 77}}}, 16384 - 4672},
    // Every edge on a cell line; hole 2,560.
    {"steps along cell lines", kWholeDomain, {{{32, 32}, {80, 32}, {80, 64}, {64, 64}, {64, 96}, {32, 96}}}, 16384 - 2560},
    // Two holes of 64 that meet at the cell corner (64, 64).
    {"holes meeting at a cell corner", kWholeDomain,
     {{{64, 64}, {56, 72}, {52, 60}}, {{64, 64}, {72, 56}, {76, 68}}}, 16384 - 128},
    // A hole of 22.5 inside the cell [80, 96] x [48, 64] that touches only its corner (96, 64).
    {"hole touching a cell corner", kWholeDomain, {{{96, 64}, {90, 59}, {93, 54}}}, 16384 - 22.5},
    // The first hole in an outer boundary on cell lines: 9,216 - 1,752.
    {"outer boundary on cell lines", {{16, 16}, {112, 16}, {112, 112}, {16, 112}},
     {{{96, 64}, {84, 84}, {68, 72}, {48, 76}, {36, 60}, {52, 40}, {64, 28}, {80, 40}, {80, 52}}}, 9216 - 1752},
};

TrimRegionData regionOf(const TrimCase& trim) {
    std::vector<Polygon> holes;
    for (const GridCorners& hole : trim.holes) holes.push_back(onGrid128(hole));
    return polygonRegion(onGrid128(trim.outer), holes);
}

// Trim points come from float curves: three of them on one straight edge stray from its line
// by a few float steps, far less than this; triangles of the cells and trims of these cases are
// far higher.
const double kSliverHeight = 1e-7;

bool isSliver(const trimtest::Triangle& t) {
    double longest = 0.0;
    for (int i = 0; i < 3; ++i)
        longest = std::max(longest, std::hypot(t.p[(i + 1) % 3].x - t.p[i].x, t.p[(i + 1) % 3].y - t.p[i].y));
    return !(std::fabs(t.doubledArea()) > kSliverHeight * longest);
}

struct TrimmedTriangles {
    std::vector<trimtest::Triangle> triangles;
    double preparedArea;  // of the trim loops as the build prepared them
};

TrimmedTriangles tessellateTrimmed(const ControlNet& net, const TrimRegionData& region, int32_t maxDepth, double limit,
                                   bool atCompile) {
    const TestFrame frame(0.5, 0.5, -3, 0.8f, 1024);
    ProjectedPixelLengthEvaluator measure(frame);
    DomainTessellator tessellator;
    tessellator.rootNet() = net;
    SurfaceEvaluator evaluator;
    evaluator.build(tessellator.rootNet());
    TrimsFlatnessEvaluator trimsMeasure(tessellator.rootNet(), evaluator, measure);
    tessellator.build(maxDepth, limit, {region}, &measure, &trimsMeasure, atCompile ? 1 : 0);
    const double preparedArea = preparedRegionArea(tessellator.rootCell());
    TriangleSink sink;
    emitEveryPartition(tessellator, sink);
    return {sink.triangles, preparedArea};
}

std::string joined(const std::vector<std::string>& names) {
    std::ostringstream out;
    for (const std::string& name : names) out << "\n  " << name;
    return out.str();
}

bool anySliver(const std::vector<trimtest::Triangle>& triangles) {
    return std::any_of(triangles.begin(), triangles.end(), isSliver);
}

TEST(DomainTessellator, HoleEdgeEndingAtACellCornerIsCutOut) {
    // The first case's hole runs down the line x = 80 and then to the corner (96, 64) of the
    // cell [80, 96] x [48, 64], whose piece of the hole (96 grid squares) must be cut out, and
    // the trim points along its edge from (36, 60) to (52, 40) must be joined to corners off
    // that edge, not to each other.
    const TrimCase& trim = kTrimCases[0];
    const TrimRegionData region = regionOf(trim);
    for (int32_t maxDepth = 6; maxDepth <= 12; ++maxDepth)
        for (bool atCompile : {true, false}) {
            SCOPED_TRACE(testing::Message() << "depth " << maxDepth << (atCompile ? " at compile" : " on demand"));
            const TrimmedTriangles made = tessellateTrimmed(uneven(), region, maxDepth, 2.0, atCompile);
            double area = 0.0;
            for (const trimtest::Triangle& t : made.triangles) area += t.doubledArea() / 2;
            EXPECT_NEAR(area * 16384, trim.area, 1e-7 * 16384);
            EXPECT_NEAR(area, made.preparedArea, kPreparedAreaTolerance);
            EXPECT_FALSE(anySliver(made.triangles));
        }
}

TEST(DomainTessellator, TrimmedAreaIsCoveredExactly) {
    // Holes whose corners and edges meet the cells at their corners, on their sides and inside,
    // on three surfaces at several depths and limits, in both modes: the triangles cover the
    // region's area (the trim points stray from the straight edges by float steps, which moves
    // the prepared loops' area by up to about 2e-8, far less than 1e-7, and the triangles cover
    // what was prepared but for the slivers taken out), none is inverted or a sliver (trim points
    // a float step off a cell line, beside a crossing point on it or a cell corner, made them),
    // and no corner of one lies inside another's edge.
    const struct {
        const char* name;
        ControlNet net;
    } surfaces[] = {{"uneven", uneven()}, {"bowl", bowl()}, {"rational", rationalUneven()}};
    std::vector<std::string> areaOff, inverted, withSlivers, withTVertices;
    int cases = 0;
    for (const TrimCase& trim : kTrimCases) {
        const TrimRegionData region = regionOf(trim);
        const double expected = trim.area / (128.0 * 128.0);
        for (const auto& surface : surfaces)
            for (int32_t maxDepth : {4, 6, 8, 10, 12})
                for (double limit : {0.5, 2.0, 8.0})
                    for (bool atCompile : {true, false}) {
                        ++cases;
                        std::ostringstream name;
                        name << trim.name << ", " << surface.name << ", depth " << maxDepth << ", limit " << limit
                             << (atCompile ? ", at compile" : ", on demand");
                        const TrimmedTriangles made = tessellateTrimmed(surface.net, region, maxDepth, limit, atCompile);
                        const std::vector<trimtest::Triangle>& triangles = made.triangles;
                        double area = 0.0;
                        for (const trimtest::Triangle& t : triangles) area += t.doubledArea() / 2;
                        if (!(std::fabs(area - expected) < 1e-7 &&
                              std::fabs(area - made.preparedArea) < kPreparedAreaTolerance)) {
                            name << ": " << (area - expected) * 16384 << " grid squares too much";
                            areaOff.push_back(name.str());
                        }
                        if (anySliver(triangles)) withSlivers.push_back(name.str());
                        if (std::any_of(triangles.begin(), triangles.end(),
                                        [](const trimtest::Triangle& t) { return !(t.doubledArea() > 0.0); }))
                            inverted.push_back(name.str());
                        if (tVertexCount(triangles) != 0) withTVertices.push_back(name.str());
                    }
    }
    EXPECT_TRUE(areaOff.empty()) << areaOff.size() << " of " << cases << " cases cover the wrong area:" << joined(areaOff);
    EXPECT_TRUE(inverted.empty()) << inverted.size() << " cases make inverted triangles:" << joined(inverted);
    EXPECT_TRUE(withSlivers.empty()) << withSlivers.size() << " cases make slivers:" << joined(withSlivers);
    EXPECT_TRUE(withTVertices.empty()) << withTVertices.size() << " cases leave T-vertices:" << joined(withTVertices);
}

}  // namespace
