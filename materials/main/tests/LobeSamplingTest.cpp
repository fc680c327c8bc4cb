// The glossy reflection lobes of the Ward, Blinn and Phong policies: their edge handling, the
// probabilities they write, and the distributions of the directions they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "DirectionHistogram.h"
#include "materials/main/core/BlinnReflectionSampler.h"
#include "materials/main/core/PhongReflectionSampler.h"
#include "materials/main/core/WardReflectionSampler.h"
#include "qutils/QuilContext.h"

namespace {

using namespace QUtils;
using quiltest::DirectionHistogram;

const Matrix identity(1.0f);
const Vector up(0.0f, 0.0f, 1.0f);

template <class Policy>
void setUp(Policy& policy, float param, const Vector& gnormal = up) {
    policy.param = param;
    policy.frame = policy.inverseFrame = &identity;
    policy.normal = up;
    policy.gnormal = gnormal;
    policy.viewSign = -1.0f;
}

// A hit seen along d, and a context spawned from it whose sampling value 1 is u2.
struct Hit {
    explicit Hit(const Vector& d, float u2 = 0.0f) {
        sc.rayDir = d;
        sc.dDdx = Vector(1.0f, 0.0f, 0.0f);
        spawned = sc.newSpawnContext(2, Color(1.0f, 1.0f, 1.0f), 0x9002, up);
        spawned->samplingValues[1] = u2;
    }
    ~Hit() { sc.releaseContext(spawned); }
    QuilContext sc;
    QuilContext* spawned;
};

TEST(WardLobe, FirstSampleIsTheNormalAxisWithItsProbability) {
    WardReflectionSampler ward;
    setUp(ward, 0.2f);
    const Vector d = normalize(Vector(0.6f, 0.0f, -0.8f));
    Hit hit(d, 0.3f);
    EXPECT_EQ(ward.sampleDirection(hit.sc, *hit.spawned, 0.0f, 0), 1.0f);
    const Vector mirror(d.x, d.y, -d.z);
    EXPECT_NEAR(hit.spawned->rayDir.x, mirror.x, 1e-6f);
    EXPECT_NEAR(hit.spawned->rayDir.z, mirror.z, 1e-6f);
    EXPECT_NEAR(hit.spawned->rayProbability, 1.0f / (2.0f * 0.2f * 0.8f), 1e-5f);
    EXPECT_EQ(hit.spawned->rayEnd, 1e18);
    // The differentials are mirrored about the normal too.
    EXPECT_NEAR(hit.spawned->dDdx.x, 1.0f, 1e-6f);

    ward.param = 1e-8f;  // a mirror-like lobe
    ward.sampleDirection(hit.sc, *hit.spawned, 0.5f, 0);
    EXPECT_EQ(hit.spawned->rayProbability, 1e18f);
}

TEST(GlossyLobes, EdgeHandlingMirrorsSoftensOrRejects) {
    // Phong with u1 = 1 samples its lobe axis exactly: a direction 0.5 below the shading plane.
    const Vector below(float(std::sqrt(0.75)), 0.0f, -0.5f);
    const Vector tiltedGeometry = normalize(Vector(1.0f, 0.0f, 0.2f));
    PhongReflectionSampler phong;
    setUp(phong, 10.0f, up);
    phong.lobeU = Vector(0.0f, 1.0f, 0.0f);
    phong.lobeV = normalize(cross(below, phong.lobeU));
    phong.reflectDir = below;
    Hit hit(normalize(Vector(0.6f, 0.0f, -0.8f)));

    phong.fixDarkEdges = 1;  // mirrored above the geometric plane, with the second probability
    ASSERT_EQ(phong.sampleDirection(hit.sc, *hit.spawned, 1.0f, 0), 1.0f);
    const Vector mirrored(below.x, 0.0f, 0.5f);
    EXPECT_NEAR(hit.spawned->rayDir.z, mirrored.z, 1e-6f);
    const float c = dot(mirrored, below);
    EXPECT_NEAR(hit.spawned->rayProbability, 11.0f * std::pow(c, 10.0f), 1e-6f);

    phong.fixDarkEdges = 0;  // no softening: rejected
    EXPECT_EQ(phong.sampleDirection(hit.sc, *hit.spawned, 1.0f, 0), 0.0f);

    phong.gnormal = tiltedGeometry;  // the lifted direction is well above the geometry
    phong.soften = 0.1f;
    ASSERT_EQ(phong.sampleDirection(hit.sc, *hit.spawned, 1.0f, 0), 1.0f);
    EXPECT_NEAR(hit.spawned->rayDir.z, 0.1f * 0.5f / 1.1f, 1e-6f);
    EXPECT_NEAR(hit.spawned->rayDir.x, below.x, 1e-6f);
    EXPECT_NEAR(hit.spawned->rayProbability, 11.0f, 1e-4f);  // the first probability stays

    phong.dimOn = 1;
    phong.dimDistance = 5.0f;
    phong.sampleDirection(hit.sc, *hit.spawned, 1.0f, 0);
    EXPECT_EQ(hit.spawned->rayEnd, 5.0);
    EXPECT_EQ(hit.spawned->rayStart, 0.0);
}

TEST(BlinnLobe, HalfVectorAcrossTheRayHasAFiniteProbability) {
    BlinnReflectionSampler blinn;
    setUp(blinn, 20.0f);
    Vector r;
    // u1 = 0: the half vector lies in the tangent plane, perpendicular to a ray along -n.
    const float p = blinn.sampleLobe(Vector(0.0f, 0.0f, -1.0f), 0.0f, 0.0f, r);
    EXPECT_TRUE(std::isfinite(p));
    EXPECT_EQ(p, 0.0f);
}

// Draws n lobe samples, bins them and checks each written probability against the density
// (where the density can be evaluated from the direction without losing precision: comparable).
template <class Draw, class Density>
void checkLobe(const char* what, Draw draw, Density density, const Vector& axis,
               const std::function<bool(const Vector&)>& comparable = [](const Vector&) { return true; }) {
    const int n = 200000;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    DirectionHistogram histogram(axis);
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        Vector r;
        const float p = draw(unit(random), unit(random), r);
        histogram.add(r);
        const double expected = density(normalize(r));
        if (expected > 1e-3 && comparable(r)) worst = std::max(worst, std::fabs(p - expected) / expected);
    }
    EXPECT_LT(worst, 1e-3) << what << ": written probability against the density";
    histogram.expectFollows(density, what);
}

TEST(LobeDensities, BlinnAndPhongWriteTheDensityOfWhatTheyDraw) {
    const Vector d = normalize(Vector(0.5f, 0.2f, -0.8f));
    const Vector mirror(d.x, d.y, -d.z);
    BlinnReflectionSampler blinn;
    setUp(blinn, 8.0f);
    checkLobe("Blinn", [&](float u1, float u2, Vector& r) { return blinn.sampleLobe(d, u1, u2, r); },
              [&](const Vector& r) {
                  // The half vector of the upper hemisphere that reflects d into r.
                  Vector h = normalize(r - d);
                  if (h.z < 0.0f) h = -h;
                  const double q = std::fabs(2.0 * dot(h, d));
                  return q > 0.0 ? 9.0 * std::pow(double(h.z), 8.0) * 0.5 / q : 0.0;
              },
              mirror,
              // A reflection close to the view has its half vector from a tiny r - d.
              [&](const Vector& r) { return (r - d).length() > 0.05f; });
    PhongReflectionSampler phong;
    setUp(phong, 6.0f);
    phong.reflectDir = mirror;
    const Matrix lobe = [&] {
        Vector u = normalize(cross(mirror, Vector(0.0f, 1.0f, 0.0f)));
        return Matrix(u, cross(mirror, u), mirror);
    }();
    phong.lobeU = lobe[0];
    phong.lobeV = lobe[1];
    checkLobe("Phong", [&](float u1, float u2, Vector& r) { return phong.sampleLobe(Vector(), u1, u2, r); },
              [&](const Vector& r) { return 7.0 * std::pow(std::max(0.0f, dot(r, mirror)), 6.0); }, mirror);
}

TEST(LobeDensities, WardDrawsItsLobeAndWritesTheLobesValue) {
    // The Ward probability is the lobe's value with max(-d.n, r.n) in place of the exact
    // Jacobian cos^3(theta_h) (h.-d): the directions follow the exact density, and the written
    // value agrees with it where the half vector is the normal (checked above).
    const Vector d = normalize(Vector(0.3f, 0.0f, -1.0f));
    const float alpha = 0.1f;
    WardReflectionSampler ward;
    setUp(ward, alpha);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    DirectionHistogram histogram(Vector(d.x, d.y, -d.z));
    for (int i = 0; i < 200000; ++i) {
        Vector r;
        ward.sampleLobe(d, unit(random), unit(random), r);
        histogram.add(r);
    }
    histogram.expectFollows(
        [&](const Vector& r) {
            const Vector h = normalize(r - d);
            const double c = h.z, hv = -dot(h, d);
            if (c <= 0.0 || hv <= 0.0) return 0.0;
            const double tan2 = 1.0 / (c * c) - 1.0;
            return std::exp(-tan2 / alpha) / (2.0 * alpha * c * c * c * hv);
        },
        "Ward");
}

}  // namespace
