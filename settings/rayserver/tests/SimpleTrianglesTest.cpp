// The ray server's triangles as the core sees them after a hit: normals and the operations
// they answer or pass on to their owner.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "settings/rayserver/tests/RayServerFixtures.h"

namespace {

using namespace rstest;
using QUtils::Vector;

// EXPECT_FLOAT_EQ allows a few units in the last place and treats -0 and 0 as equal, which matters
// for cross products with zero components.
void expectVector(const Vector& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// The normal is the cross product of the edges from vertex 0 to vertices 1 and 2, so swapping
// those two flips its sign. Its length is twice the area: edges of 2 and 3 at a right angle give
// 6.
TEST(SimpleStaticTriangle, GeometricNormalFollowsTheVertexOrder) {
    const struct {
        std::initializer_list<float> v;
        float n[3];
    } cases[] = {
        {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1}},
        {{0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, -1}},
        {{0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 0}},   // collinear
        {{1, 2, 3, 3, 2, 3, 1, 2, 6}, {0, -6, 0}},  // edges (2, 0, 0) and (0, 0, 3), not normalised
    };
    for (const auto& c : cases) {
        SimpleStaticTriangle t = triangle(1, c.v);
        Vector n, bundleNormal;
        QUtils::RayHit ray;
        expectVector(*t.getGeomNormal(&n, ray), c.n[0], c.n[1], c.n[2]);
        expectVector(*t.getNormal(&n, ray), c.n[0], c.n[1], c.n[2]);
        auto rays = std::make_unique<QUtils::RayBundle>();
        auto hits = std::make_unique<QUtils::HitBundle>();
        // Neither the ray nor the bundles are filled in: a static triangle's normal depends on its
        // vertices alone, whatever the index.
        expectVector(*t.getGeomNormalBundle(&bundleNormal, *rays, *hits, 5), c.n[0], c.n[1], c.n[2]);
    }
}

// A moving triangle holding edges: (1, 0, 0) and (0, 1, 0) at the start, twice that at the end.
SimpleMovingTriangle growingTriangle(float t0, float t1) {
    // Components not set below must start at zero, or the normals would not point straight along
    // z.
    SimpleMovingTriangle t;
    for (int s = 0; s < 2; ++s) {
        const float scale = s == 0 ? 1.0f : 2.0f;
        // Slots 1 and 2 hold edges, not vertices. The 5 would spoil the normal if slot 0 were ever
        // subtracted from them.
        for (int k = 0; k < 3; ++k) t.v[s][0][k] = 5.0f;  // vertex 0 does not matter
        t.v[s][1][0] = scale;
        t.v[s][2][1] = scale;
    }
    t.t0 = t0;
    t.t1 = t1;
    return t;
}

// The edges are interpolated, not the normals. At time 0.4 the fraction is 0.2 / 0.4 = 0.5, the
// edges are 1.5 long and z is 1.5 * 1.5 = 2.25; halfway between the end normals 1 and 4 would be
// 2.5.
TEST(SimpleMovingTriangle, NormalInterpolatesTheEdges) {
    SimpleMovingTriangle t = growingTriangle(0.2f, 0.6f);
    const struct {
        float time;
        float z;
    } cases[] = {{0.2f, 1.0f}, {0.4f, 2.25f} /* edges 1.5 times the start */, {0.6f, 4.0f}};
    for (const auto& c : cases) {
        QUtils::RayHit ray;
        ray.time = c.time;
        Vector n;
        expectVector(*t.getGeomNormal(&n, ray), 0, 0, c.z);
        auto rays = std::make_unique<QUtils::RayBundle>();
        auto hits = std::make_unique<QUtils::HitBundle>();
        // The bundle form takes its time from the bundle at the index passed, not from the single
        // ray.
        rays->time[3] = c.time;
        expectVector(*t.getNormal(&n, ray), 0, 0, c.z);
        expectVector(*t.getGeomNormalBundle(&n, *rays, *hits, 3), 0, 0, c.z);
    }
}

TEST(SimpleMovingTriangle, EqualTimesGiveTheStartNormal) {
    SimpleMovingTriangle t = growingTriangle(0.5f, 0.5f);
    // With equal times the fraction would divide by zero, so it is 0 and the start edges are used,
    // giving z = 1 instead of 4.
    EXPECT_EQ(t.fraction(0.7f), 0.0f);
    QUtils::RayHit ray;
    ray.time = 0.7f;
    Vector n;
    expectVector(*t.getGeomNormal(&n, ray), 0, 0, 1);
}

// An owner that answers the forwarded questions with marks of its own.
class Owner : public QUtils::GeometryGenerator {
public:
    uintptr_t getInstanceObject() override { return 42; }
    void* getAuxInterface() override { return this; }
    void setupHit(const QUtils::RayHit&, QUtils::HitInfo&) override { ++setups; }
    int setups = 0;
};

template <class T>
void expectPrimitiveOperations(T& t, int type) {
    Owner owner;
    // The owner is local to this function, so the triangle must not forward anything to it after
    // the return.
    t.owner = &owner;
    QUtils::RayHit ray;
    QUtils::HitInfo info;
    EXPECT_EQ(t.isGenerator(), 0);
    EXPECT_EQ(t.expand(nullptr, 0, nullptr), 0);
    EXPECT_EQ(t.collapse(nullptr, 0, nullptr), 0);
    // The size is that of the triangle object alone; the owner is not included.
    EXPECT_EQ(t.getMemorySize(), static_cast<int>(sizeof(T)));
    EXPECT_EQ(t.getFaceIndex(nullptr), -1);
    EXPECT_EQ(t.getInstanceObject(), 42u);
    EXPECT_EQ(t.getAuxInterface(), &owner);
    t.setupHit(ray, info);
    EXPECT_EQ(owner.setups, 1);
    // A triangle asked on its own reports no hit; for static ones the tree's leaves do the
    // testing.
    EXPECT_EQ(t.intersect(ray), 0);
    EXPECT_EQ(t.getPrimitiveType(), type);
}

TEST(SimpleTriangles, PrimitiveOperations) {
    SimpleStaticTriangle s = triangle(1, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    expectPrimitiveOperations(s, 256);
    SimpleMovingTriangle m = growingTriangle(0.0f, 1.0f);
    expectPrimitiveOperations(m, 512);
}

}  // namespace
