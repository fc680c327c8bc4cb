#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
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
    int outside;          // triangles whose centroid lies outside the prepared region, when asked
};

TrimmedTriangles tessellateTrimmed(const ControlNet& net, const TrimRegionData& region, int32_t maxDepth, double limit,
                                   bool atCompile, bool findOutside = false) {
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
    return {sink.triangles, preparedArea, findOutside ? trianglesOutsideRegion(sink.triangles, tessellator.rootCell()) : 0};
}

std::string joined(const std::vector<std::string>& names) {
    std::ostringstream out;
    for (const std::string& name : names) out << "\n  " << name;
    return out.str();
}

bool anySliver(const std::vector<trimtest::Triangle>& triangles) {
    return std::any_of(triangles.begin(), triangles.end(), isSliver);
}

// Whether a coordinate lies on a line of the cell grid down to depth 24.
bool onCellLine(double c) { return c * 4096 == std::floor(c * 4096); }

// Trim points stray from a straight edge, or from the cell line it runs along, by this many
// float steps of their coordinates at most.
constexpr double kStrayFloatSteps = 4.0;

bool withinFloatSteps(double a, double b) {
    return std::fabs(a - b) <= kStrayFloatSteps * FLT_EPSILON * std::max(std::fabs(a), std::fabs(b));
}

// Whether a sliver with a corner on a cell line is the trim's own strip: every corner within
// float steps of that line (trim points strayed off the line they run along), or another corner
// within float steps of the one on the line (a trim point beside a cell corner or a crossing
// point). The strip holds prepared area (up to 1e-8 here, far more than the 1e-12 the area check
// allows), so it must be covered, and the T-vertex check shows it meets its neighbours edge to
// edge. Any other sliver at a cell line has a fault's shape, such as an ear joining a cell
// corner to trim points along an edge that points at it.
bool isStrayStrip(const trimtest::Triangle& t) {
    for (const UVPoint& a : t.p) {
        bool alongX = onCellLine(a.x), alongY = onCellLine(a.y);
        if (!alongX && !alongY) continue;
        for (const UVPoint& c : t.p) {
            if (&c != &a && withinFloatSteps(c.x, a.x) && withinFloatSteps(c.y, a.y)) return true;
            alongX = alongX && withinFloatSteps(c.x, a.x);
            alongY = alongY && withinFloatSteps(c.y, a.y);
        }
        if (alongX || alongY) return true;
    }
    return false;
}

// A sliver of trim points alone (the ears joined points along a hole edge to each other), or
// one at a cell line that is not the trim's own strip.
bool isFaultySliver(const trimtest::Triangle& t) {
    if (!isSliver(t)) return false;
    for (const UVPoint& p : t.p)
        if (onCellLine(p.x) || onCellLine(p.y)) return !isStrayStrip(t);
    return true;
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
    // exactly what was prepared), none is inverted, every sliver is a strip of trim points strayed by
    // float steps from a cell line, and no corner of one lies inside another's edge.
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
                        if (std::any_of(triangles.begin(), triangles.end(), isFaultySliver)) withSlivers.push_back(name.str());
                        if (std::any_of(triangles.begin(), triangles.end(),
                                        [](const trimtest::Triangle& t) { return !(t.doubledArea() > 0.0); }))
                            inverted.push_back(name.str());
                        if (tVertexCount(triangles) != 0) withTVertices.push_back(name.str());
                    }
    }
    EXPECT_TRUE(areaOff.empty()) << areaOff.size() << " of " << cases << " cases cover the wrong area:" << joined(areaOff);
    EXPECT_TRUE(inverted.empty()) << inverted.size() << " cases make inverted triangles:" << joined(inverted);
    EXPECT_TRUE(withSlivers.empty()) << withSlivers.size() << " cases make slivers of trim points:" << joined(withSlivers);
    EXPECT_TRUE(withTVertices.empty()) << withTVertices.size() << " cases leave T-vertices:" << joined(withTVertices);
}

double polygonArea(const Polygon& corners) {
    double doubled = 0.0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto &p = corners[i], &q = corners[(i + 1) % corners.size()];
        doubled += (double(q.first) + double(p.first)) * (double(q.second) - double(p.second));
    }
    return std::fabs(doubled) / 2;
}

// The square [offset, offset + 1]^2.
Polygon offsetSquare(double offset) {
    const float lo = float(offset), hi = float(offset + 1);
    return {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
}

const double kDegree = 3.14159265358979323846 / 180;

TEST(DomainTessellator, SliversAtCellLinesAreJudgedByTheirShape) {
    // The sliver check of the trimmed cases by the shapes it meets: trim points strayed a float
    // step (6e-8 here) off the cell line x = 0.625 they run along, or beside the crossing point
    // of x = 0.5, bound a strip of prepared area that must be covered; an ear joining the cell
    // corner (0.9375, 0.875) to two trim points along an edge pointing at it, or joining three
    // trim points along one edge, covers nothing it must.
    const struct {
        const char* name;
        trimtest::Triangle triangle;
        bool faulty;
    } cases[] = {
        {"strip along a cell line", {{{0.625, 0.3125}, {0.625 - 6e-8, 0.315}, {0.625, 0.3175}}}, false},
        {"trim point beside a crossing point", {{{0.5, 0.8177083334}, {0.25, 1.0}, {0.5 - 3e-8, 0.81770831}}}, false},
        {"cell corner joined along an edge", {{{0.9375, 0.875}, {0.9, 0.9 + 6e-8}, {0.8625, 0.925}}}, true},
        {"trim points along an edge", {{{0.3, 0.3}, {0.4, 0.4 + 6e-8}, {0.5, 0.5}}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(isSliver(c.triangle)) << c.name;
        EXPECT_EQ(isFaultySliver(c.triangle), c.faulty) << c.name;
    }
}

TEST(DomainTessellator, TVertexCountTakesTheDistanceAndThePredicatesBand) {
    // Two cells meeting at x = 10.5: the right one's triangle has the edge a-b along the line,
    // the left one's triangles meet at p instead of along a-b. p on the edge is a T-vertex by
    // both measures; p a float step (4e-7) off an edge 2e-6 long is one by the predicates' band
    // only (cross product 8e-13): the left triangles leave the strip a-b-p open, 8e-13 of area,
    // which no area check to 1e-12 sees. A triangle a-b-p filling that strip closes it; on an
    // edge 0.1 long the band is 1e-11 wide and p lies outside it.
    const struct {
        const char* name;
        double offLine, edgeLength;
        bool strip;
        int expected;
    } cases[] = {
        {"on the edge", 0.0, 2e-6, false, 1},
        {"a float step off a short edge", 4e-7, 2e-6, false, 1},
        {"a float step off a short edge, strip filled", 4e-7, 2e-6, true, 0},
        {"a float step off a long edge", 4e-7, 0.1, false, 0},
    };
    for (const auto& c : cases) {
        const UVPoint a{10.5, 10.2}, b{10.5, 10.2 + c.edgeLength};
        const UVPoint p{10.5 - c.offLine, 10.2 + c.edgeLength / 2};
        const UVPoint right{10.6, p.y}, left{10.4, p.y};
        std::vector<trimtest::Triangle> triangles = {{{a, right, b}}, {{a, p, left}}, {{p, b, left}}};
        if (c.strip) triangles.push_back({{a, b, p}});
        EXPECT_EQ(tVertexCount(triangles, 10.0), c.expected) << c.name;
    }
}

TEST(DomainTessellator, AcuteTipsNearCellLinesAreTriangulatedWhereTheyLie) {
    // Triangular holes 0.2 long whose acute tip lies from 3e-7 before to 3e-6 past a cell line,
    // in float as trim data has it: no cell may move or drop a trim point on its own, so the
    // triangles cover the prepared region exactly and meet without T-vertices, in both modes.
    // The tip at (0.5 + 6e-8, 0.4375) with a half-angle of 5 degrees is a float step past the
    // line; its edges cross the line 5e-9 off the tip's height.
    std::vector<std::string> faults;
    int cases = 0;
    for (double line : {0.5, 0.75, 0.3125})
        for (double halfAngle : {5.0, 30.0})
            for (double past : {-3e-7, 6e-8, 3e-7, 3e-6})
                for (int32_t maxDepth : {6, 12})
                    for (bool atCompile : {true, false}) {
                        ++cases;
                        const double tip = line + past, y = 0.4375, half = 0.2 * std::tan(halfAngle * kDegree);
                        const Polygon hole = {{float(tip), float(y)}, {float(tip - 0.2), float(y + half)},
                                              {float(tip - 0.2), float(y - half)}};
                        const TrimmedTriangles made =
                            tessellateTrimmed(uneven(), polygonRegion(kUnitSquare, {hole}), maxDepth, 2.0, atCompile);
                        double area = 0.0;
                        for (const trimtest::Triangle& t : made.triangles) area += t.doubledArea() / 2;
                        const int tVertices = tVertexCount(made.triangles);
                        if (tVertices == 0 && std::fabs(area - made.preparedArea) < kPreparedAreaTolerance) continue;
                        std::ostringstream name;
                        name << "tip " << past << " past x = " << line << ", half-angle " << halfAngle << ", depth "
                             << maxDepth << (atCompile ? ", at compile: " : ", on demand: ") << tVertices
                             << " T-vertices, area off by " << area - made.preparedArea;
                        faults.push_back(name.str());
                    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << cases << " cases:" << joined(faults);
}

TEST(DomainTessellator, ThinHolesKeepTheirAreaOnOffsetDomains) {
    // Holes a few float steps wide on the uneven patch over [0, 1]^2, [10, 11]^2 and [100, 101]^2
    // (knot ranges of a surface split from a larger one): a slot along a diagonal, a thin
    // triangle, and a slot beside the cell line x = offset + 0.5 that leaves a strip of surface a
    // quarter of its width between them. The triangles cover the prepared region exactly, with
    // no T-vertex; the hole keeps its float corners' area to 1 % of itself (the trim points along
    // its edges stray by float steps, which moves it by up to 0.8 % on [100, 101]^2).
    struct Domain {
        double offset, width;
    } domains[] = {{0, 2e-6}, {10, 1e-5}, {100, 1e-4}};
    std::vector<std::string> faults;
    for (const Domain& domain : domains) {
        const double o = domain.offset, w = domain.width, h = w / 2, n = std::sqrt(0.5);
        const double ax = o + 0.2, ay = o + 0.23, bx = o + 0.8, by = o + 0.77, x0 = o + 0.5 + w / 4, x1 = x0 + w;
        auto at = [](double x, double y) { return std::pair<float, float>(float(x), float(y)); };
        const struct {
            const char* name;
            Polygon hole;
        } shapes[] = {
            {"slot", {at(ax - n * h, ay + n * h), at(bx - n * h, by + n * h), at(bx + n * h, by - n * h), at(ax + n * h, ay - n * h)}},
            {"triangle", {at(ax, ay), at(bx - n * w, by + n * w), at(bx + n * w, by - n * w)}},
            {"slot beside a cell line", {at(x0, o + 0.2), at(x0, o + 0.8), at(x1, o + 0.8), at(x1, o + 0.2)}},
        };
        for (const auto& shape : shapes)
            for (int32_t maxDepth : {6, 12})
                for (bool atCompile : {true, false}) {
                    const TrimmedTriangles made = tessellateTrimmed(
                        offsetDomain(uneven(), o), polygonRegion(offsetSquare(o), {shape.hole}), maxDepth, 2.0, atCompile);
                    double area = 0.0;
                    for (const trimtest::Triangle& t : made.triangles) area += t.doubledArea() / 2;
                    const double holeArea = polygonArea(shape.hole);
                    const int tVertices = tVertexCount(made.triangles, o);
                    if (tVertices == 0 && std::fabs(area - made.preparedArea) < kPreparedAreaTolerance &&
                        std::fabs(1.0 - area - holeArea) < 1e-2 * holeArea)
                        continue;
                    std::ostringstream name;
                    name << shape.name << " " << w << " wide on [" << o << ", " << o + 1 << "]^2, depth " << maxDepth
                         << (atCompile ? ", at compile: " : ", on demand: ") << tVertices << " T-vertices, "
                         << (1.0 - area) / holeArea << " of the hole cut out, area off the prepared by "
                         << area - made.preparedArea;
                    faults.push_back(name.str());
                }
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " cases:" << joined(faults);
}

TEST(DomainTessellator, PiecesOfTrimInLineWithACellCornerAreNotJoinedToIt) {
    // A slot 2e-6 wide along the diagonal through the cell corners, ending at (0.9, 0.9): the
    // float steps of the points along its end turn one piece of it straight towards the cell
    // corner (0.9375, 0.875) of the cell it ends in from depth 8 on. An ear joining that piece to
    // the corner has no area and leaves a trim point inside the edge beside it, so no ear may;
    // the cells' triangles cover the prepared region, in both modes.
    const double h = std::sqrt(0.5) * 1e-6;
    const Polygon slot = {{float(0.1 - h), float(0.1 + h)}, {float(0.9 - h), float(0.9 + h)},
                          {float(0.9 + h), float(0.9 - h)}, {float(0.1 + h), float(0.1 - h)}};
    for (int32_t maxDepth : {6, 8, 12})
        for (bool atCompile : {true, false}) {
            SCOPED_TRACE(testing::Message() << "depth " << maxDepth << (atCompile ? " at compile" : " on demand"));
            const TrimmedTriangles made =
                tessellateTrimmed(uneven(), polygonRegion(kUnitSquare, {slot}), maxDepth, 2.0, atCompile);
            double area = 0.0;
            for (const trimtest::Triangle& t : made.triangles) area += t.doubledArea() / 2;
            EXPECT_NEAR(area, made.preparedArea, kPreparedAreaTolerance);
            EXPECT_EQ(tVertexCount(made.triangles), 0);
        }
}

TEST(DomainTessellator, SlotsNarrowerThanAFloatStepChangeNoMoreThanTheirArea) {
    // Diagonal slots 2e-6 and 2e-7 wide on [100, 101]^2, where a float step is 7.6e-6: the float
    // corners of the first make a thin quadrilateral, those of the second two points, and the
    // trim points along their sides cross each other. Such a slot may be cut out or not, but the
    // surface keeps the rest: it loses no more than the slot's area (of its corners, or of its
    // loop as prepared where the trim points' float steps give it more).
    const double o = 100, n = std::sqrt(0.5);
    for (double halfWidth : {1e-6, 1e-7}) {
        const double h = n * halfWidth;
        const Polygon slot = {{float(o + 0.2 - h), float(o + 0.23 + h)}, {float(o + 0.8 - h), float(o + 0.77 + h)},
                              {float(o + 0.8 + h), float(o + 0.77 - h)}, {float(o + 0.2 + h), float(o + 0.23 - h)}};
        for (int32_t maxDepth : {6, 12})
            for (bool atCompile : {true, false}) {
                SCOPED_TRACE(testing::Message() << "width " << 2 * halfWidth << ", depth " << maxDepth
                                                << (atCompile ? " at compile" : " on demand"));
                const TrimmedTriangles made = tessellateTrimmed(
                    offsetDomain(uneven(), o), polygonRegion(offsetSquare(o), {slot}), maxDepth, 2.0, atCompile);
                double area = 0.0;
                for (const trimtest::Triangle& t : made.triangles) area += t.doubledArea() / 2;
                const double slotArea = std::max(polygonArea(slot), 1.0 - made.preparedArea);
                EXPECT_LE(area, 1.0 + 1e-12);
                EXPECT_GE(area, 1.0 - slotArea - 1e-12);
                EXPECT_EQ(tVertexCount(made.triangles, o), 0);
            }
    }
}

TEST(DomainTessellator, LongLoopsAndManyHolesKeepTheTrianglesRules) {
    // Holes of 400 and 600 points, plates of 256 round holes, a grid of 121 octagons centred on the
    // cell lines and a comb of 60 teeth: cells hand long loops and many holes to the clipper,
    // which joins the holes into their pieces. The triangles cover the prepared region to 1e-12,
    // none lies outside it or is inverted, and they meet without T-vertices, in both modes.
    const struct {
        const char* name;
        TrimRegionData region;
        int32_t maxDepth;
    } cases[] = {
        {"hole of 600 points", circleHoleRegion(600, 0.5, 0.5, 0.4), 2},
        {"hole of 400 points in one cell", circleHoleRegion(400, 0.53, 0.53, 0.02), 8},
        {"plate of 16 x 16 holes", holedPlate(16), 2},
        {"plate of 16 x 16 holes, depth 6", holedPlate(16), 6},
        {"octagons on cell lines", octagonGrid(12), 4},
        {"comb of 60 teeth", comb(60), 6},
    };
    std::vector<std::string> faults;
    for (const auto& c : cases)
        for (bool atCompile : {true, false}) {
            const TrimmedTriangles made = tessellateTrimmed(uneven(), c.region, c.maxDepth, 2.0, atCompile, true);
            double area = 0.0;
            for (const trimtest::Triangle& t : made.triangles) area += t.doubledArea() / 2;
            const auto inverted = std::count_if(made.triangles.begin(), made.triangles.end(),
                                                [](const trimtest::Triangle& t) { return !(t.doubledArea() > 0.0); });
            const int tVertices = tVertexCount(made.triangles);
            if (std::fabs(area - made.preparedArea) < kPreparedAreaTolerance && made.outside == 0 && inverted == 0 &&
                tVertices == 0)
                continue;
            std::ostringstream name;
            name << c.name << (atCompile ? ", at compile: " : ", on demand: ") << "area off by " << area - made.preparedArea
                 << ", " << made.outside << " outside, " << inverted << " inverted, " << tVertices << " T-vertices";
            faults.push_back(name.str());
        }
    EXPECT_TRUE(faults.empty()) << faults.size() << " cases:" << joined(faults);
}

}  // namespace
