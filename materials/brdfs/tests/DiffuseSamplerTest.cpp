// The diffuse sampler on its own: light evaluation (Lambert, Oren-Nayar, the power heuristic,
// the light passed on), side selection, GI direction sampling against the cosine density and
// the traced colour. Expected values are the formulas evaluated by hand for the fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "materials/brdfs/common/MyDiffuseBRDF.h"
#include "qutils/QuilContext.h"

using QUtils::Color;
using QUtils::MyDiffuseBRDF;
using QUtils::QuilContext;
using QUtils::Vector;

namespace {

// Diffuse 0.5, transparency 0.25, normal +z, seen along (0, 0.6, -0.8).
struct DiffuseHit {
    DiffuseHit() {
        s.diffuse = Color(0.5f, 0.5f, 0.5f);
        s.transparency = Color(0.25f, 0.25f, 0.25f);
        s.lightWeighting = 0;
        s.oneSided = 0;
        s.backSide = 0;
        s.setRoughness(0.0f);
        s.useIrrMap = 1;
        s.baseNormal = Vector(0.0f, 0.0f, 1.0f);
        // getBRDF fills s.normal, as SideSelection checks by clearing it first, so the side flags
        // and baseNormal have to be set before this call.
        s.getBRDF(0);
        sc.bumpedNormal = sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
        sc.rayDir = Vector(0.0f, 0.6f, -0.8f);
    }
    MyDiffuseBRDF s;
    QuilContext sc;
};

// The Oren-Nayar terms at sigma = 1: A = 1 - 0.5 / (1 + 0.33), about 0.624, and B = 0.45 / (1 +
// 0.09), about 0.413.
const float orenNayarA = 1.0f - 0.5f / 1.33f;  // roughness 1
const float orenNayarB = 0.45f / 1.09f;

void expectGrey(const Color& c, float v) {
    EXPECT_NEAR(c.r, v, 1e-5f);
    EXPECT_NEAR(c.g, v, 1e-5f);
    EXPECT_NEAR(c.b, v, 1e-5f);
}

}  // namespace

TEST(DiffuseSampler, EvalTable) {
    struct Case {
        const char* what;
        Vector dir, rayDir;
        int flags, weighting;
        float probLight, roughness, expected;
    };
    const Vector view(0.0f, 0.6f, -0.8f);
    // Lambert is diffuse times cosine, 0.5 * 0.6 = 0.3. With weighting on, the sampler's density 2
    // * 0.6 = 1.2 equals the light's, so the heuristic halves that to 0.15; two zero densities
    // must give 0, not 0 / 0. Oren-Nayar toward the view takes the sine of the larger angle, 0.8,
    // and the tangent of the smaller, 0.6 / 0.8 = 0.75, giving about 0.262. Across the view, or
    // with either direction along the normal, the B term drops out.
    const Case cases[] = {
        {"Lambert at cos 0.6", {0.8f, 0.0f, 0.6f}, view, 1, 0, 1.0f, 0.0f, 0.3f},
        {"flag bit 0 clear", {0.8f, 0.0f, 0.6f}, view, 2, 0, 1.0f, 0.0f, 0.0f},
        {"light below the normal", {0.8f, 0.0f, -0.6f}, view, 1, 0, 1.0f, 0.0f, 0.0f},
        {"below the normal, Oren-Nayar", {0.8f, 0.0f, -0.6f}, view, 1, 0, 1.0f, 1.0f, 0.0f},
        {"power heuristic at k", {0.8f, 0.0f, 0.6f}, view, 1, 1, 1.2f, 0.0f, 0.15f},
        {"both densities 0", {1.0f, 0.0f, 0.0f}, view, 1, 1, 0.0f, 0.0f, 0.0f},
        {"Oren-Nayar across the view", {0.8f, 0.0f, 0.6f}, view, 1, 0, 1.0f, 1.0f, 0.3f * orenNayarA},
        {"Oren-Nayar toward the view", {0.0f, -0.8f, 0.6f}, view, 1, 0, 1.0f, 1.0f,
         0.3f * (orenNayarA + orenNayarB * 0.8f * 0.75f)},
        {"Oren-Nayar, view from below", {0.0f, 0.8f, 0.6f}, {0.0f, 0.6f, 0.8f}, 1, 0, 1.0f, 1.0f,
         0.3f * (orenNayarA + orenNayarB * 0.8f * 0.75f)},
        {"Oren-Nayar, light along the normal", {0.0f, 0.0f, 1.0f}, view, 1, 0, 1.0f, 1.0f, 0.5f * orenNayarA},
        {"Oren-Nayar, view along the normal", {0.8f, 0.0f, 0.6f}, {0.0f, 0.0f, -1.0f}, 1, 0, 1.0f, 1.0f,
         0.3f * orenNayarA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiffuseHit hit;
        hit.s.lightWeighting = c.weighting;
        hit.s.setRoughness(c.roughness);
        hit.sc.rayDir = c.rayDir;
        // eval changes light and raw in place, so each row starts with new ones. Both are
        // multiplied by transparency 0.25: blue goes from 4 to 1, raw from 2 to 0.5.
        Color light(1.0f, 2.0f, 4.0f), raw(2.0f, 2.0f, 2.0f);
        const Color result = hit.s.eval(hit.sc, c.dir, light, raw, c.probLight, c.flags);
        EXPECT_NEAR(result.r, c.expected, 1e-5f);
        EXPECT_NEAR(result.g, 2.0f * c.expected, 1e-5f);
        EXPECT_NEAR(result.b, 4.0f * c.expected, 1e-5f);
        // The light passed on is the transparency's share, whatever the flags.
        EXPECT_FLOAT_EQ(light.b, 1.0f);
        expectGrey(raw, 0.5f);
    }
}

// Starts from roughness 1 so that the first off value has real terms to reset. A = 1 and B = 0
// make the Oren-Nayar factor 1, which leaves plain Lambert.
TEST(DiffuseSampler, RoughnessTerms) {
    MyDiffuseBRDF s;
    s.setRoughness(1.0f);
    EXPECT_TRUE(s.orenNayar);
    EXPECT_FLOAT_EQ(s.orenNayarA, orenNayarA);
    EXPECT_FLOAT_EQ(s.orenNayarB, orenNayarB);
    for (float off : {0.0f, -0.5f}) {
        s.setRoughness(off);
        EXPECT_FALSE(s.orenNayar);
        EXPECT_EQ(s.orenNayarA, 1.0f);
        EXPECT_EQ(s.orenNayarB, 0.0f);
    }
}

// Both calls return diffuse times the light given and scale that light by transparency, so the
// second depends on the first: 2 gives 1.0 and leaves 0.5, then 0.5 gives 0.25 and leaves 0.125.
TEST(DiffuseSampler, DiffuseColourPassesTheTransparencyOn) {
    DiffuseHit hit;
    Color light(2.0f, 2.0f, 2.0f);
    expectGrey(hit.s.getDiffuseColor(light), 1.0f);
    expectGrey(light, 0.5f);
    expectGrey(hit.s.getLightMult(light), 0.25f);
    expectGrey(light, 0.125f);
}

// All eight flag combinations. A two-sided material answers for side 0 whatever backSide says and
// refuses side 1; a one-sided one answers only where side equals backSide, with the normal turned
// to -z on side 1.
TEST(DiffuseSampler, SideSelection) {
    struct Case {
        int oneSided, backSide, side;
        bool answers;
        float normalZ;
    };
    const Case cases[] = {
        {0, 0, 0, true, 1.0f}, {0, 1, 0, true, 1.0f}, {0, 0, 1, false, 0.0f}, {0, 1, 1, false, 0.0f},
        {1, 0, 0, true, 1.0f}, {1, 1, 0, false, 0.0f}, {1, 0, 1, false, 0.0f}, {1, 1, 1, true, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oneSided << c.backSide << c.side);
        DiffuseHit hit;
        hit.s.oneSided = c.oneSided;
        hit.s.backSide = c.backSide;
        // The fixture's constructor has already left +z here; without the reset, a getBRDF that
        // did not touch the normal would still pass.
        hit.s.normal = Vector();
        QUtils::BRDFSampler* brdf = hit.s.getBRDF(c.side);
        EXPECT_EQ(brdf != nullptr, c.answers);
        if (c.answers) {
            EXPECT_EQ(hit.s.normal.z, c.normalZ);
        }
    }
}

TEST(DiffuseSampler, GIContextAndDirection) {
    DiffuseHit hit;
    hit.sc.shadePoint = QUtils::TracePoint(1.0, 2.0, 3.0);
    int sequence = 0;
    // A last argument of 0 and a hit with backSide set are both refused with null, and sequence
    // stays as it was.
    EXPECT_EQ(hit.s.getNewContext(hit.sc, sequence, 0), nullptr);
    hit.sc.backSide = 1;
    EXPECT_EQ(hit.s.getNewContext(hit.sc, sequence, 1), nullptr);
    EXPECT_EQ(sequence, 0);
    hit.sc.backSide = 0;

    QuilContext* gi = hit.s.getNewContext(hit.sc, sequence, 1);
    ASSERT_NE(gi, nullptr);
    // The value is above INT_MAX, so the int holds it as a negative number and the comparison is
    // made unsigned.
    EXPECT_EQ(uint32_t(sequence), 0x894032ACu);
    EXPECT_EQ(gi->spawnKind, 2);
    EXPECT_EQ(gi->spawnValue, 0x8010);
    expectGrey(gi->spawnWeight, 0.5f);
    EXPECT_EQ(gi->rayEnd, 1e18);
    EXPECT_EQ(gi->rayOrigin.z, 3.0);

    // u = 0.25, u2 = 0.25: cos 0.5 at azimuth pi/2, along V = normalise(n x U).
    gi->samplingValues[1] = 0.25f;
    EXPECT_EQ(hit.s.setupContext(hit.sc, *gi, 0.25f, 0), 1.0f);
    EXPECT_FLOAT_EQ(gi->rayProbability, 1.0f);
    EXPECT_NEAR(gi->rayDir.x, -0.47402886f, 1e-5f);
    EXPECT_NEAR(gi->rayDir.y, -0.72477351f, 1e-5f);
    EXPECT_NEAR(gi->rayDir.z, 0.5f, 1e-5f);
    EXPECT_NEAR(gi->raySpan.y, -0.72477351f, 1e-5f);
    EXPECT_EQ(gi->rayOrigin.y, 2.0);

    // u = 0 grazes the surface with density 0.
    EXPECT_EQ(hit.s.setupContext(hit.sc, *gi, 0.0f, 0), 1.0f);
    EXPECT_EQ(gi->rayProbability, 0.0f);
    EXPECT_NEAR(gi->rayDir.z, 0.0f, 1e-6f);

    // Below a geometric surface tilted away: rejected, density still set, direction kept.
    hit.sc.geomNormal = Vector(0.8f, 0.6f, 0.0f);
    // The direction for u = 0.25 has a dot product of about -0.81 with this normal, so the call
    // returns 0. rayDir.z is still the 0 left by the u = 0 call, while rayProbability has moved on
    // to 1, so these checks depend on the order of the calls.
    EXPECT_EQ(hit.s.setupContext(hit.sc, *gi, 0.25f, 0), 0.0f);
    EXPECT_FLOAT_EQ(gi->rayProbability, 1.0f);
    EXPECT_NEAR(gi->rayDir.z, 0.0f, 1e-6f);
    hit.sc.releaseContext(gi);
}

TEST(DiffuseSampler, BasisFallsBackToTheSecondAxis) {
    DiffuseHit hit;
    // A normal along the first helper axis makes n x a vanish, so U has to come from the second
    // axis b.
    const Vector a(0.643782f, 0.98432f, 0.324632f);
    hit.sc.bumpedNormal = a / a.length();
    int sequence = 0;
    QuilContext* gi = hit.s.getNewContext(hit.sc, sequence, 1);
    ASSERT_NE(gi, nullptr);
    const Vector n = hit.s.wAxis, b(0.432902f, 0.43223f, 0.908953f);
    Vector expected(n.y * b.z - n.z * b.y, n.z * b.x - n.x * b.z, n.x * b.y - n.y * b.x);
    expected = expected / expected.length();
    EXPECT_NEAR(hit.s.uAxis.x, expected.x, 1e-5f);
    EXPECT_NEAR(hit.s.uAxis.y, expected.y, 1e-5f);
    EXPECT_NEAR(hit.s.uAxis.z, expected.z, 1e-5f);
    EXPECT_NEAR(dot(hit.s.vAxis, n), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(hit.s.vAxis, hit.s.uAxis), 0.0f, 1e-5f);
    EXPECT_NEAR(hit.s.vAxis.length(), 1.0f, 1e-5f);
    hit.sc.releaseContext(gi);
}

// Sampled directions binned by polar angle and azimuth against the cosine density: bin
// [t0, t1] x [p0, p1] holds (sin^2 t1 - sin^2 t0) (p1 - p0) / 2 pi of the samples.
TEST(DiffuseSampler, DirectionsFollowTheCosineDensity) {
    DiffuseHit hit;
    // One vector for both normals keeps the sampled hemisphere above the surface, so the loop can
    // demand that no direction is rejected.
    hit.sc.bumpedNormal = hit.sc.geomNormal = normalize(Vector(0.3f, -0.4f, 0.8f));
    int sequence = 0;
    QuilContext* gi = hit.s.getNewContext(hit.sc, sequence, 1);
    ASSERT_NE(gi, nullptr);
    const int thetaBins = 6, phiBins = 8, samples = 48000;
    int counts[thetaBins][phiBins] = {};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    const float halfPi = 1.5707964f, twoPi = 6.2831855f;
    for (int i = 0; i < samples; ++i) {
        gi->samplingValues[1] = uniform(random);
        ASSERT_EQ(hit.s.setupContext(hit.sc, *gi, uniform(random), 0), 1.0f);
        const Vector d = gi->rayDir;
        // Rounding can push the dot product just past 1, where acos gives NaN. The clamps on t and
        // p below keep an angle at the very end of its range in the last bin.
        const float c = std::min(1.0f, std::max(0.0f, dot(d, hit.s.wAxis)));
        float phi = std::atan2(dot(d, hit.s.vAxis), dot(d, hit.s.uAxis));
        if (phi < 0.0f) phi += twoPi;
        const int t = std::min(thetaBins - 1, int(std::acos(c) / halfPi * thetaBins));
        const int p = std::min(phiBins - 1, int(phi / twoPi * phiBins));
        ++counts[t][p];
    }
    double chi2 = 0.0;
    for (int t = 0; t < thetaBins; ++t) {
        const double s0 = std::sin(halfPi * t / thetaBins), s1 = std::sin(halfPi * (t + 1) / thetaBins);
        const double expected = (s1 * s1 - s0 * s0) * samples / phiBins;
        for (int p = 0; p < phiBins; ++p) chi2 += (counts[t][p] - expected) * (counts[t][p] - expected) / expected;
    }
    EXPECT_LT(chi2, 90.0);  // 47 degrees of freedom: the 99.9% quantile is about 82.7
    hit.sc.releaseContext(gi);
}

TEST(DiffuseSampler, TracedColour) {
    DiffuseHit hit;
    hit.sc.diffuseLighting = Color(2.0f, 4.0f, 6.0f);
    // The same hit is used twice, so the second pass has to replace the first one's 6 * 0.5 = 3
    // with 0. Transparency and alpha = 1 - 0.25 do not depend on trace.
    for (int trace : {1, 0}) {
        SCOPED_TRACE(trace);
        hit.s.traceForward(hit.sc, trace);
        EXPECT_FLOAT_EQ(hit.sc.mtlResult.color.b, trace ? 3.0f : 0.0f);
        expectGrey(hit.sc.mtlResult.transparency, 0.25f);
        expectGrey(hit.sc.mtlResult.alphaTransparency, 0.25f);
        expectGrey(hit.sc.mtlResult.alpha, 0.75f);
    }
}
