// Pooled triangles: the exact hit test (single rays and bundles), motion, bounds and split
// bounds, type codes and pool lists.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "geometry/smoothed/Triangles.h"

using namespace QUtils;

namespace {

constexpr uint32_t kId = 77;

// Right triangle in z = 0: a ray down from (x, y, 1) hits at distance 1 with weights
// (1 - x - y, x, y).
struct UnitTriangle {
    StaticTriangleList list;
    StaticTriangle* tri;
    UnitTriangle() {
        tri = createStaticTriangle(list, nullptr, kId);
        tri->p[0] = Vector(0, 0, 0);
        tri->p[1] = Vector(1, 0, 0);
        tri->p[2] = Vector(0, 1, 0);
    }
    ~UnitTriangle() { list.clear(); }
};

RayRecord ray(TracePoint o, Vector d, double tmin = 0.0, double tmax = 1e18) {
    RayRecord r;
    r.origin = o;
    r.dir = d;
    r.tmin = tmin;
    r.tmax = tmax;
    return r;
}

TEST(Triangle, HitTestCases) {
    UnitTriangle t;
    const Vector down(0, 0, -1);
    struct Case {
        const char* name;
        RayRecord r;
        int hit;
        float bary[3];
    } cases[] = {
        {"inside", ray({0.25, 0.25, 1}, down), 1, {0.5f, 0.25f, 0.25f}},
        {"through a vertex", ray({0, 0, 1}, down), 1, {1, 0, 0}},
        {"on the long edge", ray({0.5, 0.5, 1}, down), 1, {0, 0.5f, 0.5f}},
        {"on a short edge", ray({0.5, 0, 1}, down), 1, {0.5f, 0.5f, 0}},
        {"outside", ray({0.6, 0.6, 1}, down), 0, {}},
        {"behind the origin", ray({0.25, 0.25, -1}, down), 0, {}},
        {"parallel", ray({0.2, 0.2, 0}, Vector(1, 0, 0)), 0, {}},
        {"back side", ray({0.25, 0.25, -1}, Vector(0, 0, 1)), 1, {0.5f, 0.25f, 0.25f}},
        {"at tMax", ray({0.25, 0.25, 1}, down, 0.5, 1.0), 0, {}},
        {"at tMin", ray({0.25, 0.25, 1}, down, 1.0, 3.0), 0, {}},
        {"at tMax, bounds reversed", ray({0.25, 0.25, 1}, down, 1.0, 0.5), 0, {}},
        {"inside reversed bounds", ray({0.25, 0.25, 1}, down, 3.0, 0.5), 1, {0.5f, 0.25f, 0.25f}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = c.r.hitDistance;
        EXPECT_EQ(t.tri->intersect(c.r), c.hit);
        if (c.hit) {
            EXPECT_EQ(c.r.hitDistance, 1.0);
            EXPECT_EQ(c.r.hitPrimitive, t.tri);
            EXPECT_EQ(c.r.hitID, kId);
            for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c.r.hitBary[i], c.bary[i]);
        } else {
            EXPECT_EQ(c.r.hitDistance, before);
            EXPECT_EQ(c.r.hitPrimitive, nullptr);
        }
    }
}

TEST(Triangle, CurrentHitAndSkipIdentifier) {
    UnitTriangle t;
    RayRecord r = ray({0.25, 0.25, 1}, Vector(0, 0, -1));
    r.hitDistance = 1.0;  // a hit at exactly the current distance is not nearer
    EXPECT_EQ(t.tri->intersect(r), 0);
    r.hitDistance = 1.0000001;
    EXPECT_EQ(t.tri->intersect(r), 1);
    r = ray({0.25, 0.25, 1}, Vector(0, 0, -1));
    r.skipID = kId;
    EXPECT_EQ(t.tri->intersect(r), 0);
}

TEST(Triangle, NormalTypeAndBounds) {
    UnitTriangle t;
    Vector n;
    EXPECT_EQ(t.tri->getNormal(&n, RayRecord()), &n);  // flat: the shading normal is the geometric one
    EXPECT_EQ(n, Vector(0, 0, 1));                     // unnormalised: twice the area, along the vertex order
    EXPECT_EQ(t.tri->getPrimitiveType(), 0x300);
    EXPECT_EQ(t.tri->getSurfaceFlag(), 1);
    EXPECT_EQ(t.tri->getFaceIndex(t.tri), -1);
    EXPECT_EQ(t.tri->isGenerator(), 0);
    const StaticBox box = t.tri->bbox();
    EXPECT_EQ(box.pmin, Vector(0, 0, 0));
    EXPECT_EQ(box.pmax, Vector(1, 1, 0));
    EXPECT_EQ(t.tri->owner, nullptr);
    EXPECT_EQ(t.tri->primitiveId, kId);
}

TEST(Triangle, SplitBoxCases) {
    UnitTriangle t;
    const Vector lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
    struct Case {
        const char* name;
        int axis;
        float value;
        StaticBox lower, upper;
    } cases[] = {
        {"all on the plane", 2, 0.0f, {{0, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}}},
        {"all below", 0, 2.0f, {{0, 0, 0}, {2, 1, 0}}, {{2, lo.y, lo.z}, hi}},
        {"all above", 1, -1.0f, {lo, {hi.x, -1, hi.z}}, {{0, -1, 0}, {1, 1, 0}}},
        {"crossing", 0, 0.5f, {{0, 0, 0}, {0.5f, 1, 0}}, {{0.5f, 0, 0}, {1, 0.5f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaticBox lower(Vector(5, 5, 5), Vector(6, 6, 6)), upper = lower;
        t.tri->splitBBox(c.axis, c.value, lower, upper);
        EXPECT_EQ(lower.pmin, c.lower.pmin);
        EXPECT_EQ(lower.pmax, c.lower.pmax);
        EXPECT_EQ(upper.pmin, c.upper.pmin);
        EXPECT_EQ(upper.pmax, c.upper.pmax);
    }
}

struct MovingFixture {
    MovingTriangleList list;
    MovingTriangle* tri;
    // The unit triangle moving up by 1 between times 0.25 and 0.75.
    MovingFixture() {
        tri = createMovingTriangle(list, nullptr, kId);
        const Vector p0[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const Vector p1[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
        setupMotion(*tri, p0, p1, 0.25f, 0.75f);
    }
    ~MovingFixture() { list.clear(); }
};

TEST(MovingTriangle, HitOnlyWithinItsInterval) {
    MovingFixture m;
    EXPECT_EQ(m.tri->getPrimitiveType(), 0x500);
    struct Case {
        float time;
        int hit;
        double distance;
    } cases[] = {{0.25f, 1, 2.0}, {0.5f, 1, 1.5}, {0.75f, 0, 0}, {0.2f, 0, 0}};
    for (const Case& c : cases) {
        RayRecord r = ray({0.25, 0.25, 2}, Vector(0, 0, -1));
        r.time = c.time;
        EXPECT_EQ(m.tri->intersect(r), c.hit) << c.time;
        if (c.hit) {
            EXPECT_DOUBLE_EQ(r.hitDistance, c.distance) << c.time;
        }
    }
}

TEST(MovingTriangle, SetupMotionReproducesBothEnds) {
    MovingTriangleList list;
    MovingTriangle* tri = createMovingTriangle(list, nullptr, 1);
    const Vector p0[3] = {{1.5f, -2, 3}, {100, 0.1f, 7}, {-4, 9, 0.3f}};
    const Vector p1[3] = {{2.5f, -1, 2}, {99, 0.7f, 7.5f}, {-3, 10, 1.3f}};
    setupMotion(*tri, p0, p1, 0.4f, 0.6f);
    for (int i = 0; i < 3; ++i)
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(tri->vertexAt(i, 0.4f)[a], p0[i][a], 1e-4f);
            EXPECT_NEAR(tri->vertexAt(i, 0.6f)[a], p1[i][a], 1e-4f);
        }
    // Equal times: no division by zero, the triangle stands still at p0.
    setupMotion(*tri, p0, p1, 0.5f, 0.5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tri->velocity[i], Vector());
        EXPECT_EQ(tri->vertexAt(i, 0.5f), p0[i]);
    }
    list.clear();
}

TEST(MovingTriangle, BoundsAndSplit) {
    MovingTriangleList list;
    MovingTriangle* tri = createMovingTriangle(list, nullptr, 1);
    tri->tStart = 0.25f;
    tri->tEnd = 0.75f;
    tri->base[0] = Vector(0, 0, 0);
    tri->base[1] = Vector(1, 0, 0);
    tri->base[2] = Vector(0, 1, 0);
    tri->velocity[1] = Vector(2, 0, 0);
    const MovingBox box = tri->bbox();
    EXPECT_EQ(box.t0, 0.25f);
    EXPECT_EQ(box.t1, 0.75f);
    EXPECT_EQ(box.position.pmax, Vector(1, 1, 0));
    EXPECT_EQ(box.velocity.pmax, Vector(2, 0, 0));

    // Split the velocities on x at 1: vertices 0 and 2 below, 1 above, two edges cross.
    MovingBox lower, upper;
    tri->splitBBox(4, 1.0f, lower, upper);
    EXPECT_EQ(lower.position.pmin, Vector(0, 0, 0));
    EXPECT_EQ(lower.position.pmax, Vector(0.5f, 1, 0));
    EXPECT_EQ(lower.velocity.pmin, Vector(0, 0, 0));
    EXPECT_EQ(lower.velocity.pmax, Vector(1, 0, 0));
    EXPECT_EQ(upper.position.pmin, Vector(0.5f, 0, 0));
    EXPECT_EQ(upper.position.pmax, Vector(1, 0.5f, 0));
    EXPECT_EQ(upper.velocity.pmin, Vector(1, 0, 0));
    EXPECT_EQ(upper.velocity.pmax, Vector(2, 0, 0));
    EXPECT_EQ(lower.t0, 0.25f);
    EXPECT_EQ(upper.t1, 0.75f);

    // Positions on y at 2: everything below; the upper box stays empty but for y.
    tri->splitBBox(1, 2.0f, lower, upper);
    EXPECT_EQ(lower.position.pmax, Vector(1, 2, 0));
    EXPECT_EQ(upper.position.pmin, Vector(1e20f, 2, 1e20f));
    EXPECT_EQ(upper.position.pmax, Vector(-1e20f, -1e20f, -1e20f));
    EXPECT_EQ(upper.velocity.pmin, Vector(1e20f, 1e20f, 1e20f));
    list.clear();
}

TEST(TriangleBundle, CountZeroWritesNothing) {
    UnitTriangle t;
    RayBundle rays{};
    HitBundle hits, before;
    std::memset(static_cast<void*>(&hits), 0xAB, sizeof(hits));
    std::memcpy(static_cast<void*>(&before), &hits, sizeof(hits));
    const uint8_t index = 0;
    const double bound = 1e18;
    EXPECT_EQ(t.tri->intersectBundle(rays, hits, &bound, &bound, &index, 0), 0);
    EXPECT_EQ(std::memcmp(&hits, &before, sizeof(hits)), 0);
}

TEST(TriangleBundle, AgreesWithSingleRays) {
    UnitTriangle t;
    t.tri->p[1] = Vector(1.5f, 0.2f, -0.3f);
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> pos(-1.0f, 2.0f), dir(-1.0f, 1.0f);
    RayBundle rays;
    HitBundle hits;
    double tMin[rayBundleLanes], tMax[rayBundleLanes];
    uint8_t lanes[rayBundleLanes];
    for (int round = 0; round < 20; ++round) {
        // Rays from above aimed near the triangle; some skip it, every other lane is listed.
        unsigned count = 0;
        for (int i = 0; i < rayBundleLanes; ++i) {
            rays.originX[i] = pos(rng);
            rays.originY[i] = pos(rng);
            rays.originZ[i] = 2.0f;
            rays.dirX[i] = dir(rng) * 0.5f;
            rays.dirY[i] = dir(rng) * 0.5f;
            rays.dirZ[i] = -1.0f;
            rays.skipID[i] = i % 7 == 0 ? kId : 0;
            hits.hit[i] = 0;
            hits.distance[i] = i % 5 == 0 ? 1.9 : 1e18;
            tMin[i] = i % 3 == 0 ? 2.1 : 0.0;
            if ((i + round) % 2 == 0) lanes[count++] = uint8_t(i);
        }
        for (unsigned k = 0; k < count; ++k) tMax[k] = k % 4 == 0 ? 2.05 : 10.0;
        const HitBundle start = hits;
        const int any = t.tri->intersectBundle(rays, hits, tMin, tMax, lanes, count);
        int expectedAny = 0;
        for (unsigned k = 0; k < count; ++k) {
            const int i = lanes[k];
            RayRecord r = ray({rays.originX[i], rays.originY[i], rays.originZ[i]},
                              Vector(rays.dirX[i], rays.dirY[i], rays.dirZ[i]), tMin[i], tMax[k]);
            r.hitDistance = start.distance[i];
            r.skipID = rays.skipID[i];
            const int hit = t.tri->intersect(r);
            expectedAny |= hit;
            ASSERT_EQ(hits.hit[i], hit) << "lane " << i;
            EXPECT_EQ(hits.distance[i], r.hitDistance);
            if (hit) {
                EXPECT_EQ(hits.bary0[i], r.hitBary[0]);
                EXPECT_EQ(hits.bary1[i], r.hitBary[1]);
                EXPECT_EQ(hits.bary2[i], r.hitBary[2]);
                EXPECT_EQ(hits.primitive[i], t.tri);
                EXPECT_EQ(hits.hitID[i], kId);
            }
        }
        EXPECT_EQ(any, expectedAny);
        for (int i = 0; i < rayBundleLanes; ++i) {
            if ((i + round) % 2 != 0) {
                EXPECT_EQ(hits.hit[i], 0) << "unlisted lane " << i;
            }
        }
    }
}

TEST(TriangleList, NewestFirstFromThePool) {
    StaticTriangleList list;
    StaticTriangle* a = createStaticTriangle(list, nullptr, 5);
    StaticTriangle* b = createStaticTriangle(list, a, 6);
    EXPECT_EQ(&list.head->object, b);
    EXPECT_EQ(&list.tail->object, a);
    EXPECT_EQ(b->owner, a);
    EXPECT_EQ(b->primitiveId, 6u);
    EXPECT_EQ(BlockPool::chunkOf(a)->owner, &StaticTriangleList::pool());
    list.clear();
    EXPECT_EQ(list.head, nullptr);
}

}  // namespace
