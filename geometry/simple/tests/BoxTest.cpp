// The box through the loaded library: bounds, the slab test's hit kinds (entering, camera
// inside a volumetric box until that hit is shaded, leaving), normals, texture mapping, and a
// transform without an inverse.
#include <gtest/gtest.h>

#include "geometry/simple/tests/GeometryScene.h"
#include "qutils/MappedSurface.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

namespace {

using namespace simpletest;

constexpr int kBoxType = 0x4020215;

// Loads the box library alone. box() must run before root(), because only a compiled node puts a
// primitive into the collector.
struct BoxScene : GeometryScene {
    BoxScene() : GeometryScene({"GeomBox"}) {}
    // A begun box node of that size.
    QuilStaticGeometry* box(const Vector& size, int volumetric, const TraceTransform& tm = TraceTransform(1)) {
        // Parameters go in before begin(), since the plug-in caches them there; a value set
        // afterwards would not reach the node compiled by node().
        Plugin* p = create("GeomBox");
        host.setParam(p, "size_x", ParamItem::fromFloat(size.x));
        host.setParam(p, "size_y", ParamItem::fromFloat(size.y));
        host.setParam(p, "size_z", ParamItem::fromFloat(size.z));
        host.setParam(p, "is_volumetric", ParamItem::fromBool(volumetric != 0));
        begin();
        return node(p, {tm});
    }
    // An unchecked cast of the collector's first primitive. It holds only while the box is the
    // sole thing registered, so callers need a box whose transform has an inverse.
    DynamicPrimitive<StaticBox>* root() {
        return static_cast<DynamicPrimitive<StaticBox>*>(collector().primitiveAt(0));
    }
};

TEST(GeomBox, LibraryAndListing) {
    expectGeometryLibrary({"GeomBox", "GeomBox", "A box primitive for Quil; useful for fluid boxes", "GeomBox",
                           2010082301});
    EXPECT_EQ(descdumpListing("GeomBox"),
              "Parameters for plugin 'GeomBox'\n"
              "  size_x: float = 1, The size in the X direction\n"
              "  size_y: float = 1, The size in the X direction\n"
              "  size_z: float = 1, The size in the X direction\n"
              "  is_volumetric: bool = false, true to handle the case when the camera is inside the box\n");
}

// The box is centred on the object origin, so each side reaches half its size: size 2 scaled by
// (3, 1, 0.5) spans -3 to 3, -1 to 1 and -0.5 to 0.5.
TEST(GeomBox, BoundsAreTheTransformedObjectBox) {
    struct Case {
        Vector size;
        TraceTransform tm;
        Vector lo, hi;
    } cases[] = {
        {{2, 4, 6}, TraceTransform(1), {-1, -2, -3}, {1, 2, 3}},
        {{2, 2, 2}, translation(10, 0, 0), {9, -1, -1}, {11, 1, 1}},
        {{2, 2, 2}, scaling(3, 1, 0.5f), {-3, -1, -0.5f}, {3, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        BoxScene s;
        ASSERT_NE(s.box(c.size, 0, c.tm), nullptr);
        // Must hold before root() is used, which reads primitive 0 without looking at the count.
        ASSERT_EQ(s.collector().primitiveCount(), 1);
        const StaticBox b = s.root()->bbox();
        expectVector(b.pmin, c.lo.x, c.lo.y, c.lo.z);
        expectVector(b.pmax, c.hi.x, c.hi.y, c.hi.z);
    }
}

// All cases trace a cube from -1 to 1. From z = 5 looking down, the top face at z = 1 is 4 away;
// from the centre, the far face is 1 away.
TEST(GeomBox, HitKindsOfTheSlabTest) {
    struct Case {
        const char* what;
        int volumetric;
        TracePoint origin;
        Vector dir;
        // A negative distance marks an expected miss. Zero cannot serve for that, because the hit
        // of a camera inside a volumetric box really lies at distance 0.
        double distance;
        // 0 is entering, 1 the camera inside a volumetric box, 2 leaving. A leaving hit keeps the
        // outward normal (0, 0, 1), while the inside hit's normal (0, 0, -1) faces back along the
        // ray.
        int kind;
        Vector normal;
    } cases[] = {
        {"camera inside a volumetric box", 1, {0, 0, 0}, {0, 0, 1}, 0.0, 1, {0, 0, -1}},
        {"camera inside a plain box", 0, {0, 0, 0}, {0, 0, 1}, 1.0, 2, {0, 0, 1}},
        {"from outside, above", 1, {0, 0, 5}, {0, 0, -1}, 4.0, 0, {0, 0, 1}},
        {"from outside, left", 0, {-5, 0.5, 0.25}, {1, 0, 0}, 4.0, 0, {-1, 0, 0}},
        {"parallel to two slabs, outside one", 0, {-5, 1.5, 0}, {1, 0, 0}, -1.0, 0, {}},
        // Negative zero direction components still lie inside their slabs.
        {"negative zero components", 0, {5, 0, 0}, {-1, -0.0f, -0.0f}, 4.0, 0, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for each case, so a mark left by shading serial 7 in one case cannot
        // change the hit kind in the next.
        BoxScene s;
        s.box({2, 2, 2}, c.volumetric);
        RayRecord ray = makeRay(c.origin, c.dir);
        ray.raySerial = 7;
        IntersectionData record;
        if (c.distance < 0.0) {
            EXPECT_EQ(s.trace(ray, record), 0);
            continue;
        }
        ASSERT_EQ(s.trace(ray, record), 1);
        EXPECT_DOUBLE_EQ(ray.hitDistance, c.distance);
        EXPECT_EQ(ray.hitKind, c.kind);
        EXPECT_EQ(hitPrimitiveOf(ray)->getPrimitiveType(), kBoxType);
        expectVector(record.normal, c.normal.x, c.normal.y, c.normal.z);
        expectVector(record.geomNormal, c.normal.x, c.normal.y, c.normal.z);
    }
}

// Once the inside hit of a camera ray is shaded, the same ray (serial) goes on to the far side;
// other rays, and rays on other threads, still see the inside hit; deeper rays never do.
TEST(GeomBox, InsideHitIsShadedOncePerRay) {
    BoxScene s;
    // Set before the node is compiled, as the marks are kept per thread and thread 1 is used
    // below.
    s.renderer().setThreadCount(2);
    QuilStaticGeometry* node = s.box({2, 2, 2}, 1);
    // Shoots a new ray from the centre along +z, so the results differ only through serial, level
    // and thread. trace() also has the hit's generator fill the record, and that step leaves the
    // mark; the order of the calls below therefore matters.
    auto trace = [&](uint32_t serial, int level, int thread) {
        RayRecord ray = makeRay({0, 0, 0}, {0, 0, 1});
        ray.raySerial = serial;
        ray.rayLevel = level;
        ray.threadIndex = thread;
        IntersectionData record;
        EXPECT_EQ(s.trace(ray, record), 1);
        return std::make_pair(ray.hitKind, ray.hitDistance);
    };
    EXPECT_EQ(trace(7, 0, 0), std::make_pair(1, 0.0));  // shaded here: marks serial 7 on thread 0
    EXPECT_EQ(trace(7, 0, 0), std::make_pair(2, 1.0));
    EXPECT_EQ(trace(7, 0, 1), std::make_pair(1, 0.0));
    EXPECT_EQ(trace(8, 0, 0), std::make_pair(1, 0.0));
    EXPECT_EQ(trace(9, 1, 0), std::make_pair(2, 1.0));

    // The next compile clears the marks.
    node->clearGeometry(&s.renderer());
    const TraceTransform identity(1);
    const double time = 0.0;
    // Compiles the same instance again instead of making a new node, so that marks surviving in it
    // would show: serial 7 would then give (2, 1.0).
    node->compileGeometry(&s.renderer(), &identity, &time, 1);
    EXPECT_EQ(trace(7, 0, 0), std::make_pair(1, 0.0));

    // A later frame with more render threads marks on the new threads too.
    node->clearGeometry(&s.renderer());
    // The thread count changes between clear and compile, the point at which the instance can
    // adapt to it. Thread 3 exists only from here on.
    s.renderer().setThreadCount(4);
    node->compileGeometry(&s.renderer(), &identity, &time, 1);
    EXPECT_EQ(trace(7, 0, 3), std::make_pair(1, 0.0));
    EXPECT_EQ(trace(7, 0, 3), std::make_pair(2, 1.0));
}

// Asks the leaf directly for normals at chosen points. For diag(2, 1, 1) and the point (0.2, 0.9,
// 0.1), y is the largest component, so the object normal (0, 1, 0) times diag(1, 2, 2) gives (0,
// 2, 0). For the mirror, the cofactors alone would turn +x into (1, 0, 0); the negative
// determinant has to flip it to (-1, 0, 0).
TEST(GeomBox, NormalOfTheDominantAxisThroughTheNormalMatrix) {
    struct Case {
        TraceTransform tm;
        TracePoint objectPoint;  // hit point in object space
        Vector normal;
    } cases[] = {
        {TraceTransform(1), {0.9, 0.5, 0.5}, {1, 0, 0}},
        {TraceTransform(1), {0.5, -0.9, 0.5}, {0, -1, 0}},
        {TraceTransform(1), {0.5, 0.5, 0.5}, {0, 0, 1}},  // ties go to z
        // Cofactors of diag(2, 1, 1): diag(1, 2, 2), not normalised.
        {scaling(2, 1, 1), {0.2, 0.9, 0.1}, {0, 2, 0}},
        // A mirroring transform keeps outward normals.
        {scaling(-1, 1, 1), {0.9, 0.1, 0.1}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        BoxScene s;
        s.box({2, 2, 2}, 0, c.tm);
        // This ray hits under every transform in the table, since none of them moves the centre or
        // scales z. Without a hit there would be no generated leaf to ask.
        RayRecord first = makeRay({0, 0, 5}, {0, 0, -1});
        IntersectionData record;
        ASSERT_EQ(s.trace(first, record), 1);  // expands the box
        GenericPrimitive* leaf = s.collector().generatedFor(s.root());
        ASSERT_NE(leaf, nullptr);
        RayRecord ray = makeRay(c.tm.transformPoint(c.objectPoint), {0, 0, 1});
        // With distance 0 the hit point is the ray's origin, which puts it exactly at the
        // transformed objectPoint whatever the direction.
        ray.hitDistance = 0.0;
        Vector n;
        leaf->getGeomNormal(&n, ray);
        expectVector(n, c.normal.x, c.normal.y, c.normal.z);
    }
}

TEST(GeomBox, TextureCoordinatesAreObjectHundredths) {
    BoxScene s;
    s.box({200, 2, 2}, 0, translation(10, 0, 0));
    RayRecord ray = makeRay({60, 0, 5}, {0, 0, -1});
    IntersectionData record;
    ASSERT_EQ(s.trace(ray, record), 1);
    auto* mapped = static_cast<MappedSurface*>(PluginBase::getInterface(record.shadeData, MappedSurfaceID));
    ASSERT_NE(mapped, nullptr);
    QuilContext rc;
    // Mapping follows this point and not the traced hit, which lies at z = 1: the expected third
    // coordinate is 0. World x 60 less the translation of 10 is 50, and 50 hundredths are 0.5.
    rc.shadePoint = TracePoint(60, 0, 0);  // object point (50, 0, 0)
    expectVector(mapped->getUVW(rc, 1), 0.5f, 0.0f, 0.0f);
    const Transform basis = mapped->getUVWTransform(rc, 0);
    expectVector(basis.m.f[0], 0.01f, 0, 0);
    // The offset holds the coordinates at the shade point; at the world origin, object x would be
    // -10 and the coordinate -0.1.
    expectVector(basis.offs, 0.5f, 0.0f, 0.0f);
}

TEST(GeomBox, TransformWithoutInverseRegistersNothing) {
    BoxScene s;
    // A z scale of 0 flattens the box, so world rays cannot be taken back to object space. The
    // node reports one warning and stays out of the collector, and a ray through its centre finds
    // nothing.
    s.box({2, 2, 2}, 1, scaling(1, 1, 0));
    EXPECT_EQ(s.collector().primitiveCount(), 0);
    EXPECT_EQ(s.warnings().size(), 1u);
    RayRecord ray = makeRay({0, 0, 5}, {0, 0, -1});
    IntersectionData record;
    EXPECT_EQ(s.trace(ray, record), 0);
}

}  // namespace
