// The culling planes of a cone-shaped light: bounding planes, plane sides and plane ranges.
#include <gtest/gtest.h>

#include <cmath>

#include "maxcompat/lights/SpotConeLight.h"
#include "maxcompat/lights/SpotConePlanes.h"

namespace {

using namespace QUtils;

const float PI_F = 3.14159265f;

float side(const LightPlane& p, const Vector& x) { return dot(p.normal, x) + p.offset; }

TEST(SpotConePlanes, HalfSpaceLightHasOnePlaneAcrossTheAxis) {
    const SpotCone cone{Vector(1.0f, 2.0f, 3.0f), normalize(Vector(0.0f, 1.0f, 1.0f)), PI_F - 0.0005f};
    Table<LightPlane> planes(4);
    getConeBoundingPlanes(cone, planes);
    ASSERT_EQ(planes.count(), 1);
    EXPECT_NEAR(dot(planes[0].normal, cone.axis), 1.0f, 1e-6f);
    EXPECT_NEAR(side(planes[0], cone.apex), 0.0f, 1e-5f);
}

TEST(SpotConePlanes, NarrowConeInsideSixPlanesThroughTheApex) {
    for (const Vector& axis : {normalize(Vector(0.3f, -1.0f, 0.2f)), normalize(Vector(0.643782f, 0.98432f, 0.324632f))}) {
        const SpotCone cone{Vector(-2.0f, 1.0f, 0.5f), axis, PI_F / 2.0f};
        Table<LightPlane> planes(4);
        getConeBoundingPlanes(cone, planes);
        ASSERT_EQ(planes.count(), 6);
        Vector e1, e2;
        coneFrame(axis, e1, e2);
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(planes[k].normal.length(), 1.0f, 1e-6f);
            EXPECT_NEAR(side(planes[k], cone.apex), 0.0f, 1e-5f) << k;
            EXPECT_GT(side(planes[k], cone.apex + axis), 0.0f) << k;
            // Rays on the cone's boundary and inside it, at several distances.
            for (int j = 0; j < 16; ++j) {
                const float phi = 2.0f * PI_F * float(j) / 16.0f;
                for (float spread : {1.0f, 0.5f}) {
                    const float h = spread * PI_F / 4.0f;
                    const Vector ray = axis * std::cos(h) + (e1 * std::cos(phi) + e2 * std::sin(phi)) * std::sin(h);
                    for (float t : {0.5f, 3.0f})
                        EXPECT_GE(side(planes[k], cone.apex + ray * t), -1e-5f) << k << " " << j;
                }
            }
        }
    }
}

TEST(SpotConePlanes, SidesAndRanges) {
    const Vector a(0.0f, 0.0f, -1.0f);
    const SpotCone cone{Vector(0.0f, 0.0f, 5.0f), a, 1.0f};  // half angle 0.5
    const struct {
        const char* name;
        LightPlane plane;
        int side;
        float nearRange, farRange;
    } cases[] = {
        // Through the apex: both sides, unbounded.
        {"through the apex", {Vector(1.0f, 0.0f, 0.0f), 0.0f}, 0, 0.0f, 1e18f},
        // 2 in front of the apex, facing back toward it: the cone crosses it at 2 / cos(0.5).
        {"facing the apex", {-a, -3.0f}, 0, 0.0f, float(2.0 / std::cos(0.5))},
        // The cone points away from a plane it stands in front of.
        {"cone pointing away", {a, 7.0f}, 1, 0.0f, 1e18f},
        // Behind a plane, pointing away from it: never on its positive side.
        {"behind, pointing away", {-a, -7.0f}, -1, 0.0f, 0.0f},
        // Behind a plane, pointing toward it: crosses it, reaching it from 2 / cos(0.5) on.
        {"behind, pointing toward it", {a, 3.0f}, 0, float(2.0 / std::cos(0.5)), 1e18f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getConePlaneSide(cone, c.plane), c.side) << c.name;
        float range[2];
        getConePlaneRange(cone, c.plane, range);
        EXPECT_FLOAT_EQ(range[0], c.nearRange) << c.name;
        EXPECT_FLOAT_EQ(range[1], c.farRange) << c.name;
    }
}

TEST(SpotConePlanes, DotProductRoundedPastOneStaysDefined) {
    // A unit vector whose dot product with itself rounds above 1 in single precision.
    Vector n;
    bool found = false;
    for (int i = 1; i < 1000 && !found; ++i) {
        n = normalize(Vector(float(i), 0.37f * float(i % 7 + 1), 1.3f));
        found = dot(n, n) > 1.0f;
    }
    ASSERT_TRUE(found);
    const SpotCone cone{Vector(), n, 0.4f};
    const LightPlane plane{n, 1.0f};  // apex in front, cone pointing away
    EXPECT_EQ(getConePlaneSide(cone, plane), 1);
    const LightPlane behind{-n, -1.0f};  // apex behind, cone pointing away
    float range[2];
    getConePlaneRange(cone, behind, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 0.0f);
    getConePlaneRange(cone, LightPlane{-n, 1.0f}, range);  // in front, facing back
    EXPECT_TRUE(std::isfinite(range[1]));
}

// A light interface answering from a fixed cone.
class FixedCone : public SpotConeLight {
public:
    PluginBase* getPlugin() override { return nullptr; }
    void getSpotCone(Vector& apex, Vector& axis, float& angle) override {
        apex = Vector(0.0f, 0.0f, 0.0f);
        axis = Vector(0.0f, 0.0f, -1.0f);
        angle = 1.0f;
    }
};

TEST(SpotConePlanes, InterfaceReadsTheLightsCone) {
    FixedCone light;
    Table<LightPlane> planes(8);
    light.getBoundingPlanes(planes);
    EXPECT_EQ(planes.count(), 6);
    EXPECT_EQ(light.planeSide(LightPlane{Vector(0.0f, 0.0f, -1.0f), 1.0f}), 1);
    float range[2];
    light.getPlaneRange(range, LightPlane{Vector(0.0f, 0.0f, 1.0f), 2.0f});
    EXPECT_FLOAT_EQ(range[1], float(2.0 / std::cos(0.5)));
    EXPECT_EQ(light.getInterfaceID(), 0x77CE800Du);
}

}  // namespace
