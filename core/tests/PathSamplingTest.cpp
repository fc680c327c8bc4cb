// The path-sampling services a renderer replacement traces with: per-thread path records, the
// camera-ray object over the stand-in pinhole camera, and shadow rays against the collector.
#include <gtest/gtest.h>

#include <cmath>

#include "qutils/LightManager.h"
#include "qutils/PathSampling.h"
#include "qutils/SceneHost.h"
#include "qutils/StandInBoxScene.h"

namespace {

using namespace QUtils;

TEST(PathSampling, RecordsAreHandedOutBlankAndNumberTheirPathDeterministically) {
    PathSamplingSource source(2);
    EXPECT_EQ(source.getRecord(2, 2), nullptr);
    EXPECT_EQ(source.getRecord(-1, 2), nullptr);
    PathVertex* record = source.getRecord(1, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(source.outstanding(), 1);
    record->index = 7;
    record->setPixel(3, 4);
    record->reset(0);
    const float a0 = record->getValue(0), a1 = record->getValue(1);
    EXPECT_NE(a0, a1);
    for (int d = 0; d < 64; d++) {
        const float v = record->getValue(d);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
    // Contexts draw the dimensions in turn.
    QuilContext rc;
    rc.pathRecord = record;
    EXPECT_EQ(rc.getDMCValue(), a0);
    EXPECT_EQ(rc.getDMCValue(), a1);
    // Another reset, or another path index, gives other numbers.
    record->reset(0);
    EXPECT_NE(record->getValue(0), a0);
    source.handBack(record);
    EXPECT_EQ(source.outstanding(), 0);

    // Handed out again blank: the same path numbered the same way gives the same numbers.
    record = source.getRecord(1, 2);
    EXPECT_EQ(record->index, 0u);
    EXPECT_EQ(record->pixelX, 0);
    record->index = 7;
    record->setPixel(3, 4);
    record->reset(0);
    EXPECT_EQ(record->getValue(0), a0);
    record->index = 8;
    EXPECT_NE(record->getValue(0), a0);
    source.handBack(record);
}

// Each render thread's records are counted apart; a record the source did not hand out (another
// source's, or none) changes no count.
TEST(PathSampling, RecordsOutAreCountedOverEveryThreadAndOnlyTheSourcesOwnComeBack) {
    PathSamplingSource source(3), other(1);
    PathVertex* first = source.getRecord(0, 2);
    PathVertex* last = source.getRecord(2, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_NE(first, last);
    EXPECT_EQ(source.outstanding(), 2);
    source.handBack(other.getRecord(0, 2));
    source.handBack(nullptr);
    EXPECT_EQ(source.outstanding(), 2);
    source.handBack(last);
    EXPECT_EQ(source.outstanding(), 1);
    source.handBack(first);
    EXPECT_EQ(source.outstanding(), 0);
}

class CameraRays : public ::testing::Test {
protected:
    CameraRays() {
        scene.attach(core, &lights, 16, 12);
        rc = *core.getShadeContext(0);
    }
    StandInRenderer core;
    DefaultGlobalLightManager lights;
    StandInBoxScene scene;
    QuilContext rc;
};

TEST_F(CameraRays, SetTheContextAlongThePinholeRayWithItsDirectionDensity) {
    // The box's camera: at (0, -0.9, 0) looking along +y, up +z, 80 degrees across 16 pixels.
    const double pixel = 2.0 * std::tan(40.0 * M_PI / 180.0) / 16.0;
    struct Case {
        double x, y;
    };
    for (const Case& c : {Case{8.0, 6.0}, Case{0.5, 11.5}, Case{15.0, 2.25}}) {
        SCOPED_TRACE(c.x);
        ASSERT_EQ(core.sequence.cameraRays.setRay(rc, c.x, c.y, 0.5f, 0.5f, 0.25), 1);
        const double cx = (c.x - 8.0) * pixel, cy = (6.0 - c.y) * pixel;
        const double length = std::sqrt(cx * cx + cy * cy + 1.0);
        EXPECT_NEAR(rc.rayDir.x, cx / length, 1e-6);
        EXPECT_NEAR(rc.rayDir.y, 1.0 / length, 1e-6);
        EXPECT_NEAR(rc.rayDir.z, cy / length, 1e-6);
        EXPECT_EQ(rc.rayOrigin, TracePoint(0.0, -0.9, 0.0));
        EXPECT_EQ(rc.motionTime, 0.25);
        // A pixel covers pixel^2 cos^3 of solid angle; 2 pi over that times the pixel count.
        const double cosine = 1.0 / length;
        const double density = 2.0 * M_PI / (pixel * pixel * cosine * cosine * cosine * 16.0 * 12.0);
        EXPECT_NEAR(rc.emissionSolidAngle, density, density * 1e-4);
        EXPECT_EQ(rc.emissionWeight, 1.0f);
        // The camera maps a point along the ray back to the image position.
        QuilContext point;
        point.shadePoint = rc.rayOrigin + TracePoint(rc.rayDir) * 1.5;
        float position[2], weight;
        ASSERT_EQ(scene.camera()->mapShadePointToScreen(point, position, weight), 1);
        EXPECT_NEAR(position[0], c.x, 1e-4);
        EXPECT_NEAR(position[1], c.y, 1e-4);
    }
    // Points behind the camera have no image position.
    QuilContext behind;
    behind.shadePoint = TracePoint(0.0, -0.95, 0.0);
    float position[2], weight;
    EXPECT_EQ(scene.camera()->mapShadePointToScreen(behind, position, weight), 0);
}

TEST_F(CameraRays, WithoutACameraTheContextStaysAsItWas) {
    core.sequence.cameraSampler = nullptr;
    rc.rayDir = Vector(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(core.sequence.cameraRays.setRay(rc, 1.0, 1.0, 0.5f, 0.5f, 0.0), 0);
    EXPECT_EQ(rc.rayDir, Vector(1.0f, 2.0f, 3.0f));
}

TEST_F(CameraRays, ShadowRaysMeetTheCollectedWallsWithinTheirInterval) {
    // From the floor's centre up to the ceiling: the emitter lies between.
    QuilContext* shadow = rc.newSpawnContext(0, Color(1.0f, 1.0f, 1.0f), QuilContext::RAY_SHADOW, Vector());
    shadow->setRay(TracePoint(0.0, 0.0, -1.0), Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 2.0f), 1e-6, 0.999999);
    shadow->traceCurrentRay();
    EXPECT_EQ(shadow->shadowOpacity, Color(1.0f, 1.0f, 1.0f));
    // Short of the emitter (z = 0.98): clear.
    shadow->setRay(TracePoint(0.0, 0.0, -1.0), Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 1.9f), 1e-6, 0.999999);
    shadow->traceCurrentRay();
    EXPECT_EQ(shadow->shadowOpacity, Color());
    rc.releaseContext(shadow);
}

}  // namespace
