// Ear clipping of clockwise loops: the order of the ears, loops without ears, blocking points,
// area and orientation of the triangles of random simple loops, long loops of each kind, loops a
// float step or so wide, loops scaled by powers of two and loops with repeated points.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <tuple>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/nurbs/tests/trims/LoopShapes.h"
#include "geometry/nurbs/tests/trims/TrimTestUtil.h"
#include "geometry/nurbs/trims/EarClipping.h"
#include "geometry/nurbs/trims/SmallLoopClipper.h"
#include "geometry/nurbs/trims/EarGeometry.h"
#include "geometry/nurbs/trims/LoopGeometry.h"

namespace {

using namespace QUtils;
using trimtest::randomStarLoop;
using trimtest::text;
using trimtest::TriangleSink;

TriangleSink triangulate(const UVLoop& loop) {
    TriangleSink sink;
    triangulateLoop(loop, sink);
    return sink;
}

TEST(EarClipping, SquareGivesTwoTrianglesFirstEarAtEntryZero) {
    const UVLoop square{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const TriangleSink sink = triangulate(square);
    ASSERT_EQ(sink.triangles.size(), 2u);
    const auto& first = sink.triangles[0].p;
    EXPECT_EQ(text({first[0], first[1], first[2]}), text({square[0], square[3], square[1]}));
    EXPECT_DOUBLE_EQ(sink.area(), 1.0);
    EXPECT_TRUE(sink.noneInverted());
}

TEST(EarClipping, LoopsWithoutEars) {
    EXPECT_TRUE(triangulate({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).triangles.empty());  // counter-clockwise
    EXPECT_TRUE(triangulate({{0, 0}, {1, 1}, {2, 2}}).triangles.empty());          // collinear
    EXPECT_TRUE(triangulate({{0, 0}, {0, 1}}).triangles.empty());
    EXPECT_TRUE(triangulate({}).triangles.empty());
    EXPECT_TRUE(triangulate({{0, 0}, {0, 1}, {NAN, 1}, {1, 0}}).triangles.empty());  // not finite
    EXPECT_TRUE(triangulate({{0, 0}, {0, 1}, {HUGE_VAL, 1}, {1, 0}}).triangles.empty());
}

TEST(EarClipping, PointInsideAnEarOrOnItsDiagonalBlocksIt) {
    // Point 2 lies inside the triangle of the convex corner at point 0.
    const UVLoop dent{{0, 0}, {0, 4}, {1, 1}, {4, 0}};
    TriangleSink sink = triangulate(dent);
    ASSERT_EQ(sink.triangles.size(), 2u);
    EXPECT_EQ(text({sink.triangles[0].p[0], sink.triangles[0].p[1], sink.triangles[0].p[2]}),
              text({dent[1], dent[0], dent[2]}));
    EXPECT_NEAR(sink.area(), -doubledSignedArea(dent) / 2, 1e-12);

    // The reflex corner (1, 1) lies on the diagonal of the corner at (0, 0): cutting that ear
    // would cover the square (1, 1)-(2, 2) outside the L.
    const UVLoop l{{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
    sink = triangulate(l);
    EXPECT_EQ(sink.triangles.size(), 4u);
    EXPECT_NEAR(sink.area(), 3.0, 1e-12);
    for (const trimtest::Triangle& t : sink.triangles) EXPECT_TRUE(isPointInLoop(l, t.centroid()));
}

// A clockwise orthogonal loop: columns of random distinct heights over random widths.
UVLoop randomOrthogonalLoop(std::mt19937& rng, int columns) {
    std::uniform_int_distribution<int> height(1, 20), width(1, 3);
    UVLoop loop{{0, 0}};
    double x = 0.0, last = 0.0;
    for (int i = 0; i < columns; ++i) {
        double h;
        do h = height(rng); while (h == last);
        loop.push_back({x, h});
        x += width(rng);
        loop.push_back({x, h});
        last = h;
    }
    loop.push_back({x, 0});
    return loop;
}

TEST(EarClipping, PointsAlongAnEdgeJoinCornersOffIt) {
    // The part of a cell beside a hole edge from (9, 15) to (11.4, 12), in 1/32: the points along
    // the edge are floats, a float step or so off its line, which passes for a convex corner.
    // Each must be joined to a corner off the edge, as the exact points would be.
    const UVLoop corners{{8, 12}, {8, 16}, {9.75, 16}, {9, 15}};
    UVLoop loop;
    for (const UVPoint& p : corners) loop.push_back({p.x / 32, p.y / 32});
    for (int i = 1; i <= 6; ++i) loop.push_back({float((9 + 0.4 * i) / 32), float((15 - 0.5 * i) / 32)});
    const TriangleSink sink = triangulate(loop);
    EXPECT_EQ(sink.triangles.size(), loop.size() - 2);
    EXPECT_NEAR(sink.area(), -doubledSignedArea(loop) / 2, 1e-15);
    for (const trimtest::Triangle& t : sink.triangles) {
        int alongEdge = 0;
        for (const UVPoint& p : t.p) alongEdge += std::fabs((p.x * 32 - 9) * -0.5 - (p.y * 32 - 15) * 0.4) < 1e-5;
        EXPECT_LT(alongEdge, 3) << text({t.p[0], t.p[1], t.p[2]});
    }
}

TEST(EarClipping, CornersAFloatStepApartAtTenAreCoveredOnce) {
    // Float trim points along the bottom of a slot on [10, 11]^2, a float step (9.5e-7) apart and
    // off each other's lines, with a far corner of the cell. The corner at (10.5000105, 10.1999998)
    // is convex by 4.5e-13 of doubled area and (10.5000114, 10.1999989) lies inside the triangle
    // of its neighbours by 9.1e-13: both within the predicates' tolerance of 1e-12, yet real.
    const UVLoop loop{{10.5000095f, 10.1999998f}, {10.5000105f, 10.1999998f}, {10.5000114f, 10.1999989f}, {10.75, 10}};
    ASSERT_LT(doubledSignedArea(loop), 0.0);
    const TriangleSink sink = triangulate(loop);
    EXPECT_EQ(sink.triangles.size(), 2u);
    EXPECT_NEAR(sink.area(), -doubledSignedArea(loop) / 2, 1e-18);
    EXPECT_TRUE(sink.noneInverted());
}

TEST(EarClipping, LoopCrossingItselfIsCoveredButForTheCrossing) {
    // Part of a cell of [100, 101]^2 beside a slot narrower than a float step, whose two sides'
    // float points cross each other: from the corner (100.75, 100.625) up one side to the slot's
    // end on the cell's right side and back down the other, then round the cell's top left.
    // Soon no corner is an ear (the clipping stopped there and left 0.0104 of the cell out); the
    // triangles still cover the loop's area, and none is inverted.
    const UVLoop loop{{100.75, 100.72499503958267},
                      {100.75, 100.625},
                      {100.66666412353516, 100.64999389648438},
                      {100.68000793457031, 100.66199493408203},
                      {100.74000549316406, 100.71599578857422},
                      {100.74667358398438, 100.72200012207031},
                      {100.73999786376953, 100.71599578857422},
                      {100.69999694824219, 100.68000030517578},
                      {100.68000793457031, 100.66200256347656},
                      {100.67333984375, 100.65599822998047},
                      {100.66667175292969, 100.64999389648438},
                      {100.65999603271484, 100.64399719238281},
                      {100.625, 100.75}};
    const TriangleSink sink = triangulate(loop);
    EXPECT_EQ(sink.triangles.size(), loop.size() - 2);
    EXPECT_NEAR(sink.area(), -doubledSignedArea(loop) / 2, 1e-15);
    EXPECT_TRUE(sink.noneInverted());
}

TEST(EarClipping, PieceOfEdgeInLineWithACornerIsNotJoinedToIt) {
    // The cell [0.875, 0.9375]^2 at depth 8 less a slot 2e-6 wide along the diagonal, which
    // enters at its corner (0.875, 0.875) and ends at (0.9, 0.9): from the cell's top left round
    // to its bottom right, up one side of the slot, along its end in float points a float step
    // apart and down the other side. The piece of the end from (0.900000453, 0.899999619) to
    // (0.900000274, 0.899999738) points straight at the corner (0.9375, 0.875): an ear joining
    // it to that corner has no area and leaves the first point inside the edge from the corner to
    // the second, beside the ear across it. No triangle corner may lie inside another's edge.
    const UVLoop loop{
        {0.875, 0.9375}, {0.9375, 0.9375}, {0.9375, 0.875}, {0.87500137090682983, 0.875},
        {0.8762969970703125, 0.87629562616348267}, {0.87925994396209717, 0.87925857305526733},
        {0.88222289085388184, 0.882221519947052}, {0.88518589735031128, 0.88518452644348145},
        {0.88814884424209595, 0.88814747333526611}, {0.89111173152923584, 0.89111042022705078},
        {0.89407479763031006, 0.89407336711883545}, {0.89703774452209473, 0.89703637361526489},
        {0.90000069141387939, 0.89999932050704956}, {0.90000057220458984, 0.89999943971633911},
        {0.90000045299530029, 0.89999961853027344}, {0.90000027418136597, 0.89999973773956299},
        {0.90000015497207642, 0.89999985694885254}, {0.89999997615814209, 0.89999997615814209},
        {0.89999985694885254, 0.90000021457672119}, {0.89999973773956299, 0.90000027418136597},
        {0.89999961853027344, 0.90000045299530029}, {0.89999943971633911, 0.90000051259994507},
        {0.89999932050704956, 0.90000069141387939}, {0.89703637361526489, 0.89703774452209473},
        {0.89407342672348022, 0.89407479763031006}, {0.89111042022705078, 0.89111179113388062},
        {0.88814747333526611, 0.88814884424209595}, {0.88518452644348145, 0.88518589735031128},
        {0.882221519947052, 0.88222289085388184}, {0.87925857305526733, 0.87925994396209717},
        {0.87629562616348267, 0.8762969970703125}, {0.875, 0.87500137090682983}};
    ASSERT_TRUE(isStrictlyInsideSegment(loop[2], loop[15], loop[14]));
    const TriangleSink sink = triangulate(loop);
    EXPECT_EQ(sink.triangles.size(), loop.size() - 2);
    EXPECT_NEAR(sink.area(), -doubledSignedArea(loop) / 2, 1e-15);
    EXPECT_TRUE(sink.noneInverted());
    for (const trimtest::Triangle& t : sink.triangles)
        for (int i = 0; i < 3; ++i)
            for (const trimtest::Triangle& other : sink.triangles)
                for (const UVPoint& p : other.p)
                    EXPECT_FALSE(isStrictlyInsideSegment(t.p[i], t.p[(i + 1) % 3], p))
                        << text({p}) << " inside the edge of " << text({t.p[0], t.p[1], t.p[2]});
}

TEST(EarClipping, RandomSimpleLoopsAreCoveredExactly) {
    std::mt19937 rng(56);
    for (int round = 0; round < 40; ++round) {
        const UVLoop loop = round % 2 ? randomOrthogonalLoop(rng, 3 + round) : randomStarLoop(rng, 5 + round);
        ASSERT_LT(doubledSignedArea(loop), 0.0);
        const TriangleSink sink = triangulate(loop);
        EXPECT_EQ(sink.triangles.size(), loop.size() - 2) << text(loop);
        EXPECT_NEAR(sink.area(), std::abs(doubledSignedArea(loop)) / 2, 1e-9) << text(loop);
        EXPECT_TRUE(sink.noneInverted()) << text(loop);
    }
}

// The triangles as indices into the loop: each corner points into the loop's storage.
class IndexSink : public TriCallback {
public:
    explicit IndexSink(const UVLoop& loop) : loop_(loop) {}
    void addTriangle(const double* c0, const double* c1, const double* c2) override {
        triangles.push_back({indexOf(c0), indexOf(c1), indexOf(c2)});
    }
    std::vector<std::array<int, 3>> triangles;

private:
    int indexOf(const double* corner) const { return int(reinterpret_cast<const UVPoint*>(corner) - loop_.data()); }
    const UVLoop& loop_;
};

std::vector<std::array<int, 3>> triangleIndices(const UVLoop& loop) {
    IndexSink sink(loop);
    triangulateLoop(loop, sink);
    return sink.triangles;
}

long double exactCross(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    return ((long double)b.x - a.x) * ((long double)c.y - a.y) - ((long double)c.x - a.x) * ((long double)b.y - a.y);
}

// What is wrong with the triangles of the loop of distinct points, or "": they are `expected` in
// number, each counter-clockwise, and each of their edges either runs back along one edge of the
// loop, or across a diagonal that one other triangle runs back along. Such triangles make a
// disc whose edge is the loop, each of positive area: on a simple loop they cover its inside
// once and nothing outside it, and their area is the loop's.
std::string fault(const UVLoop& loop, const std::vector<std::array<int, 3>>& triangles, size_t expected) {
    if (triangles.size() != expected) return std::to_string(triangles.size()) + " triangles";
    std::map<std::pair<int, int>, int> edges;
    for (const std::array<int, 3>& t : triangles) {
        if (!(exactCross(loop[t[0]], loop[t[1]], loop[t[2]]) > 0)) return "a triangle not counter-clockwise";
        for (int i = 0; i < 3; ++i) ++edges[{t[i], t[(i + 1) % 3]}];
    }
    std::map<std::pair<int, int>, int> loopEdges;
    for (size_t i = 0; i < loop.size(); ++i) ++loopEdges[{int(i), int((i + 1) % loop.size())}];
    for (const auto& e : edges) {
        const std::pair<int, int> back{e.first.second, e.first.first};
        const int along = loopEdges.count(back) ? 1 : 0, across = edges.count(back) ? edges.at(back) : 0;
        if (e.second != 1 || along + across != 1)
            return "edge " + std::to_string(e.first.first) + "-" + std::to_string(e.first.second) + " used wrongly";
    }
    for (const auto& e : loopEdges)
        if (!edges.count({e.first.second, e.first.first})) return "a loop edge without a triangle";
    return "";
}

long double exactArea(const UVLoop& loop) {
    long double doubled = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const UVPoint &p = loop[i], &q = loop[(i + 1) % loop.size()];
        doubled += ((long double)q.x + p.x) * ((long double)q.y - p.y);
    }
    return -doubled / 2;
}

long double trianglesArea(const UVLoop& loop, const std::vector<std::array<int, 3>>& triangles) {
    long double area = 0;
    for (const std::array<int, 3>& t : triangles) area += exactCross(loop[t[0]], loop[t[1]], loop[t[2]]) / 2;
    return area;
}

// Loop points inside a triangle edge by the trim predicates (a T-vertex), among the points whose
// x lies within the edge's span.
int cornersInsideEdges(const UVLoop& loop, const std::vector<std::array<int, 3>>& triangles) {
    std::vector<int> byX(loop.size());
    for (size_t i = 0; i < byX.size(); ++i) byX[i] = int(i);
    std::sort(byX.begin(), byX.end(), [&](int a, int b) { return loop[a].x < loop[b].x; });
    int found = 0;
    for (const std::array<int, 3>& t : triangles)
        for (int i = 0; i < 3; ++i) {
            const UVPoint &a = loop[t[i]], &b = loop[t[(i + 1) % 3]];
            auto k = std::lower_bound(byX.begin(), byX.end(), std::min(a.x, b.x) - 1e-9,
                                      [&](int p, double x) { return loop[p].x < x; });
            for (; k != byX.end() && loop[*k].x <= std::max(a.x, b.x) + 1e-9; ++k)
                found += isStrictlyInsideSegment(a, b, loop[*k]);
        }
    return found;
}

// Whether the segments a-b and c-d, not neighbours on a loop, meet: exact for float points, and
// for double points but where a cross product is within its round-off.
bool segmentsMeet(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVPoint& d) {
    auto sign = [](long double v) { return (v > 0) - (v < 0); };
    const int s1 = sign(exactCross(a, b, c)), s2 = sign(exactCross(a, b, d));
    const int s3 = sign(exactCross(c, d, a)), s4 = sign(exactCross(c, d, b));
    auto within = [](const UVPoint& p, const UVPoint& q, const UVPoint& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    if (s1 * s2 < 0 && s3 * s4 < 0) return true;
    return (s1 == 0 && within(a, b, c)) || (s2 == 0 && within(a, b, d)) || (s3 == 0 && within(c, d, a)) ||
           (s4 == 0 && within(c, d, b));
}

// A simple clockwise loop, by those signs.
bool isSimpleClockwise(const UVLoop& loop) {
    if (!(exactArea(loop) > 0)) return false;
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            if (j == i + 1 || (i == 0 && j == n - 1)) {
                // Neighbouring edges meet at their shared point only: not collinear and folded back.
                const size_t k = j == i + 1 ? (j + 1) % n : i + 1;
                const UVPoint &shared = j == i + 1 ? loop[j] : loop[i], &p = j == i + 1 ? loop[i] : loop[j];
                if (exactCross(p, shared, loop[k]) == 0 &&
                    ((long double)p.x - shared.x) * ((long double)loop[k].x - shared.x) +
                            ((long double)p.y - shared.y) * ((long double)loop[k].y - shared.y) >
                        0)
                    return false;
                continue;
            }
            if (segmentsMeet(loop[i], loop[(i + 1) % n], loop[j], loop[(j + 1) % n])) return false;
        }
    return true;
}

TEST(EarClipping, LongLoopsOfEachKindKeepTheTrianglesRules) {
    // Smooth, random star, straight sides of float points, comb: each a few thousand points.
    std::mt19937 rng(143);
    const struct {
        const char* name;
        UVLoop loop;
    } cases[] = {{"circle", trimtest::circleLoop(3000)},
                 {"star", randomStarLoop(rng, 3000, {0.5, 0.5}, 0.05, 0.45)},
                 {"float-sided square", trimtest::sidedSquareLoop(3000)},
                 {"comb", trimtest::combLoop(3000)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::array<int, 3>> triangles = triangleIndices(c.loop);
        EXPECT_EQ(fault(c.loop, triangles, c.loop.size() - 2), "");
        EXPECT_NEAR(double(trianglesArea(c.loop, triangles) / exactArea(c.loop)), 1.0, 1e-12);
        EXPECT_EQ(cornersInsideEdges(c.loop, triangles), 0);
    }
}

TEST(EarClipping, EarsLeavingNoPointInsideADiagonalGoFirst) {
    // The bottom of a slot's side at 0.5 in float points a float step up and down, with a far
    // corner of the cell: a diagonal between two of those points passes within the trim
    // predicates' band of a third, which would be a corner inside the edge beside it; the ears
    // joining them to the far corner leave none.
    const UVLoop loop{{0.5000004768371582, 0.20000000298023224}, {0.50000065565109253, 0.19999998807907104},
                      {0.50000131130218506, 0.20000001788139343}, {0.50000190734863281, 0.20000000298023224},
                      {0.50000232458114624, 0.20000000298023224}, {0.75, 0}};
    ASSERT_TRUE(isSimpleClockwise(loop));
    const std::vector<std::array<int, 3>> triangles = triangleIndices(loop);
    EXPECT_EQ(fault(loop, triangles, loop.size() - 2), "");
    EXPECT_EQ(cornersInsideEdges(loop, triangles), 0);
}

// Float points of a loop 1e-6 wide at (0.5, 0.5), a float step 6e-8: a diagonal test of 1e-12
// leaves one of its ten triangles outside it.
const UVLoop kFloatStepsWide{{0.50000089406967163, 0.5000004768371582},  {0.50000065565109253, 0.50000041723251343},
                             {0.50000065565109253, 0.50000029802322388}, {0.50000053644180298, 0.5000002384185791},
                             {0.50000041723251343, 0.50000017881393433}, {0.50000035762786865, 0.50000035762786865},
                             {0.5000002384185791, 0.50000035762786865},  {0.50000029802322388, 0.5000004768371582},
                             {0.50000041723251343, 0.50000053644180298}, {0.50000041723251343, 0.50000059604644775},
                             {0.5000004768371582, 0.5000007152557373},   {0.50000053644180298, 0.50000059604644775},
                             {0.50000059604644775, 0.50000059604644775}, {0.5000007152557373, 0.50000059604644775}};

TEST(EarClipping, LoopsAFewFloatStepsWideAreCoveredWithNothingOutside) {
    // Every point lies within the predicates' 1e-12 of every diagonal, so the ear tests must go
    // by round-off. First that loop, then random stars of such points.
    const UVLoop& example = kFloatStepsWide;
    ASSERT_TRUE(isSimpleClockwise(example));
    std::vector<std::array<int, 3>> triangles = triangleIndices(example);
    EXPECT_EQ(fault(example, triangles, example.size() - 2), "");
    EXPECT_NEAR(double(trianglesArea(example, triangles) / exactArea(example)), 1.0, 1e-12);

    // Then random stars of 6 to 24 such points, those that are simple.
    std::mt19937 rng(1430);
    std::uniform_int_distribution<int> count(6, 24);
    int simple = 0;
    for (int round = 0; round < 200; ++round) {
        const UVLoop loop = trimtest::toFloats(randomStarLoop(rng, count(rng), {0.5, 0.5}, 1e-7, 5e-7));
        if (!isSimpleClockwise(loop)) continue;
        ++simple;
        triangles = triangleIndices(loop);
        EXPECT_EQ(fault(loop, triangles, loop.size() - 2), "") << text(loop);
        EXPECT_NEAR(double(trianglesArea(loop, triangles) / exactArea(loop)), 1.0, 1e-12) << text(loop);
    }
    EXPECT_GT(simple, 100);
}

// A random star of the given radii round (0.5, 0.5), simple and clockwise, in floats or not.
UVLoop simpleStar(std::mt19937& rng, int points, double inner, double outer, bool floats) {
    for (;;) {
        const UVLoop loop = randomStarLoop(rng, points, {0.5, 0.5}, inner, outer);
        const UVLoop rounded = floats ? trimtest::toFloats(loop) : loop;
        if (isSimpleClockwise(rounded)) return rounded;
    }
}

TEST(EarClipping, LoopScaledByAPowerOfTwoGetsTheSameTriangles) {
    std::mt19937 rng(7);
    const UVLoop loops[] = {kFloatStepsWide, simpleStar(rng, 30, 1e-7, 5e-7, true), trimtest::sidedSquareLoop(200),
                            trimtest::circleLoop(300), simpleStar(rng, 300, 0.05, 0.45, false)};
    for (const UVLoop& loop : loops) {
        const std::vector<std::array<int, 3>> triangles = triangleIndices(loop);
        ASSERT_EQ(triangles.size(), loop.size() - 2);
        for (double scale : {0x1p-30, 0x1p-7, 0x1p9, 0x1p40}) {
            UVLoop scaled = loop;
            for (UVPoint& p : scaled) p = {p.x * scale, p.y * scale};
            EXPECT_TRUE(triangleIndices(scaled) == triangles) << "scale " << scale << ", loop " << text(loop);
        }
    }
}

// The ear clipping's rules applied by a plain scan of a loop of distinct points: at each step
// every remaining convex corner's standing worked out from all the points, the least key taken
// (ears that leave no point inside their diagonal by the trim predicates first); where no ear is
// left, the blocked corner whose triangle other points reach least into.
class ScannedEars {
public:
    explicit ScannedEars(const UVLoop& loop) : loop_(loop), removed_(loop.size(), false) {
        for (size_t i = 0; i < loop.size(); ++i) left_.push_back(int(i));
    }

    std::vector<std::array<int, 3>> triangles() {
        std::vector<std::array<int, 3>> out;
        while (left_.size() > 2) {
            const int k = nextCorner();
            if (k < 0) break;
            const int n = int(left_.size());
            out.push_back({left_[k], left_[(k + n - 1) % n], left_[(k + 1) % n]});
            removed_[left_[k]] = true;
            left_.erase(left_.begin() + k);
        }
        return out;
    }

private:
    // Whether a point lies inside the diagonal (blocked and reflex corners after every ear), then
    // standing, rank and index: the least goes first.
    using Key = std::tuple<int, int, double, int>;
    static constexpr int kClean = 0, kNeedle = 1, kSliver = 2, kNearlyOnDiagonal = 3, kBlocked = 4, kReflex = 5;

    Key key(int k) const {
        const int n = int(left_.size()), v = left_[k];
        const UVPoint &a = loop_[left_[(k + n - 1) % n]], &b = loop_[v], &c = loop_[left_[(k + 1) % n]];
        if (ear::roundOffSign(a, b, c) != -1) return {2, kReflex, 0.0, v};
        const double margin = ear::alongMargin(a, c);
        bool blocked = false, along = false, inside = false;
        double nearest = HUGE_VAL;
        for (size_t w = 0; w < loop_.size(); ++w) {
            const UVPoint& p = loop_[w];
            if (&p == &a || &p == &c) continue;
            if (ear::projectsBetween(a, c, p)) nearest = std::min(nearest, ear::offLine(a, p, c));
            inside = inside || isStrictlyInsideSegment(a, c, p);
            if (&p == &b || removed_[w]) continue;
            blocked = blocked || ear::isInsideByRoundOff(a, b, c, p) || ear::liesOnDiagonal(a, c, p);
            along = along || ear::liesAlong(a, c, p, margin);
        }
        if (blocked) return {2, kBlocked, 0.0, v};
        if (nearest < ear::kNearlyOnDiagonal) return {inside, kNearlyOnDiagonal, -nearest, v};
        const int own = !makesSliver(a, b, c) ? kClean : ear::bend(a, b, c) >= ear::kNeedleBend ? kNeedle : kSliver;
        return {inside, along ? std::max(own, int(kSliver)) : own, squaredDistance(a, c), v};
    }

    // How deep the deepest remaining point lies inside the corner's triangle, 0 where none does.
    double deepestInside(int k) const {
        const int n = int(left_.size());
        const UVPoint* corner[3] = {&loop_[left_[(k + n - 1) % n]], &loop_[left_[k]], &loop_[left_[(k + 1) % n]]};
        double deepest = 0.0;
        for (int w : left_) {
            const UVPoint& p = loop_[w];
            if (&p == corner[0] || &p == corner[1] || &p == corner[2]) continue;
            double depth = HUGE_VAL;
            for (int i = 0; i < 3; ++i) {
                const UVPoint &s = *corner[i], &e = *corner[(i + 1) % 3];
                depth = std::min(depth, ((e.y - s.y) * (p.x - s.x) - (e.x - s.x) * (p.y - s.y)) /
                                            std::sqrt(squaredDistance(s, e)));
            }
            deepest = std::max(deepest, depth);
        }
        return deepest;
    }

    int nextCorner() const {
        int best = -1;
        Key bestKey{2, kBlocked, 0.0, 0};
        for (int k = 0; k < int(left_.size()); ++k) {
            const Key corner = key(k);
            if (corner < bestKey) bestKey = corner, best = k;
        }
        if (best >= 0) return best;
        double bestDepth = HUGE_VAL;
        for (int k = 0; k < int(left_.size()); ++k) {
            if (std::get<1>(key(k)) != kBlocked) continue;
            const double depth = deepestInside(k);
            if (depth < bestDepth || (depth == bestDepth && left_[k] < left_[best])) bestDepth = depth, best = k;
        }
        return best;
    }

    const UVLoop& loop_;
    std::vector<bool> removed_;
    std::vector<int> left_;  // the remaining points in loop order
};

TEST(EarClipping, EachStepTakesTheEarAScanOfEveryCornerTakes) {
    // Random stars of float points at several scales, down to 1e-6 wide at (0.5, 0.5), where the
    // margin of points along a diagonal is wider than the loop.
    const struct {
        const char* name;
        UVPoint centre;
        double inner, outer, scale;
    } scales[] = {{"unit", {0.5, 0.5}, 0.05, 0.45, 1.0},
                  {"[100, 101]^2", {100.5, 100.5}, 0.05, 0.45, 1.0},
                  {"scaled by 1e-6", {0.5, 0.5}, 0.05, 0.45, 1e-6},
                  {"1e-6 wide at 0.5", {0.5, 0.5}, 1e-7, 5e-7, 1.0}};
    // Small loops, whose points the clipper scans, loops either side of where it scans groups of
    // points, where its masks take two, three and four words, and fewer larger ones. A plain scan
    // of a loop of n points takes n^3 steps: few of the largest.
    const struct {
        int fewest, most, loops;
    } sizes[] = {{5, 30, 400},  {44, 52, 30},  {60, 68, 30},  {76, 84, 30},
                 {124, 132, 30}, {65, 160, 30}, {188, 196, 3}, {252, 260, 3}};
    std::mt19937 rng(5);
    for (const auto& s : scales)
        for (const auto& size : sizes) {
            SCOPED_TRACE(s.name);
            std::uniform_int_distribution<int> count(size.fewest, size.most);
            // Large float loops 1e-6 wide are seldom simple: a bounded number of tries.
            for (int simple = 0, tries = 0; simple < size.loops && tries < 20 * size.loops; ++tries) {
                UVLoop loop = trimtest::toFloats(randomStarLoop(rng, count(rng), s.centre, s.inner, s.outer));
                for (UVPoint& p : loop) p = {p.x * s.scale, p.y * s.scale};
                if (!isSimpleClockwise(loop)) continue;
                ++simple;
                EXPECT_EQ(triangleIndices(loop), ScannedEars(loop).triangles()) << text(loop);
            }
        }
}

TEST(EarClipping, LoopsItScansGiveTheTrianglesOfItsTree) {
    // Loops of kSmallLoopPoints points, the most the clipper scans, and of some more than it
    // scans on the stack (one 1e-6 wide, where the bands about a diagonal are wider than the
    // loop), and the same loops with points repeated, which make no corner but take them past
    // that to the tree of their points.
    std::mt19937 rng(31);
    std::vector<UVLoop> loops;
    for (int points : {int(kSmallLoopPoints), int(kStackLoopPoints) + 265}) {
        const UVLoop kinds[] = {trimtest::circleLoop(points),           trimtest::circleLoop(points, 4e-7, {0.5, 0.5}),
                                simpleStar(rng, points, 0.05, 0.45, true),
                                trimtest::combLoop(points),             trimtest::fanLoop(points),
                                trimtest::nearDiagonalBowlLoop(points), trimtest::flatArcLoop(points),
                                trimtest::strewnLoop(rng, points)};
        loops.insert(loops.end(), std::begin(kinds), std::end(kinds));
    }
    for (const UVLoop& loop : loops) {
        // Every 64th point given twice, or every point as often as takes the loop past the scans.
        const size_t copies =
            loop.size() + loop.size() / 64 > kSmallLoopPoints ? 0 : kSmallLoopPoints / loop.size() + 1;
        UVLoop repeated;
        std::vector<int> from;  // by point of the repeated loop, the loop's
        for (size_t i = 0; i < loop.size(); ++i)
            for (size_t copy = 0; copy < (copies ? copies : i % 64 == 1 ? 2 : 1); ++copy) {
                repeated.push_back(loop[i]);
                from.push_back(int(i));
            }
        ASSERT_GT(repeated.size(), kSmallLoopPoints);
        std::vector<std::array<int, 3>> throughTree = triangleIndices(repeated);
        for (std::array<int, 3>& triangle : throughTree)
            for (int& corner : triangle) corner = from[corner];
        EXPECT_EQ(triangleIndices(loop), throughTree) << loop.size() << " points";
    }
}

TEST(EarClipping, LoopsCrossingThemselvesTakeTheCornersAScanTakes) {
    // Most steps take the least covering corner, the depths of the corners' triangles kept from
    // step to step: in loops it scans, and in one it finds in a tree.
    const struct {
        int points, loops;
    } sizes[] = {{8, 300}, {30, 100}, {100, 10}, {256, 1}, {270, 1}};
    std::mt19937 rng(11);
    for (const auto& size : sizes)
        for (int i = 0; i < size.loops; ++i) {
            const UVLoop loop = trimtest::strewnLoop(rng, size.points);
            EXPECT_EQ(triangleIndices(loop), ScannedEars(loop).triangles()) << text(loop);
        }
}

TEST(EarClipping, WorkspaceKeptFromLoopToLoopGivesTheTrianglesOfAFreshOne) {
    // Loops large and small in turn, either side of the size where the clipper stops scanning
    // its points and of the sizes where it scans in other groups, and two crossing themselves
    // throughout of one size, whose corners start alike: nothing of one loop may be left to steer
    // the next.
    std::mt19937 rng(21);
    const UVLoop loops[] = {trimtest::circleLoop(700),        simpleStar(rng, 12, 0.05, 0.45, false),
                            trimtest::sidedSquareLoop(300),   kFloatStepsWide,
                            trimtest::combLoop(40),           simpleStar(rng, 33, 1e-7, 5e-7, true),
                            randomStarLoop(rng, 2500, {0.5, 0.5}, 0.05, 0.45), trimtest::fanLoop(1500),
                            trimtest::circleLoop(5),          trimtest::strewnLoop(rng, 600),
                            trimtest::strewnLoop(rng, 600)};
    EarClipWorkspace workspace;
    for (const UVLoop& loop : loops) {
        IndexSink sink(loop);
        triangulateLoop(loop, sink, workspace);
        EXPECT_TRUE(sink.triangles == triangleIndices(loop)) << loop.size() << " points";
    }
}

TEST(EarClipping, RepeatedPointsMakeNoTriangleOutside) {
    // Random stars with some points given two or three times in a row (the last point also as a
    // repeat of the first): the repeats are skipped, and the rest is covered as without them.
    std::mt19937 rng(300);
    std::uniform_int_distribution<int> count(5, 30), repeat(0, 5);
    for (int round = 0; round < 300; ++round) {
        const UVLoop distinct = simpleStar(rng, count(rng), 0.2, 5.0, false);
        UVLoop loop;
        for (const UVPoint& p : distinct) {
            const int copies = repeat(rng);
            loop.insert(loop.end(), copies < 2 ? 2 + copies : 1, p);
        }
        if (round % 3 == 0) loop.push_back(loop.front());
        IndexSink sink(loop);
        triangulateLoop(loop, sink);
        // The same triangles as the loop of distinct points gives, by the points' place in it.
        std::vector<std::array<int, 3>> asDistinct;
        for (const std::array<int, 3>& t : sink.triangles) {
            std::array<int, 3> d;
            for (int i = 0; i < 3; ++i)
                d[i] = int(std::find_if(distinct.begin(), distinct.end(),
                                        [&](const UVPoint& p) { return p.x == loop[t[i]].x && p.y == loop[t[i]].y; }) -
                           distinct.begin());
            asDistinct.push_back(d);
        }
        EXPECT_EQ(fault(distinct, asDistinct, distinct.size() - 2), "") << text(loop);
    }
}

}  // namespace

namespace {

TEST(EarClipping, LoopsOfTheFurtherKindsAreSimpleClockwiseAndCoveredExactly) {
    // Spiral, zig-zag, triangle with exactly collinear sides, bowl whose corners lie within 1e-13
    // of their diagonals, flat arc and fan, short and long.
    const struct {
        const char* name;
        UVLoop (*loop)(int);
    } kinds[] = {{"spiral", trimtest::spiralLoop},
                 {"zig-zag", trimtest::zigZagLoop},
                 {"collinear triangle", trimtest::collinearTriangleLoop},
                 {"near-diagonal bowl", trimtest::nearDiagonalBowlLoop},
                 {"flat arc", trimtest::flatArcLoop},
                 {"fan", trimtest::fanLoop}};
    for (const auto& kind : kinds)
        for (int points : {10, 31, 1000}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(points) + " points");
            const UVLoop loop = kind.loop(points);
            EXPECT_GE(loop.size(), size_t(points - 1));
            ASSERT_TRUE(isSimpleClockwise(loop));
            const std::vector<std::array<int, 3>> triangles = triangleIndices(loop);
            EXPECT_EQ(fault(loop, triangles, loop.size() - 2), "");
            // Measured within a double step of 1 (2.2e-16, the flat arc of 1,000 points).
            EXPECT_NEAR(double(trianglesArea(loop, triangles) / exactArea(loop)), 1.0, 1e-15);
        }
}

}  // namespace
