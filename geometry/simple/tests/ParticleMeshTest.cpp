// Spheres and sprites: a copy of the instanced mesh at every particle, numbered per particle
// and face, matched by id across motion intervals, shaded with the particle's number and face.
#include <gtest/gtest.h>

#include <memory>

#include "geometry/simple/tests/ParticleScene.h"

namespace {

using namespace simpletest;

const std::vector<Vector> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
// Three triangles side by side along x, two units apart.
const std::vector<Vector> kThreeTriangles = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0},
                                             {2, 1, 0}, {4, 0, 0}, {5, 0, 0}, {4, 1, 0}};
// The square from -1 to 1 in x and y at height z.
std::vector<Vector> square(float z) { return {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}}; }
const std::vector<int> kSquareFaces = {0, 1, 2, 0, 2, 3};

void expectCorners(const CollectedTriangle& t, const std::vector<Vector>& corners) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(t.start[k].x, corners[size_t(k)].x) << k;
        EXPECT_FLOAT_EQ(t.start[k].y, corners[size_t(k)].y) << k;
        EXPECT_FLOAT_EQ(t.start[k].z, corners[size_t(k)].z) << k;
    }
}

// Index 0 is never rendered; particle i copies the mesh scaled by its radius (0.5 past the end
// of the radii) under the node's transform.
TEST(ParticleMesh, SpheresCopyTheMeshPerParticle) {
    struct Case {
        std::vector<float> radii;
        std::vector<Vector> first, second;
    } cases[] = {
        {{5, 1, 2}, {{20, 0, 5}, {22, 0, 5}, {20, 2, 5}}, {{40, 0, 5}, {44, 0, 5}, {40, 4, 5}}},
        {{5}, {{20, 0, 5}, {21, 0, 5}, {20, 1, 5}}, {{40, 0, 5}, {41, 0, 5}, {40, 1, 5}}},
    };
    for (const Case& c : cases) {
        ParticleScene s(7);
        s.useMesh(kTriangle, {0, 1, 2});
        s.set("positions", ParamItem::vectorList({{9, 9, 9}, {10, 0, 0}, {20, 0, 0}}));
        s.set("radii", ParamItem::floatList(c.radii));
        s.begin();
        ParticleInstance* node = s.meshNode({TraceTransform(Matrix(2.0f), TracePoint(0, 0, 5))});
        ASSERT_NE(node->staticGen, nullptr);
        const std::vector<CollectedTriangle>& tris = s.collector().getTriangles();
        ASSERT_EQ(tris.size(), 2u);
        const int first = node->staticGen->firstTriangle;
        EXPECT_EQ(s.collector().nextFaceID, first + 2);
        for (const CollectedTriangle& t : tris) {
            EXPECT_EQ(t.owner, node->staticGen);
            ASSERT_TRUE(t.faceID == first || t.faceID == first + 1);
            expectCorners(t, t.faceID == first ? c.first : c.second);
        }
    }
}

TEST(ParticleMesh, HitReportsParticleAndFace) {
    ParticleScene s(7);
    s.useMesh(kThreeTriangles, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    s.set("positions", ParamItem::vectorList({{0, 0, 0}, {0, 0, 0}, {0, 10, 0}, {0, 20, 0}}));
    s.set("radii", ParamItem::floatList({1, 1, 1, 1}));
    s.begin();
    ParticleInstance* node = s.meshNode();
    RayRecord ray = makeRay({2.2, 20.2, 10}, {0, 0, -1});
    IntersectionData record;
    ASSERT_EQ(s.trace(ray, record), 1);
    EXPECT_EQ(ray.faceIndex, node->staticGen->firstTriangle + 7);
    EXPECT_EQ(record.particleIndex[0], 2);
    EXPECT_EQ(record.particleIndex[1], 2);
    EXPECT_EQ(record.faceIndex, 1);
    EXPECT_EQ(record.p0, Vector(2, 20, 0));
    EXPECT_EQ(record.edge1, Vector(1, 0, 0));
    EXPECT_EQ(record.edge2, Vector(0, 1, 0));
    EXPECT_EQ(record.geomNormal, Vector(0, 0, 1));
    EXPECT_NEAR(record.bary[1], 0.2f, 1e-6f);
    EXPECT_NEAR(record.bary[2], 0.2f, 1e-6f);
    EXPECT_DOUBLE_EQ(record.distance, 10.0);
    EXPECT_EQ(record.shadeInstance, node->staticGen->getShadeInstance());
}

// Sprites keep the mesh's size times half the sprite size, turned to the camera, whatever the
// node's scale: a -1..1 square with width and height 2 is a square of side 2.
TEST(ParticleMesh, SpritesFaceTheCamera) {
    ParticleScene s(8);
    s.useMesh(square(0), kSquareFaces);
    s.set("positions", ParamItem::vectorList({{0, 0, 0}, {1, 1, 1}}));
    s.set("sprite_size_x", ParamItem::fromFloat(2));
    s.set("sprite_size_y", ParamItem::fromFloat(2));
    // The camera looks along -y: its x axis is world x, its y axis world z.
    s.renderer().frame.cameraToWorld = TraceTransform(Matrix(Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0)),
                                                      TracePoint(0, -100, 0));
    s.begin();
    s.meshNode({TraceTransform(Matrix(3.0f), TracePoint())});
    StaticBox extent;
    for (const CollectedTriangle& t : s.collector().getTriangles())
        for (const Vector& p : t.start) extent.add(p);
    EXPECT_EQ(s.collector().getTriangles().size(), 2u);
    EXPECT_EQ(extent.pmin, Vector(2, 3, 2));
    EXPECT_EQ(extent.pmax, Vector(4, 3, 4));
}

// Id 1 is gone by the end of the interval: its copy is left out, its triangle number unused.
TEST(ParticleMesh, MovingCopiesMatchedById) {
    ParticleScene s(7);
    s.useMesh(kTriangle, {0, 1, 2});
    s.keys("positions", ParamItem::vectorList({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}),
           ParamItem::vectorList({{0, 0, 0}, {22, 0, 0}}));
    s.keys("ids", ParamItem::intList({0, 1, 2}), ParamItem::intList({0, 2}));
    s.begin();
    ParticleInstance* node = s.meshNode({TraceTransform(1), TraceTransform(1)});
    ASSERT_EQ(node->movingCount, 1);
    MovingParticleGeomGen* gen = node->movingGens[0];
    const std::vector<CollectedTriangle>& tris = s.collector().getTriangles();
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(tris[0].faceID, gen->firstTriangle + 1);
    EXPECT_EQ(tris[0].moving, 1);
    EXPECT_EQ(tris[0].start[0], Vector(20, 0, 0));
    EXPECT_EQ(tris[0].end[0], Vector(22, 0, 0));
    EXPECT_EQ(tris[0].end[1], Vector(22.5f, 0, 0));
    EXPECT_EQ(tris[0].t0, 0.0);
    EXPECT_EQ(tris[0].t1, 1.0);

    // Halfway the copy has moved by 1; a packet of rays is set up lane by lane as single rays.
    RayRecord lanes[2] = {makeRay({21.1, 0.1, 10}, {0, 0, -1}), makeRay({21.2, 0.2, 10}, {0, 0, -1})};
    IntersectionData single[2];
    for (int k = 0; k < 2; ++k) {
        lanes[k].time = 0.5f;
        ASSERT_EQ(s.trace(lanes[k], single[k]), 1);
    }
    EXPECT_EQ(single[0].particleIndex[0], 1);
    EXPECT_EQ(single[0].p0, Vector(21, 0, 0));
    // A bundle's origins are single precision: the hit points agree to that.
    auto rays = std::make_unique<RayBundle>();
    auto hits = std::make_unique<HitBundle>();
    for (int k = 0; k < 2; ++k) setBundleRay(*rays, *hits, k, lanes[k]);
    const uint8_t laneIndices[2] = {0, 1};
    gen->setupHitBundle(*rays, *hits, laneIndices, 2);
    const IntersectionData* packet = hits->info;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(packet[k].particleIndex[0], single[k].particleIndex[0]);
        EXPECT_EQ(packet[k].p0, single[k].p0);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(packet[k].point[a], single[k].point[a], 1e-5);
        EXPECT_EQ(packet[k].geomNormal, single[k].geomNormal);
    }
}

// One position or none builds nothing and reserves no triangle numbers; faces that name a
// vertex the mesh does not have are left out.
TEST(ParticleMesh, NothingToBuildAndBadFaces) {
    for (const std::vector<Vector>& positions : {std::vector<Vector>{}, std::vector<Vector>{{1, 1, 1}}}) {
        ParticleScene s(7);
        s.useMesh(kTriangle, {0, 1, 2});
        s.set("positions", ParamItem::vectorList(positions));
        s.begin();
        s.meshNode();
        EXPECT_EQ(s.collector().getTriangles().size(), 0u);
        EXPECT_EQ(s.collector().nextFaceID, 0);
    }
    ParticleScene s(7);
    s.useMesh(kTriangle, {0, 1, 2, 0, 1, 9});
    s.set("positions", ParamItem::vectorList({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
    s.begin();
    s.meshNode();
    EXPECT_EQ(s.collector().getTriangles().size(), 2u);
    EXPECT_EQ(s.collector().nextFaceID, 4);
}

// Spheres hit the mesh copy around each particle at its analytic distance.
TEST(ParticleMesh, SpheresEndToEnd) {
    ParticleScene s(7);
    s.useMesh(square(1), kSquareFaces);
    s.set("positions", ParamItem::vectorList({{0, 0, 0}, {0, 0, 0}, {5, 0, 0}}));
    s.set("radii", ParamItem::floatList({0, 1, 2}));
    s.begin();
    s.meshNode({TraceTransform(Matrix(1.0f), TracePoint(0, 0, -1))});
    struct Case {
        TracePoint origin;
        double distance;
        int particle;
    } cases[] = {{{0.5, 0.5, 10}, 10.0, 0}, {{5.5, -1.5, 10}, 9.0, 1}, {{2.5, 0, 10}, -1.0, -1}};
    for (const Case& c : cases) {
        RayRecord ray = makeRay(c.origin, {0, 0, -1});
        IntersectionData record;
        ASSERT_EQ(s.trace(ray, record), c.distance < 0 ? 0 : 1);
        if (c.distance < 0) continue;
        EXPECT_DOUBLE_EQ(ray.hitDistance, c.distance);
        EXPECT_EQ(record.particleIndex[0], c.particle);
    }
}

}  // namespace
