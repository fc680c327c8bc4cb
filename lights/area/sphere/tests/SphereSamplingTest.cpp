// Sampling of the sphere light as the area-light base drives it: the distribution of directions
// inside the cone, the points they end at, the irradiance they estimate, and the edge cases of
// the shading point's position and the light's switches.
#include <algorithm>
#include <limits>
#include <random>

#include "SphereLightTestSupport.h"

namespace {

using namespace spheretest;

// An orthonormal frame (e1, e2) around the unit vector w, made here independently of the light.
void independentFrame(const TracePoint& w, TracePoint& e1, TracePoint& e2) {
    const TracePoint a = std::fabs(w.z) < 0.9 ? TracePoint(0, 0, 1) : TracePoint(1, 0, 0);
    e1 = TracePoint(w.y * a.z - w.z * a.y, w.z * a.x - w.x * a.z, w.x * a.y - w.y * a.x);
    e1 = e1 * (1.0 / e1.length());
    e2 = TracePoint(w.y * e1.z - w.z * e1.y, w.z * e1.x - w.x * e1.z, w.x * e1.y - w.y * e1.x);
}

TEST(SphereSampling, DirectionsAreUniformInTheConeAndEndOnTheNearSide) {
    SphereScene scene;
    const TracePoint c(1.0, 2.0, 6.0);
    const double r = 1.5;
    scene.sphere(c.toVector(), float(r));
    scene.begin();
    const TracePoint w = c * (1.0 / c.length());
    QuilContext sc = scene.at(Vector(), w.toVector());
    SamplerDriver s(scene.area(), sc);
    const double cosMax = std::sqrt(1.0 - r * r / dot(c, c));
    EXPECT_NEAR(s.sampler->weight, 2.0 * (1.0 - cosMax), 1e-6);
    const float factor = scene.area()->getSolidAngleFactor(Vector(), w.toVector(), 0.0);
    EXPECT_NEAR(factor, 1.0 / (1.0 - cosMax), 1e-5 / (1.0 - cosMax));

    TracePoint e1, e2;
    independentFrame(w, e1, e2);
    const int heights = 10, angles = 8, draws = 40000;
    std::vector<int> counts(heights * angles, 0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int n = 0; n < draws; ++n) {
        AreaLightSample sample;
        ASSERT_TRUE(s.point(uniform(rng), uniform(rng), sample));
        const TracePoint dir(sample.dir);
        EXPECT_NEAR(dir.length(), 1.0, 1e-6);
        // cos theta uniform over [cosMax, 1], phi uniform.
        const double height = (dot(dir, w) - cosMax) / (1.0 - cosMax);
        const double phi = std::atan2(dot(dir, e2), dot(dir, e1)) + PI;
        const int i = std::min(heights - 1, std::max(0, int(height * heights)));
        const int j = std::min(angles - 1, int(phi / (2.0 * PI) * angles));
        ++counts[size_t(i * angles + j)];
        EXPECT_EQ(sample.density, factor);
        if (n % 97 == 0) {
            EXPECT_EQ(scene.area()->getSolidAngleFactor(Vector(), sample.dir, 0.0), factor);
            const double along = nearHit(TracePoint(), dir, c, r);
            EXPECT_NEAR((TracePoint(sample.vector) - dir * along).length(), 0.0, 1e-5);
            EXPECT_NEAR((TracePoint(sample.point) - c).length(), r, 1e-5);
            const TracePoint normal = (TracePoint(sample.point) - c) * (1.0 / r);
            EXPECT_NEAR((TracePoint(sample.normal) - normal).length(), 0.0, 1e-6);
        }
    }
    EXPECT_LT(chiSquare(counts, draws), 123.6);  // 99.9 % point of chi-square with 79 degrees of freedom
}

TEST(SphereSampling, IrradianceConvergesToTheUniformSphere) {
    // A sphere of unit radiance wholly above the horizon gives E / pi = sin^2(alpha) cos(beta),
    // alpha the cone's half angle and beta the normal's angle from the centre's direction.
    const struct {
        const char* name;
        double distance, radius, tilt;
    } cases[] = {{"overhead", 4.0, 1.0, 0.0}, {"tilted", 4.0, 1.0, 40.0}, {"near and tilted", 2.0, 1.5, 30.0}};
    for (const auto& k : cases) {
        SphereScene scene;
        scene.sphere(Vector(0.0f, 0.0f, float(k.distance)), float(k.radius));
        scene.begin();
        const double beta = k.tilt * PI / 180.0;
        QuilContext sc = scene.at(Vector(), Vector(float(std::sin(beta)), 0.0f, float(std::cos(beta))));
        SamplerDriver s(scene.area(), sc);
        const double sinAlpha = k.radius / k.distance;
        const double expected = sinAlpha * sinAlpha * std::cos(beta);
        EXPECT_NEAR(s.estimate(200), expected, 1e-3 * expected) << k.name;
    }
}

TEST(SphereSampling, RadiusZeroAndFarPointsReceiveNothing) {
    const struct {
        const char* name;
        float z, radius;
    } cases[] = {{"radius 0", 3.0f, 0.0f}, {"far away", 1e4f, 1.0f}};
    for (const auto& k : cases) {
        SphereScene scene;
        scene.sphere(Vector(0.0f, 0.0f, k.z), k.radius);
        scene.begin();
        QuilContext sc = scene.at(Vector(), Vector(0, 0, 1));
        SamplerDriver s(scene.area(), sc);
        EXPECT_LT(s.sampler->weight, 1e-7f) << k.name;
        EXPECT_EQ(scene.area()->getSolidAngleFactor(Vector(), Vector(0, 0, 1), 0.0), 1e18f) << k.name;
        AreaLightSample sample;
        ASSERT_TRUE(s.point(0.5f, 0.5f, sample));
        EXPECT_EQ(sample.density, 1e18f) << k.name;
        EXPECT_NEAR(sample.vector.z, k.z - k.radius, 1e-3f * k.z) << k.name;
        // The point's normal is zero, not 0 / 0, on a sphere without radius.
        EXPECT_TRUE(std::isfinite(sample.normal.x) && std::isfinite(sample.normal.z)) << k.name;
    }
}

// A radius is a length: one below 0 is taken as 0 (no light, no photon power) and NaN as the
// default 1, never as a point inside the sphere.
TEST(SphereSampling, RadiusBelowZeroIsZeroAndNaNIsTheDefault) {
    const struct {
        const char* name;
        float radius, used;
    } cases[] = {{"negative", -2.0f, 0.0f}, {"NaN", std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SphereScene scene;
        scene.sphere(Vector(0.0f, 0.0f, 3.0f), k.radius);
        scene.begin();
        QuilContext sc = scene.at(Vector(), Vector(0, 0, 1));
        SamplerDriver s(scene.area(), sc);
        const double cosMax = std::sqrt(1.0 - double(k.used) * k.used / 9.0);
        EXPECT_NEAR(s.sampler->weight, 2.0 * (1.0 - cosMax), 1e-6);
        const float factor = scene.area()->getSolidAngleFactor(Vector(), Vector(0, 0, 1), 0.0);
        if (k.used > 0.0f) {
            EXPECT_NEAR(factor, 1.0 / (1.0 - cosMax), 1e-4 / (1.0 - cosMax));
        } else {
            EXPECT_EQ(factor, 1e18f);
        }
        AreaLightSample sample;
        ASSERT_TRUE(s.point(1.0f, 0.5f, sample));  // straight at the centre
        EXPECT_NEAR(sample.vector.length(), 3.0f - k.used, 1e-5f);
        // r1 = 0 and r3 = 1: the photon leaves the north pole straight outward.
        PhotonContext photon(scene.renderer(), {0.0f, 0.5f, 1.0f, 0.0f});
        scene.light->emitPhoton(photon.sc, 1.0f);
        EXPECT_NEAR(photon.sc.rayOrigin.z, 3.0 + k.used, 1e-5);
        EXPECT_GE(photon.sc.rayDir.z, 0.0f);
        if (k.used == 0.0f) {
            EXPECT_EQ(photon.sc.photonPower, Color());
        }
    }
}

TEST(SphereSampling, PointsInsideTheSphereSampleTheHemisphereAtTheCentreDistance) {
    const struct {
        const char* name;
        Vector centre, normal;
        float distance;
    } cases[] = {
        {"inside", Vector(0.0f, 0.0f, 0.5f), Vector(0, 0, 1), 0.5f},
        // At the centre there is no direction to it: the hemisphere about the shading normal.
        {"at the centre", Vector(), Vector(0, 1, 0), 0.0f},
    };
    for (const auto& k : cases) {
        SphereScene scene;
        scene.sphere(k.centre, 2.0f);
        scene.begin();
        QuilContext sc = scene.at(Vector(), k.normal);
        SamplerDriver s(scene.area(), sc);
        EXPECT_EQ(s.sampler->weight, 2.0f) << k.name;
        EXPECT_EQ(s.scale, 2.0f) << k.name;
        EXPECT_EQ(scene.area()->getSolidAngleFactor(Vector(), Vector(0, 0, 1), 0.0), 1.0f) << k.name;
        for (const float a : {0.01f, 0.5f, 1.0f}) {
            AreaLightSample sample;
            ASSERT_TRUE(s.point(a, 0.3f, sample)) << k.name;
            EXPECT_NEAR(sample.vector.length(), k.distance, 1e-6f) << k.name;
            EXPECT_EQ(sample.density, 1.0f) << k.name;
            EXPECT_GE(dot(sample.dir, k.normal), 0.0f) << k.name;
            EXPECT_NEAR(sample.dir.length(), 1.0f, 1e-6f) << k.name;
        }
        AreaLightSample top;
        ASSERT_TRUE(s.point(1.0f, 0.0f, top));
        EXPECT_NEAR(dot(top.dir, k.normal), 1.0f, 1e-6f) << k.name;
    }
}

TEST(SphereSampling, ThePointOnTheFirstFixedAxisTakesTheSecond) {
    const Vector k1(0.643782f, 0.98432f, 0.324632f), k2(0.432902f, 0.43223f, 0.908953f);
    const Vector w = normalize(k1);
    SphereScene scene;
    scene.sphere(w * 5.0f, 1.0f);
    scene.begin();
    QuilContext sc = scene.at(Vector(), w);
    SamplerDriver s(scene.area(), sc);
    // (0, 0): the edge of the cone along the frame's first vector normalise(w x k2).
    const double cosMax = std::sqrt(1.0 - 1.0 / 25.0), sinMax = 0.2;
    const Vector expected = normalize(cross(w, k2)) * float(sinMax) + w * float(cosMax);
    AreaLightSample sample;
    ASSERT_TRUE(s.point(0.0f, 0.0f, sample));
    EXPECT_NEAR((sample.dir - expected).length(), 0.0f, 1e-5f);
}

TEST(SphereSampling, NoDecayGivesWeightOneAndKeepsTheScale) {
    SphereScene scene;
    scene.sphere(Vector(0, 0, 3), 1.0f);
    scene.set("noDecay", ParamItem::fromBool(true));
    scene.begin();
    QuilContext sc = scene.at(Vector(), Vector(0, 0, 1));
    SamplerDriver s(scene.area(), sc);
    EXPECT_EQ(s.sampler->weight, 1.0f);
    EXPECT_EQ(s.scale, 1.0f);
}

TEST(SphereSampling, BelowSurfaceDirectionsAreRejected) {
    // A sphere low over the horizon: the half of its cone under the surface gives no samples;
    // with the bumped-normal check the bumped normal decides.
    for (const bool bumped : {false, true}) {
        SphereScene scene;
        scene.sphere(Vector(4, 0, 0), 1.0f);
        scene.set("bumped_below_surface_check", ParamItem::fromBool(bumped));
        scene.begin();
        QuilContext sc = scene.at(Vector(), Vector(0, 0, 1));
        sc.bumpedNormal = normalize(Vector(1, 0, 1));
        SamplerDriver s(scene.area(), sc);
        int accepted = 0;
        for (int i = 0; i < 16; ++i) {
            AreaLightSample sample;
            accepted += s.point(0.5f, (i + 0.5f) / 16.0f, sample);
        }
        EXPECT_EQ(accepted, bumped ? 16 : 8) << bumped;
    }
}

}  // namespace
