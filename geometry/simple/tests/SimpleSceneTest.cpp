// Box and plane together in one compiled scene: rays meet the nearer surface at its analytic
// distance and are shaded through the geometry they hit.
#include <gtest/gtest.h>

#include "geometry/simple/tests/GeometryScene.h"

namespace {

using namespace simpletest;

TEST(SimpleScene, BoxInFrontOfPlane) {
    GeometryScene s({"GeomBox", "GeomPlane"});
    Plugin* plane = s.create("GeomPlane");
    Plugin* box = s.create("GeomBox");
    s.host.setParam(box, "size_x", ParamItem::fromFloat(2));
    s.host.setParam(box, "size_y", ParamItem::fromFloat(2));
    s.host.setParam(box, "size_z", ParamItem::fromFloat(2));
    s.begin();
    s.node(plane);
    s.node(box, {translation(0, 0, 3)});  // box from z = 2 to z = 4

    struct Case {
        TracePoint origin;
        Vector dir;
        double distance;
        bool onBox;
    } cases[] = {
        {{0, 0, 10}, {0, 0, -1}, 6.0, true},
        {{0.5, -0.5, 10}, {0, 0, -2}, 3.0, true},
        {{5, 0, 10}, {0, 0, -1}, 10.0, false},
        {{0, 0, 3}, {0, 0, -1}, 1.0, true},  // from inside a plain box: its far side
        {{-10, 0, 3}, {1, 0, 0}, 9.0, true},  // parallel to the plane
        {{0, 0, 1}, {0, 0, -1}, 1.0, false},  // below the box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << " " << c.origin.z);
        RayRecord ray = makeRay(c.origin, c.dir);
        IntersectionData record;
        ASSERT_EQ(s.trace(ray, record), 1);
        // The plane steps along the interval in single precision.
        EXPECT_NEAR(ray.hitDistance, c.distance, 1e-6 * c.distance);
        EXPECT_EQ(hitPrimitiveOf(ray)->getPrimitiveType(), c.onBox ? 0x4020215 : 0x4020212);
        EXPECT_NE(record.shadeData, nullptr);
    }
}

}  // namespace
