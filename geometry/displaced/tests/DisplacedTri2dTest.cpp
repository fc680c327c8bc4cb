// Height-field faces over a 2D displacement map: hits on the displaced surface, tiles, height
// levels, water, leaving a hit, mirrored UVs, moving faces, and their boxes and splits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MapFixtures.h"

using namespace QUtils;
using disptest::FunctionSampler;
using disptest::MapParams;
using meshtest::expectNear;

namespace {

float constantHalf(float, float) { return 0.5f; }

// Hits of straight-down rays on a flat face over a constant map lie on the plane z = h, with
// the face weights of (x, y).
TEST(DisplacedTri2d, ConstantMapIsTheAnalyticPlane) {
    FunctionSampler sampler(constantHalf);
    for (int precision : {1, 8})
        for (int tight : {0, 1}) {
            auto map = disptest::buildMap(sampler, MapParams{2.0f, 0.25f, 17, precision, tight});
            StaticDisplacedTri2d face;
            disptest::unitFace(face, *map);
            for (const auto& xy : {std::pair<double, double>{0.2, 0.3}, {0.05, 0.9}, {0.61, 0.13}}) {
                RayRecord ray = disptest::downRay(xy.first, xy.second);
                ASSERT_EQ(face.intersect(ray), 1) << precision << tight << xy.first;
                EXPECT_NEAR(ray.hitDistance, 5.0 - 1.25, 1e-5);
                EXPECT_EQ(ray.hitPrimitive, &face);
                EXPECT_NEAR(ray.hitBary[1], xy.first, 1e-5);
                EXPECT_NEAR(ray.hitBary[2], xy.second, 1e-5);
                Vector n;
                face.getGeomNormal(&n, ray);
                expectNear(normalize(n), Vector(0, 0, 1));
                face.getNormal(&n, ray);
                expectNear(normalize(n), Vector(0, 0, 1));
            }
            // Outside the face, and a ray whose interval ends above the surface.
            RayRecord outside = disptest::downRay(0.8, 0.8);
            EXPECT_EQ(face.intersect(outside), 0);
            RayRecord shortRay = disptest::downRay(0.2, 0.2);
            shortRay.tmax = 3.0;
            EXPECT_EQ(face.intersect(shortRay), 0);
        }
}

// Heights rising with v: the surface is z = a v + s between grid lines (exact on the cell
// triangles, which are planar in a linear field).
TEST(DisplacedTri2d, SlopedMapHitsAndShadingNormal) {
    FunctionSampler sampler([](float u, float v) { return u; });
    const float amount = 0.5f;
    auto map = disptest::buildMap(sampler, MapParams{amount, 0.0f, 33});
    StaticDisplacedTri2d face;
    disptest::unitFace(face, *map, 0.9f);  // UVs within one tile, away from the seam
    for (double x : {0.1, 0.3, 0.55}) {
        RayRecord ray = disptest::downRay(x, 0.2);
        ASSERT_EQ(face.intersect(ray), 1);
        const double u = x * 0.9;
        const double z = amount * std::floor(u * 32.0) / 32.0;  // grid points at j / 32
        EXPECT_GE(5.0 - ray.hitDistance, z - 1e-5);
        EXPECT_LE(5.0 - ray.hitDistance, amount * (std::floor(u * 32.0) + 1.0) / 32.0 + 1e-5);
        Vector n;
        face.getNormal(&n, ray);
        // dh/dx = amount x 0.9: the normal leans back along x.
        expectNear(normalize(n), normalize(Vector(-amount * 0.9f, 0, 1)), 1e-3f);
    }
}

TEST(DisplacedTri2d, FootprintOverTwoTilesIsCutAtTheBoundary) {
    FunctionSampler sampler([](float u, float v) { return 0.25f + 0.5f * v; });
    auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 9});
    StaticDisplacedTri2d face;
    disptest::unitFace(face, *map, 1.0f, 0.5f);  // u from 0.5 to 1.5
    EXPECT_EQ(face.startNode, map->root);
    for (double x : {0.2, 0.7}) {
        RayRecord ray = disptest::downRay(x, 0.1);
        ASSERT_EQ(face.intersect(ray), 1) << x;
        EXPECT_NEAR(ray.hitBary[1], x, 1e-4);
        // Column of the hit cell counts the tile: u = 0.5 + x in cells of 1/8.
        EXPECT_EQ(ray.hitData[2], int(std::floor((0.5 + x) * 8.0)));
    }
}

TEST(DisplacedTri2d, WaterLevelLetsRaysPassBelowIt) {
    FunctionSampler sampler(constantHalf);
    for (float water : {0.4f, 0.6f}) {
        auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 9, 8, 0, 1, water});
        StaticDisplacedTri2d face;
        disptest::unitFace(face, *map);
        RayRecord ray = disptest::downRay(0.3, 0.3);
        EXPECT_EQ(face.intersect(ray), water < 0.5f ? 1 : 0) << water;
    }
}

// A cell's hit ID is its number within the map's block of IDs: a ray leaving the cell skips it,
// while a ray leaving a primitive whose ID equals the bare cell number does not.
TEST(DisplacedTri2d, LeavingRayDoesNotHitItsCellAgain) {
    FunctionSampler sampler(constantHalf);
    auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 9});
    map->firstLeafID = 1000;
    StaticDisplacedTri2d face;
    disptest::unitFace(face, *map);
    RayRecord ray = disptest::downRay(0.3, 0.3);
    ASSERT_EQ(face.intersect(ray), 1);
    const uint32_t leaf = ray.hitID;
    EXPECT_EQ(leaf, uint32_t(1000 + 2 * 8 + 2));
    for (const Vector& dir : {Vector(0, 0, -1), Vector(0.01f, 0, 1)}) {
        RayRecord next;
        next.origin = TracePoint(0.3, 0.3, 0.5);
        next.dir = dir;
        next.skipID = leaf;
        EXPECT_EQ(face.intersect(next), 0);
    }
    RayRecord fromPrimitive = disptest::downRay(0.3, 0.3);
    fromPrimitive.skipID = 2 * 8 + 2;
    EXPECT_EQ(face.intersect(fromPrimitive), 1);
}

TEST(DisplacedTri2d, MirroredUVsGiveNormalsOnTheFaceSide) {
    FunctionSampler sampler([](float u, float v) { return 0.2f * u + 0.1f * v; });
    auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 17});
    StaticDisplacedTri2d plain, mirrored;
    disptest::unitFace(plain, *map, 0.5f, 0.25f);
    disptest::unitFace(mirrored, *map, 0.5f, 0.75f, true);
    EXPECT_EQ(plain.mirrored, 0);
    EXPECT_EQ(mirrored.mirrored, 1);
    for (StaticDisplacedTri2d* f : {&plain, &mirrored}) {
        RayRecord ray = disptest::downRay(0.3, 0.3);
        ASSERT_EQ(f->intersect(ray), 1);
        Vector g, s;
        f->getGeomNormal(&g, ray);
        f->getNormal(&s, ray);
        EXPECT_GT(g.z, 0.0f) << f->mirrored;
        EXPECT_GT(s.z, 0.0f) << f->mirrored;
    }
}

TEST(DisplacedTri2d, RayStartingInsideTheShellCrossesItOnceAndMisses) {
    FunctionSampler sampler([](float u, float v) { return u * v; });
    auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 9});
    StaticDisplacedTri2d face;
    disptest::unitFace(face, *map);
    // Upwards from just below the top of the shell, above the surface: only the top is crossed.
    RayRecord ray;
    ray.origin = TracePoint(0.3, 0.3, double(face.hmax) - 1e-3);
    ray.dir = Vector(0, 0, 1);
    EXPECT_EQ(face.intersect(ray), 0);
    // Downwards from there the ray enters through the top and leaves through the bottom: a hit.
    RayRecord down = disptest::downRay(0.3, 0.3);
    EXPECT_EQ(face.intersect(down), 1);
}

TEST(DisplacedTri2d, FacesWithBrokenUVsOrHugeFootprints) {
    FunctionSampler sampler([](float u, float v) { return u + v; });
    auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 9, 8, 1});
    const Vector p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float badU[3] = {0.0f, nan, 0.0f}, v[3] = {0.0f, 0.0f, 1.0f};
    StaticDisplacedTri2d broken;
    disptest::setUpFace(broken, *map, p, n, badU, v);
    EXPECT_TRUE(broken.bbox().isEmpty());
    RayRecord ray = disptest::downRay(0.2, 0.2);
    EXPECT_EQ(broken.intersect(ray), 0);

    // Tight bounds over more than 64 tiles take the whole map's range.
    const float hugeU[3] = {0.0f, 1e6f, 0.0f};
    StaticDisplacedTri2d huge;
    disptest::setUpFace(huge, *map, p, n, hugeU, v);
    EXPECT_EQ(huge.hmin, map->root->minHeight - 1e-6f);
    EXPECT_EQ(huge.hmax, map->root->maxHeight + 1e-6f);
    RayRecord r2 = disptest::downRay(0.2, 0.2);
    huge.intersect(r2);  // bounded work; hit or miss is the map's
}

TEST(DisplacedTri2d, BoxAndSplitBelowAllCorners) {
    FunctionSampler sampler(constantHalf);
    auto map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 9});
    StaticDisplacedTri2d face;
    disptest::unitFace(face, *map);
    const StaticBox box = face.bbox();
    expectNear(box.pmin, Vector(0, 0, face.hmin), 1e-6f);
    expectNear(box.pmax, Vector(1, 1, face.hmax), 1e-6f);
    StaticBox lo, hi;
    face.splitBBox(2, -1.0f, lo, hi);
    EXPECT_EQ(lo.pmin, Vector(1e20f, 1e20f, 1e20f));
    EXPECT_EQ(lo.pmax, Vector(-1e20f, -1e20f, -1.0f));
    EXPECT_EQ(hi.pmax, box.pmax);
    EXPECT_EQ(hi.pmin, Vector(0, 0, -1.0f));
    face.splitBBox(0, 0.5f, lo, hi);
    EXPECT_EQ(lo.pmax.x, 0.5f);
    EXPECT_EQ(hi.pmin.x, 0.5f);
    EXPECT_EQ(lo.pmin.x, 0.0f);
    EXPECT_EQ(hi.pmax.x, 1.0f);
    EXPECT_NEAR(lo.pmax.y, 1.0f, 1e-6f);  // the crossing of edge 1-2 at x = 0.5 reaches y = 0.5; corner 2 y = 1
    EXPECT_NEAR(hi.pmax.y, 0.5f, 1e-6f);
}

class MovingFace : public ::testing::Test {
protected:
    void SetUp() override {
        map = disptest::buildMap(sampler, MapParams{1.0f, 0.0f, 9});
        // Moves up by 1 between t0 = 0.25 and t1 = 0.75; normals tilt towards +x.
        const Vector p0[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const Vector p1[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
        const Vector n0[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        const Vector n1[3] = {{0.2f, 0, 1}, {0.2f, 0, 1}, {0.2f, 0, 1}};
        const float u[3] = {0, 1, 0}, v[3] = {0, 0, 1};
        disptest::setUpFace(face.shared, *map, p0, n0, u, v);
        face.init(p0, p1, n0, n1, 0.25f, 0.75f);
    }
    FunctionSampler sampler{constantHalf};
    std::unique_ptr<DisplacementMap2d> map;
    MovingDisplacedTri2d face;
};

TEST_F(MovingFace, ClosedIntervalAndSnapshotHeight) {
    for (float time : {0.25f, 0.5f, 0.75f}) {
        RayRecord ray = disptest::downRay(0.2, 0.2);
        ray.time = time;
        ASSERT_EQ(face.intersect(ray), 1) << time;
        EXPECT_EQ(ray.hitPrimitive, &face);
        // Position z = 2 (t - 0.25), normal (0.4 (t - 0.25), 0, 1) scaled by the height 0.5.
        EXPECT_NEAR(5.0 - ray.hitDistance, 2.0 * (time - 0.25) + 0.5, 1e-4);
    }
    for (float time : {0.2f, 0.76f}) {
        RayRecord ray = disptest::downRay(0.2, 0.2);
        ray.time = time;
        EXPECT_EQ(face.intersect(ray), 0) << time;
    }
    const MovingBox box = face.bbox();
    EXPECT_EQ(box.t0, 0.25f);
    EXPECT_EQ(box.t1, 0.75f);
    // At time 0 (extrapolated) the face sits at z = -0.5.
    EXPECT_NEAR(box.position.pmin.z, -0.5f + face.shared.hmin * 1.0f, 1e-5f);
    EXPECT_NEAR(box.velocity.pmax.z, 2.0f, 1e-5f);
}

TEST_F(MovingFace, VanishingShadingNormalFallsBackToTimeZeroNormals) {
    for (int i = 0; i < 3; ++i) face.shared.dPdu[i] = face.shared.dPdv[i] = Vector();
    face.shared.map = map.get();
    RayRecord ray = disptest::downRay(0.2, 0.2);
    ray.time = 0.75f;
    ASSERT_EQ(face.intersect(ray), 1);
    Vector n;
    face.getNormal(&n, ray);
    // Time-0 normals are (-0.1, 0, 1) (extrapolated); the snapshot's at 0.75 are (0.2, 0, 1).
    EXPECT_LT(n.x, 0.0f);
    expectNear(normalize(n), normalize(Vector(-0.1f, 0, 1)), 1e-4f);
}

TEST_F(MovingFace, VelocitySplitSortsCornersByVelocity) {
    const MovingBox whole = face.bbox();
    for (int code : {4, 5, 6}) {
        const int axis = code % 4;
        const float x = 0.5f * (whole.velocity.pmin[axis] + whole.velocity.pmax[axis]);
        MovingBox lo, hi;
        face.splitBBox(code, x, lo, hi);
        EXPECT_EQ(lo.velocity.pmax[axis], x) << code;
        EXPECT_EQ(hi.velocity.pmin[axis], x) << code;
        EXPECT_LE(lo.velocity.pmin[axis], x);
        EXPECT_GE(hi.velocity.pmax[axis], x);
        EXPECT_EQ(lo.t0, 0.25f);
        EXPECT_EQ(hi.t1, 0.75f);
        // Each side's position box lies within the whole one.
        for (const MovingBox* b : {&lo, &hi})
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(b->position.pmin[k], whole.position.pmin[k] - 1e-5f);
                EXPECT_LE(b->position.pmax[k], whole.position.pmax[k] + 1e-5f);
            }
    }
    // Corner velocities along x are 0.4 h (h = hmin or hmax, about 0.5): a plane at 0.1 lies
    // below all of them, so the first output is empty but for the plane.
    MovingBox lo, hi;
    face.splitBBox(4, 0.1f, lo, hi);
    EXPECT_EQ(lo.velocity.pmin, Vector(1e20f, 1e20f, 1e20f));
    EXPECT_EQ(lo.velocity.pmax, Vector(0.1f, -1e20f, -1e20f));
    EXPECT_EQ(lo.t0, 1e20f);
    EXPECT_NEAR(hi.velocity.pmax.x, 0.4f * face.shared.hmax, 1e-5f);
    EXPECT_EQ(hi.velocity.pmin.x, 0.1f);
    EXPECT_EQ(hi.position.pmax, whole.position.pmax);
}

}  // namespace
