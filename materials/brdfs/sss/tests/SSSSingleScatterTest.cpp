// Single scattering: the phase function, the analytic term per light, the shadow-ray
// transparency, the sampled distances of the ray-traced integral and one traced sample.
#include <cmath>
#include <random>
#include <vector>

#include "SSSScene.h"
#include "core/tests/material/MaterialTestDoubles.h"
#include "materials/brdfs/sss/PhaseFunctionBRDF.h"
#include "materials/brdfs/sss/SSSSingleScatterSampler.h"

namespace {

using namespace QUtils;
using quiltest::SSSMaterial;

TEST(PhaseFunction, IsOneForIsotropicScatteringAndIntegratesToOne) {
    for (float c : {-1.0f, -0.3f, 0.0f, 0.7f, 1.0f}) EXPECT_FLOAT_EQ(henyeyGreenstein(0.0f, c), 1.0f) << c;
    // Over the sphere: (1 / 4 pi) integral = (1 / 2) integral over cos theta in [-1, 1].
    for (float g : {-0.8f, -0.3f, 0.2f, 0.5f, 0.9f}) {
        const int steps = 200000;
        double sum = 0.0;
        for (int i = 0; i < steps; ++i) sum += henyeyGreenstein(g, -1.0f + 2.0f * (i + 0.5f) / steps);
        EXPECT_NEAR(sum * 2.0 / steps * 0.5, 1.0, 2e-3) << g;
    }
}

TEST(PhaseFunction, EvalBelowTheNormalPassesTheLightOn) {
    SSSPrepassMap profile;
    PhaseFunctionBRDF phase(Color(0.5f, 1.0f, 2.0f), profile);
    QuilContext sc;
    sc.bumpedNormal = Vector(0.0f, 0.0f, 1.0f);
    sc.rayDir = Vector(0.0f, 0.0f, -1.0f);
    Color light(1.0f, 1.0f, 1.0f), raw = light;
    EXPECT_EQ(phase.eval(sc, Vector(0.0f, 0.6f, -0.8f), light, raw, 1.0f, 1), Color());
    EXPECT_EQ(light, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(phase.eval(sc, Vector(0.0f, 0.6f, 0.8f), light, raw, 1.0f, 1), Color(0.5f, 1.0f, 2.0f));
    EXPECT_EQ(light, Color());
    EXPECT_EQ(phase.getTransparency(sc), Color(0.5f, 0.5f, 0.5f));
}

// A view straight down and a light straight up pass the surface unbent: cos theta = -1, phase 1
// at g = 0, a = eta, and the term is singleAlbedo / 8 x light for every eta.
TEST(SingleScatterTerm, HeadOnLightAndGrazingView) {
    SSSMaterial m;
    m.begin();
    QuilContext& sc = m.context();
    sc.rayDir = Vector(0.0f, 0.0f, -1.0f);
    FastSSS2BSDF* s = m.hit();
    Color light(1.0f, 2.0f, 3.0f), raw = light;
    const Color term = s->eval(sc, Vector(0.0f, 0.0f, 1.0f), light, raw, 1e18f, 1);
    quiltest::expectColorNear(term, Color(s->singleAlbedo[0] / 8, s->singleAlbedo[1] / 4, s->singleAlbedo[2] * 3 / 8),
                              1e-6f, "head-on");
    EXPECT_EQ(light, Color());
    m.release(s);

    for (const Vector& view : {Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 1.0f, 1e-7f)}) {
        sc.rayDir = view;
        s = m.hit();
        light = raw = Color(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(s->eval(sc, Vector(0.0f, 0.0f, 1.0f), light, raw, 1e18f, 1), Color());
        EXPECT_EQ(light, Color(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(raw, Color(1.0f, 2.0f, 3.0f));
        m.release(s);
    }
}

TEST(SingleScatterTransparency, ShadowRays) {
    SSSMaterial m;
    m.set("single_scatter", ParamItem::fromInt(2));
    m.begin();
    QuilContext& sc = m.context();
    FastSSS2BSDF* s = m.hit();
    ScriptedVolume volume(1.0f);
    const Color clear(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(s->getTransparency(sc), Color()) << "not a shadow ray";
    sc.rayFlags = QuilContext::RAY_SHADOW;
    EXPECT_EQ(s->getTransparency(sc), Color()) << "front side without a volume";
    s->volume = &volume;
    EXPECT_EQ(s->getTransparency(sc), clear) << "front side, ray traced with a volume";
    sc.rayType = 3;
    EXPECT_EQ(s->getTransparency(sc), Color()) << "front side in the pre-pass";
    sc.rayType = 0;
    s->backSide = 1;
    EXPECT_EQ(s->getTransparency(sc), clear) << "back side with a volume: the volume attenuates";

    // Back side without a volume: straight along the normal over 0.01 units, h = 1.
    s->volume = nullptr;
    sc.rayOrigin = TracePoint(0.0, 0.0, 0.01);
    sc.rayDir = Vector(0.0f, 0.0f, -1.0f);
    const Color t = s->getTransparency(sc);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[c], std::exp(-s->sigmaT[c] * 0.01f), 1e-5f) << c;
    m.release(s);
}

// ior below 1 and a grazing shadow ray: no refracted path leaves (total internal reflection).
TEST(SingleScatterTransparency, TotalInternalReflectionIsOpaque) {
    SSSMaterial m;
    m.set("ior", ParamItem::fromFloat(0.8f));
    m.begin();
    QuilContext& sc = m.context();
    sc.rayFlags = QuilContext::RAY_SHADOW;
    sc.backSide = 1;
    sc.rayOrigin = TracePoint(-1.0, 0.0, 0.1);
    sc.rayDir = normalize(Vector(1.0f, 0.0f, -0.1f));
    FastSSS2BSDF* s = m.hit();
    const Color t = s->getTransparency(sc);
    EXPECT_EQ(t, Color());
    m.release(s);
}

TEST(SingleScatterSampler, DistancesAndWeights) {
    const float sigmaT[3] = {4.0f, 2.0f, 8.0f};
    SSSPrepassMap profile;
    const PhaseFunctionBRDF phase(Color(1.0f, 1.0f, 1.0f), profile);
    SSSSingleScatterSampler sampler(sigmaT, phase, 1e18f);
    float x;
    Color w;
    // u near 1: x near 0 and the full weight 1 / sigma_min.
    ASSERT_TRUE(sampler.distanceAndWeight(0.9999999f, x, w));
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    quiltest::expectColorNear(w, Color(0.5f, 0.5f, 0.5f), 1e-5f, "u near 1");
    ASSERT_TRUE(sampler.distanceAndWeight(0.5f, x, w));
    EXPECT_FLOAT_EQ(x, std::log(2.0f) / 2.0f);
    EXPECT_FLOAT_EQ(w.r, std::exp(-4.0f * x) / (2.0f * 0.5f));
    // Beyond the thickness, a weight below 0.001, no extinction at all: black.
    SSSSingleScatterSampler thin(sigmaT, phase, 0.1f);
    EXPECT_FALSE(thin.distanceAndWeight(0.5f, x, w));
    const float dense[3] = {2000.0f, 2000.0f, 2000.0f};  // weight 1 / 2000 in every channel
    EXPECT_FALSE(SSSSingleScatterSampler(dense, phase, 1e18f).distanceAndWeight(0.5f, x, w));
    const float none[3] = {0.0f, 2.0f, 8.0f};
    EXPECT_FALSE(SSSSingleScatterSampler(none, phase, 1e18f).distanceAndWeight(0.5f, x, w));
    QuilContext sc, spawned;
    Color result(1.0f, 1.0f, 1.0f);
    SSSSingleScatterSampler(none, phase, 1e18f).sample(result, sc, spawned, 0.5f, 0);
    EXPECT_EQ(result, Color());
}

// Distances drawn with uniform u follow sigma_min exp(-sigma_min x): 20 bins of equal
// probability, chi-square against 19 degrees of freedom at the 0.1% level.
TEST(SingleScatterSampler, DistancesFollowTheSmallestExtinction) {
    const float sigmaT[3] = {3.0f, 1.5f, 6.0f};
    SSSPrepassMap profile;
    SSSSingleScatterSampler sampler(sigmaT, PhaseFunctionBRDF(Color(), profile), 1e18f);
    const int n = 20000, bins = 20;
    std::vector<int> counts(bins, 0);
    std::mt19937 random(29);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int drawn = 0;
    for (int i = 0; i < n; ++i) {
        float x;
        Color w;
        if (!sampler.distanceAndWeight(unit(random), x, w)) continue;
        ++drawn;
        const double cdf = 1.0 - std::exp(-1.5 * double(x));
        ++counts[std::min(bins - 1, int(cdf * bins))];
    }
    double chi2 = 0.0;
    for (int c : counts) chi2 += (c - drawn / double(bins)) * (c - drawn / double(bins)) / (drawn / double(bins));
    EXPECT_GT(drawn, n * 99 / 100);
    EXPECT_LT(chi2, 43.82);
}

// single_scatter 2, solid: the refracted view ray (straight down) meets the far side 1 unit
// below, on its back side; one sample at u = 0.5 lies at ln 2 / sigma_min and sees the light
// straight above through the flipped normal only.
TEST(SingleScatterTraced, OneSampleAlongTheRefractedRay) {
    SSSMaterial m;
    m.set("single_scatter", ParamItem::fromInt(2));
    m.set("subdivs", ParamItem::fromInt(1));
    m.set("front_scatter", ParamItem::fromBool(false));
    m.set("back_scatter", ParamItem::fromBool(false));
    m.addLight(Vector(0.0f, 0.0f, 1.0f), Color(1.0f, 1.0f, 1.0f));
    m.begin();
    QuilContext& sc = m.context();
    sc.rayDir = Vector(0.0f, 0.0f, -1.0f);
    QUtils::ListTraceScript script;
    TraceAnswer far;
    far.hitID = 3;
    far.distance = 1.0;
    far.backSide = 1;
    script.answers = {far};
    QUtils::ListRecorder recorder;
    sc.traceScript = &script;
    sc.recorder = &recorder;
    FastSSS2BSDF* s = m.hit();
    Color S, G;
    s->computeSingleScattering(sc, 1, S, G);
    sc.traceScript = nullptr;
    sc.recorder = nullptr;
    ASSERT_EQ(recorder.integrations.size(), 1u);
    EXPECT_EQ(recorder.integrations[0], std::make_pair(1, 16409922));
    ASSERT_EQ(recorder.spawns.size(), 1u);
    EXPECT_EQ(recorder.spawns[0].flags, 0x8004);
    EXPECT_EQ(recorder.spawns[0].direction, Vector(0.0f, 0.0f, -1.0f));
    const float sigmaMin = s->smallestSigmaT(), x = std::log(2.0f) / sigmaMin;
    for (int c = 0; c < 3; ++c) {
        const float weight = std::exp(-s->sigmaT[c] * x) / (sigmaMin * 0.5f);
        EXPECT_NEAR(S[c], s->halfSigmaS[c] * 0.5f * weight, 1e-4f * s->halfSigmaS[c] * weight) << c;
    }
    // The back side of the solid variant, and the pre-pass, trace nothing.
    for (int variant = 0; variant < 2; ++variant) {
        s->backSide = variant == 0;
        sc.rayType = variant == 0 ? 0 : 3;
        sc.recorder = &recorder;
        s->computeSingleScattering(sc, 1, S, G);
        sc.recorder = nullptr;
        EXPECT_EQ(S, Color()) << variant;
    }
    EXPECT_EQ(recorder.integrations.size(), 1u);
    m.release(s);
}

}  // namespace
