// Ear clipping of clockwise loops: the order of the ears, loops without ears, blocking points,
// and area and orientation of the triangles of random simple loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry/nurbs/tests/trims/TrimTestUtil.h"
#include "geometry/nurbs/trims/EarClipping.h"
#include "geometry/nurbs/trims/LoopGeometry.h"

namespace {

using namespace QUtils;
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

// A clockwise star around the origin: sorted random angles, random radii.
UVLoop randomStarLoop(std::mt19937& rng, int points) {
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI), radius(0.2, 5.0);
    std::vector<double> angles(points);
    for (double& a : angles) a = angle(rng);
    std::sort(angles.begin(), angles.end(), std::greater<double>());
    UVLoop loop;
    for (double a : angles) {
        const double r = radius(rng);
        loop.push_back({r * std::cos(a), r * std::sin(a)});
    }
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

}  // namespace
