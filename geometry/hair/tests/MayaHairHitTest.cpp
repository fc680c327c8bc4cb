// Explicit hair end to end through the built library: rays against strands, the hit data, and
// what "EXT_MAYA_HAIR_DATA" and the shade instance answer at the hits.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/hair/MayaHairDataInterface.h"
#include "geometry/hair/tests/MayaHairScene.h"
#include "qutils/ObjectShadeInstance.h"
#include "qutils/QuilContext.h"

using namespace hairtest;

namespace {

// Strand 0 bends: (0,0,0) -> (1,0,0) -> (1,1,0); strand 1 is straight from (3,0,0) to (4,0,0).
// Radius 0.1 everywhere; vertex i has colour (i/10, 1 - i/10, 0.5).
void setHair(MayaHairScene& scene) {
    // The counts must add up to the number of vertices, here 3 + 2 = 5; the widths and both colour
    // lists also have one entry for each vertex.
    scene.set("num_hair_vertices", ParamItem::intList({3, 2}));
    scene.set("hair_vertices", ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {3, 0, 0}, {4, 0, 0}}));
    scene.set("widths", ParamItem::floatList({0.1f, 0.1f, 0.1f, 0.1f, 0.1f}));
    std::vector<Color> colors, glow;
    for (int i = 0; i < 5; ++i) {
        colors.push_back(Color(float(i) / 10.0f, 1.0f - float(i) / 10.0f, 0.5f));
        // Blue equals the vertex index, so an interpolated glow tells directly where between two
        // vertices it was taken.
        glow.push_back(Color(0, 0, float(i)));
    }
    scene.set("colors", ParamItem::colorList(colors));
    scene.set("incandescence", ParamItem::colorList(glow));
    // A single opacity serves the whole hair; the hit's transparency is expected to be 1 - 0.3 =
    // 0.7 in each channel.
    scene.set("opacity", ParamItem::fromFloat(0.3f));
}

RayRecord upRay(double x, double y, float time = 0.0f) {
    RayRecord r;
    // Starting at z = -5 and heading along +z with unit length, a ray meets hair lying in z = 0 at
    // distance 5.
    r.origin = TracePoint(x, y, -5.0);
    r.dir = Vector(0, 0, 1);
    r.time = time;
    return r;
}

QuilMayaHairDataInterface* hairData(const IntersectionData& hit) {
    // The cast relies on the id asked for: the pointer returned for interfaceID is of this
    // interface type, and it is null when the shade data does not know the id.
    return static_cast<QuilMayaHairDataInterface*>(
        PluginBase::getInterface(hit.shadeData, QuilMayaHairDataInterface::interfaceID));
}

}  // namespace

TEST(MayaHairHits, RaysHitAtTheAxisAndMissBeyondTheWidth) {
    MayaHairScene scene(true);
    setHair(scene);
    scene.begin();
    scene.compile();
    struct Case {
        double x, y;
        bool hit;
        int segment, strand;
        float parameter;
    } cases[] = {
        {0.5, 0.0, true, 0, 0, 0.5f},   {0.25, 0.09, true, 0, 0, 0.25f}, {1.0, 0.5, true, 1, 0, 0.5f},
        {3.75, 0.0, true, 0, 1, 0.75f}, {3.25, 0.06, true, 0, 1, 0.25f}, {0.5, 0.11, false, 0, 0, 0},      {2.0, 0.0, false, 0, 0, 0},
        {3.5, -0.15, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        RayRecord ray = upRay(c.x, c.y);
        IntersectionData hit;
        // The width acts as a radius around the axis: y = 0.09 still hits and y = 0.11 misses. The
        // point x = 2 misses because it lies in the gap between the strands.
        ASSERT_EQ(scene.rayServer().intersect(ray, hit), c.hit ? 1 : 0);
        if (!c.hit) continue;
        // The distance stays 5 for rays beside the axis too, such as the one at y = 0.09, so the
        // hit is placed at the axis depth and not on the round surface.
        EXPECT_DOUBLE_EQ(hit.distance, 5.0);  // the axis lies in z = 0
        EXPECT_NEAR(hit.point.z, 0.0, 1e-12);
        // Segments are numbered within their strand, so the hit at x = 3.75 is segment 0 of strand
        // 1. The strand index travels separately in userWord.
        EXPECT_EQ(hit.faceIndex, c.segment);
        EXPECT_EQ(hit.userWord, uint32_t(c.strand));
        // The parameter runs from 0 to 1 along the segment: x = 3.75 on the strand from 3 to 4
        // gives 0.75.
        EXPECT_NEAR(hit.bary[0], c.parameter, 1e-5);
        EXPECT_EQ(hit.bary[1], 0.0f);
        EXPECT_EQ(hit.primitive, ray.hitPrimitive);
        EXPECT_EQ(hit.hitID, ray.hitID);
        EXPECT_NE(hit.shadeData, nullptr);
        EXPECT_NE(hit.quilShadeData, nullptr);
        EXPECT_NE(hit.shadeInstance, nullptr);
        // Dividing by the absolute value leaves only the sign, so this checks that the normal
        // faces the ray, whatever its length.
        EXPECT_NEAR(hit.geomNormal.z / std::fabs(hit.geomNormal.z), -1.0f, 0.0f);
        // The straight strand: a round hair's normal, facing the ray on its axis.
        if (c.strand == 1) {
            // For y = 0.06 the offset is 0.6 of the radius, so z is -sqrt(1 - 0.36) = -0.8; on the
            // axis it is -1.
            EXPECT_NEAR(normalize(hit.normal).z, -std::sqrt(1.0 - (c.y / 0.1) * (c.y / 0.1)), 1e-5);
        }
    }
}

TEST(MayaHairHits, HairDataAtTheHit) {
    MayaHairScene scene(true);
    setHair(scene);
    scene.begin();
    scene.compile();
    RayRecord ray = upRay(1.0, 0.5);  // strand 0, segment 1: vertices 1 and 2
    IntersectionData hit;
    ASSERT_EQ(scene.rayServer().intersect(ray, hit), 1);
    QuilMayaHairDataInterface* data = hairData(hit);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->getInterfaceName(), "EXT_MAYA_HAIR_DATA");
    EXPECT_EQ(data->getPlugin(), nullptr);
    EXPECT_EQ(PluginBase::getInterface(hit.shadeData, 987654321), nullptr);

    QuilContext& rc = *scene.renderer().getShadeContext(0);
    struct Case {
        float v;
        Color color;
        Vector tangent;
    } cases[] = {
        {0.0f, Color(0.1f, 0.9f, 0.5f), Vector(1, 0, 0)},
        {1.0f, Color(0.2f, 0.8f, 0.5f), Vector(0, 1, 0)},
        {0.5f, Color(0.15f, 0.85f, 0.5f), Vector(float(std::sqrt(0.5)), float(std::sqrt(0.5)), 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        // Moving the parameter on a copy of the hit reaches both ends of the segment exactly,
        // without a ray that would have to graze a vertex.
        IntersectionData at = hit;
        at.bary[0] = c.v;
        // The getters receive only the context, so the changed hit has to be set there before they
        // are called.
        rc.setRayResult(at, 1);
        Color color, glow, transparency;
        data->getHairColor(color, rc);
        data->getHairIncandescence(glow, rc);
        data->getHairTransparency(transparency, rc);
        EXPECT_NEAR(color.r, c.color.r, 1e-6);
        EXPECT_NEAR(color.g, c.color.g, 1e-6);
        // Vertices 1 and 2 glow with blue 1 and 2, so the value between them is 1 + v.
        EXPECT_NEAR(glow.b, 1.0f + c.v, 1e-6);
        EXPECT_NEAR(transparency.r, 0.7f, 1e-6);
        EXPECT_EQ(transparency.r, transparency.b);
        MayaHairData all;
        data->getHairData(rc, all);
        EXPECT_EQ(all.color, color);
        EXPECT_EQ(all.transparency, transparency);
        // The tangent is blended along the segment: at vertex 1 it is still the direction of
        // segment 0, (1,0,0), and at vertex 2 that of segment 1, (0,1,0). Halfway the mean
        // (0.5,0.5,0) has unit length again as (0.7071,0.7071,0).
        EXPECT_NEAR(all.tangent.x, c.tangent.x, 1e-6);
        EXPECT_NEAR(all.tangent.y, c.tangent.y, 1e-6);
    }
    // The first segment's tangent is its own direction at every v.
    IntersectionData first = hit;
    // The shot hit segment 1, so the copy is switched to segment 0, which has no segment before it
    // to blend with.
    first.faceIndex = 0;
    first.bary[0] = 0.7f;
    rc.setRayResult(first, 1);
    MayaHairData all;
    data->getHairData(rc, all);
    EXPECT_EQ(all.tangent, Vector(1, 0, 0));
    // A static hit does not move.
    auto* objectPart = static_cast<ObjectShadeInstance*>(PluginBase::getInterface(hit.shadeInstance, ObjectShadeInstanceID));
    ASSERT_NE(objectPart, nullptr);
    EXPECT_EQ(objectPart->getVelocity(rc), Vector());
}

TEST(MayaHairHits, MovingHairAtTheRayTime) {
    MayaHairScene scene(true);
    setHair(scene);
    scene.begin();
    // The two transforms become motion samples at times 0 and 1, so the velocity is 2 per unit of
    // time in z.
    scene.compile({TraceTransform(1), translation(0, 0, 2)});  // rises by 2 over the frame
    for (float time : {0.0f, 0.5f, 0.99f}) {
        SCOPED_TRACE(time);
        RayRecord ray = upRay(3.5, 0.0, time);
        IntersectionData hit;
        ASSERT_EQ(scene.rayServer().intersect(ray, hit), 1);
        // At time 0.5 the strand has risen to z = 1, which puts the hit at 5 + 2 * 0.5 = 6.
        EXPECT_NEAR(hit.distance, 5.0 + 2.0 * time, 1e-5);
        EXPECT_EQ(hit.userWord, 1u);
        EXPECT_NEAR(hit.bary[0], 0.5f, 1e-5);
        QuilContext& rc = *scene.renderer().getShadeContext(0);
        rc.setRayResult(hit, 1);
        // The context gets the ray's time as well as its hit before the velocity is asked for.
        rc.motionTime = time;
        auto* objectPart =
            static_cast<ObjectShadeInstance*>(PluginBase::getInterface(hit.shadeInstance, ObjectShadeInstanceID));
        ASSERT_NE(objectPart, nullptr);
        const Vector velocity = objectPart->getVelocity(rc);
        EXPECT_NEAR(velocity.z, 2.0f, 1e-5);
        EXPECT_NEAR(velocity.x, 0.0f, 1e-6);
    }
    RayRecord beside = upRay(3.5, 0.0, 0.5f);
    beside.origin.z = -5.0 + 2.0;  // where the hair was at time 0
    beside.tmax = 2.5;
    IntersectionData hit;
    EXPECT_EQ(scene.rayServer().intersect(beside, hit), 0);
}
