// The infinite plane through the loaded library: crossings of the ray's searched interval,
// the triangle-style hit record and the unnormalised normal.
#include <gtest/gtest.h>

#include "geometry/simple/tests/GeometryScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

namespace {

using namespace simpletest;

// The frame begins before the node is made, as in the particle tests, so a constructed scene is
// ready to trace.
struct PlaneScene : GeometryScene {
    explicit PlaneScene(const TraceTransform& tm = TraceTransform(1)) : GeometryScene({"GeomPlane"}) {
        Plugin* p = create("GeomPlane");
        begin();
        node(p, {tm});
    }
};

// The listing is just its heading because the plane has no parameters.
TEST(GeomPlane, LibraryAndListing) {
    expectGeometryLibrary({"GeomPlane", "GeomPlane", "Infinite plane for Quil", "GeomPlane", 2009031907});
    EXPECT_EQ(descdumpListing("GeomPlane"), "Parameters for plugin 'GeomPlane'\n");
}

TEST(GeomPlane, HitIsReportedAsATriangleHit) {
    PlaneScene s;
    EXPECT_EQ(s.collector().infinitePrimitiveCount(), 1);
    RayRecord ray = makeRay({0.25, 0.5, 5}, {0, 0, -1}, 0.0, 1000.0);
    IntersectionData record;
    ASSERT_EQ(s.trace(ray, record), 1);
    EXPECT_DOUBLE_EQ(ray.hitDistance, 5.0);
    EXPECT_EQ(hitPrimitiveOf(ray)->getPrimitiveType(), 0x4020212);
    EXPECT_DOUBLE_EQ(record.distance, 5.0);
    EXPECT_EQ(record.point, TracePoint(0.25, 0.5, 0));
    expectVector(record.normal, 0, 0, 1);
    expectVector(record.geomNormal, 0, 0, 1);
    EXPECT_FLOAT_EQ(record.bary[0], 0.25f);  // 1 - x - y
    EXPECT_FLOAT_EQ(record.bary[1], 0.25f);
    EXPECT_FLOAT_EQ(record.bary[2], 0.5f);
    // The plane acts as an endless triangle with a corner at the origin and the x and y axes as
    // edges: p0 + 0.25 * edge1 + 0.5 * edge2 gives back the hit point (0.25, 0.5, 0).
    expectVector(record.p0, 0, 0, 0);
    expectVector(record.edge1, 1, 0, 0);
    expectVector(record.edge2, 0, 1, 0);
    EXPECT_EQ(record.hitID, ray.hitID);
    EXPECT_NE(record.shadeData, nullptr);
    EXPECT_NE(record.shadeInstance, nullptr);

    // A ray leaving the plane does not meet it again.
    RayRecord leaving = makeRay({0, 0, 5}, {0, 0, -1});
    // The ray starts at z = 5 and would otherwise hit at distance 5; giving the earlier hit's id
    // as the one to skip is what makes it miss.
    leaving.skipID = ray.hitID;
    EXPECT_EQ(s.trace(leaving, record), 0);
}

// The interval excludes its end: a crossing at 5 is lost with tmax 5. Distances count in lengths
// of the direction, so from z = 5 to a plane at z = 1 along (0, 0, -2) is (5 - 1) / 2 = 2. A
// crossing at 2e8 is a miss although tmax is 1e9. The normal carries the transform's scale, and a
// scale of 0 along z gives no hit.
TEST(GeomPlane, CrossingsOfTheSearchedInterval) {
    struct Case {
        const char* what;
        TraceTransform tm;
        TracePoint origin;
        Vector dir;
        double tmax;
        double distance;  // -1: no hit
        Vector normal;
    } cases[] = {
        {"through the plane", TraceTransform(1), {0, 0, 5}, {0, 0, -1}, 1000.0, 5.0, {0, 0, 1}},
        {"interval ending on the plane", TraceTransform(1), {0, 0, 5}, {0, 0, -1}, 5.0, -1.0, {}},
        {"scaled along z keeps its place", scaling(1, 1, 2), {0, 0, 5}, {0, 0, -1}, 1000.0, 5.0, {0, 0, 2}},
        {"moved up", translation(0, 0, 1), {3, 4, 5}, {0, 0, -2}, 1000.0, 2.0, {0, 0, 1}},
        {"parallel", TraceTransform(1), {0, 0, 5}, {1, 0, 0}, 1000.0, -1.0, {}},
        {"farther than 1e8", TraceTransform(1), {0, 0, 2e8}, {0, 0, -1}, 1e9, -1.0, {}},
        {"zero normal", scaling(1, 1, 0), {0, 0, 5}, {0, 0, -1}, 1000.0, -1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaneScene s(c.tm);
        RayRecord ray = makeRay(c.origin, c.dir, 0.0, c.tmax);
        IntersectionData record;
        // Expected misses stop here, since there is no hit distance or normal to compare.
        if (c.distance < 0.0) {
            EXPECT_EQ(s.trace(ray, record), 0);
            continue;
        }
        ASSERT_EQ(s.trace(ray, record), 1);
        EXPECT_NEAR(ray.hitDistance, c.distance, 1e-9);
        expectVector(record.normal, c.normal.x, c.normal.y, c.normal.z);
    }
}

// A clear takes the plane out of the scene.
TEST(GeomPlane, ClearRemovesThePrimitive) {
    PlaneScene s;
    // The scene holds one infinite primitive before this call, so the zero below shows that
    // deleting the nodes took it out of the collector.
    s.deleteNodes();
    EXPECT_EQ(s.collector().infinitePrimitiveCount(), 0);
}

}  // namespace
