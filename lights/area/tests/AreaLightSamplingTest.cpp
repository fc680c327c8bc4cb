// Light samples and the one-call evaluation of the square light 2 above the shading point.
// With subdivs 1 the single DMC sample is the square's centre: vector (0, 0, 2), colour
// 1 * area 1 * cosine 1 / distance^2 4 = 0.25, density 2 pi * 4 / 1 = 8 pi.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AreaLightSupport.h"
#include "qutils/IrradianceSample.h"

namespace {

using namespace areatest;

TEST(AreaLightSampling, SpawnFlagsFollowThePortalMode) {
    const struct {
        int portal;
        int flags;
    } cases[] = {{0, 0x8}, {1, 0x10000018}, {2, 0x18}, {5, 0x18}};
    for (const auto& c : cases) {
        AreaScene scene;
        scene.set("lightPortal", ParamItem::fromInt(c.portal));
        scene.begin();
        RecordingBrdf brdf;
        LightSampler* sampler = scene.light->newLightSampler(scene.sc);
        ASSERT_NE(sampler, nullptr);
        int handle = 0;
        unsigned flags = 0;
        QuilContext* spawned = sampler->sampleLight(scene.sc, &brdf, &handle, &flags);
        ASSERT_NE(spawned, nullptr) << c.portal;
        EXPECT_EQ(spawned->rayFlags, c.flags) << c.portal;
        EXPECT_EQ(spawned->spawnKind, 2);
        EXPECT_EQ(handle, scene.light->dmcStream());
        scene.sc.releaseContext(spawned);
        scene.light->deleteLightSampler(scene.sc, sampler);
    }
}

TEST(AreaLightSampling, EvalFlagsCutOffAndShadowSwitch) {
    AreaScene scene;
    scene.set("affectSpecular", ParamItem::fromBool(true));
    scene.set("shadows", ParamItem::fromBool(false));
    scene.begin();
    RecordingBrdf brdf;
    LightSampler* sampler = scene.light->newLightSampler(scene.sc);
    int handle = 0;
    unsigned flags = 8;  // the core forces a shadow test
    QuilContext* spawned = sampler->sampleLight(scene.sc, &brdf, &handle, &flags);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(flags, 3u);  // the light casts no shadows: the core is not asked to test
    scene.sc.releaseContext(spawned);

    // GI rays lose the specular part unless reflective caustics are on and caustics are off.
    scene.sc.rayFlags = 0x10;
    flags = 0;
    spawned = sampler->sampleLight(scene.sc, &brdf, &handle, &flags);
    EXPECT_EQ(flags, 1u);
    scene.sc.releaseContext(spawned);
    scene.materials.gi.reflectCaustics = 1;
    flags = 0;
    spawned = sampler->sampleLight(scene.sc, &brdf, &handle, &flags);
    EXPECT_EQ(flags, 3u);
    scene.sc.releaseContext(spawned);
    scene.sc.rayFlags = 0;

    scene.light->deleteLightSampler(scene.sc, sampler);

    // Cut-off: the mean of the light colour (1) times the cut-off factor against the threshold.
    for (float threshold : {0.5f, 0.49f}) {
        AreaScene cut;
        cut.set("cutoffThreshold", ParamItem::fromFloat(threshold));
        cut.lighting.lightMultiplier = 0.5f;
        cut.begin();
        LightSampler* s = cut.light->newLightSampler(cut.sc);
        QuilContext* spawn = s->sampleLight(cut.sc, &brdf, &handle, &flags);
        EXPECT_EQ(spawn != nullptr, threshold < 0.5f) << threshold;
        cut.sc.releaseContext(spawn);
        cut.light->deleteLightSampler(cut.sc, s);
    }
}

TEST(AreaLightSampling, ShadowRayEndsAtTheLightPointAndShadeLightMixesTheShadowColour) {
    AreaScene scene;
    scene.set("subdivs", ParamItem::fromInt(1));
    scene.set("shadowColor", ParamItem::fromColor(Color(0.2f, 0.4f, 0.6f)));
    scene.begin();
    FixedOccluder occluder(Color(0.5f, 0.5f, 0.5f));
    scene.sc.occluder = &occluder;
    RecordingBrdf brdf;
    LightSampler* sampler = scene.light->newLightSampler(scene.sc);
    LightResult result{};
    ASSERT_EQ(sampler->eval(scene.sc, brdf, result, 0), 1);
    ASSERT_EQ(occluder.rays.size(), 1u);
    // The core's single sample is u = 0.5 with v = 0: the light point (0, -0.5, 2).
    const QuilContext& ray = occluder.rays[0];
    EXPECT_EQ(ray.raySpan, Vector(0.0f, -0.5f, 2.0f));
    EXPECT_EQ(ray.rayEnd, 1.0);
    EXPECT_EQ(ray.rayStart, 0.0);
    // c = cos / d^2 = (2 / sqrt 4.25) / 4.25; shaded (1 - o) c + S o / w with w = 1.
    const float d2 = 4.25f, cosLight = 2.0f / std::sqrt(d2), c = cosLight / d2;
    expectColor(result.shaded, Color(0.5f * c + 0.1f, 0.5f * c + 0.2f, 0.5f * c + 0.3f), "shaded");
    expectColor(result.unshadowed, Color(c, c, c), "unshadowed");
    EXPECT_NEAR(result.weight, 2.0f * PI * d2 / cosLight, 1e-4f);
    EXPECT_NEAR(sampler->getSolidAngleFactor(scene.sc, Vector(0.0f, 0.0f, 1.0f)), 8.0f * PI, 1e-4f);
    EXPECT_EQ(result.flags, 3u);
    scene.light->deleteLightSampler(scene.sc, sampler);
}

// A negative count takes one sample.
TEST(AreaLightSampling, IntegrationTakesSubdivsSquaredSamples) {
    const struct {
        int subdivs;
        int mode;
        int rayFlags;
        int count;
    } cases[] = {{8, 0, 0, 64}, {8, 3, 0, 0}, {8, 3, 0x100, 64}, {-100, 0, 0, 1}};
    for (const auto& c : cases) {
        AreaScene scene;
        scene.set("subdivs", ParamItem::fromInt(c.subdivs));
        scene.begin();
        CountingRecorder recorder;
        scene.sc.recorder = &recorder;
        scene.sc.lightEvalMode = c.mode;
        scene.sc.rayFlags = c.rayFlags;
        RecordingBrdf brdf;
        Color result;
        scene.light->getLightAt(result, scene.sc, brdf, 0);
        ASSERT_EQ(recorder.integrations.size(), 1u);
        EXPECT_EQ(recorder.integrations[0].first, c.count) << c.subdivs << " " << c.mode << " " << c.rayFlags;
        EXPECT_EQ(recorder.integrations[0].second, scene.light->dmcStream());
    }
}

TEST(AreaLightSampling, OneCallEvaluationWritesChannelSums) {
    AreaScene scene;
    scene.set("subdivs", ParamItem::fromInt(1));
    scene.begin();
    RecordingBrdf brdf;
    Color result;
    scene.light->getLightAt(result, scene.sc, brdf, 0);
    expectColor(result, Color(0.25f, 0.25f, 0.25f), "one sample at the centre");
    ASSERT_EQ(brdf.calls.size(), 1u);
    EXPECT_NEAR(brdf.calls[0].probLight, 8.0f * PI, 1e-4f);
}

// storeWithIrradianceMap: an irradiance sample (counter 1) gets the light, an ordinary shading
// point does not and gets no sampler either; a disabled light gives nothing.
TEST(AreaLightSampling, StoredAndDisabledLights) {
    AreaScene scene;
    scene.set("subdivs", ParamItem::fromInt(1));
    scene.set("storeWithIrradianceMap", ParamItem::fromBool(true));
    scene.begin();
    RecordingBrdf brdf;
    IrradSample irradiance;
    scene.sc.irradianceSample = &irradiance;
    scene.sc.storedLights = 1;
    Color result;
    scene.light->getLightAt(result, scene.sc, brdf, 0);
    expectColor(result, Color(0.25f, 0.25f, 0.25f), "irradiance sample");
    EXPECT_EQ(irradiance.irradiance, encodeIrradiance(Color(0.25f, 0.25f, 0.25f)));

    scene.sc.irradianceSample = nullptr;
    scene.sc.storedLights = 0;
    scene.light->getLightAt(result, scene.sc, brdf, 0);
    expectColor(result, Color(), "ordinary point");
    LightSampler* sampler = scene.light->newLightSampler(scene.sc);
    int handle = 0;
    unsigned flags = 0;
    EXPECT_EQ(sampler->sampleLight(scene.sc, &brdf, &handle, &flags), nullptr);
    scene.light->deleteLightSampler(scene.sc, sampler);

    AreaScene off;
    off.set("enabled", ParamItem::fromBool(false));
    off.begin();
    EXPECT_EQ(off.light->newLightSampler(off.sc), nullptr);
    off.light->getLightAt(result, off.sc, brdf, 0);
    expectColor(result, Color(), "disabled");
}

// An irradiance sample off the light's axis: one sample from (1, 0, 0) toward the centre.
// d = (-1, 0, 2) / sqrt 5, c0 = 2 / sqrt 5, g = -sqrt(1 / c0^2 - 1) = -1/2,
// a = (d x n) g = (0, 1 / sqrt 5, 0) * -1/2; the result is 0.25 * area 1 * cos 2/sqrt 5 / 5.
TEST(AreaLightSampling, GradientsArePackedIntoTheIrradianceSample) {
    AreaScene scene;
    scene.set("subdivs", ParamItem::fromInt(1));
    scene.set("storeWithIrradianceMap", ParamItem::fromBool(true));
    scene.begin();
    scene.sc.shadePoint = TracePoint(1.0, 0.0, 0.0);
    scene.sc.storedLights = 1;
    IrradSample irradiance;
    scene.sc.irradianceSample = &irradiance;
    RecordingBrdf brdf;
    Color result;
    scene.light->getLightAt(result, scene.sc, brdf, 0);
    const float r = 2.0f / std::sqrt(5.0f) / 5.0f;
    expectColor(result, Color(r, r, r), "colour");
    const float ay = -0.5f / std::sqrt(5.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(irradiance.gradients[i], encodeIrradiance(Color(0.0f, ay * r, 0.0f))) << i;
    EXPECT_EQ(irradiance.irradiance, encodeIrradiance(result));
}

// A context of a thread outside the render's thread count gets no sampler and black.
TEST(AreaLightSampling, ThreadOutsideTheRenderGetsNothing) {
    AreaScene scene;
    scene.begin();
    scene.sc.threadIndex = scene.sequence().threadCount;
    RecordingBrdf brdf;
    EXPECT_EQ(scene.light->newLightSampler(scene.sc), nullptr);
    Color result(1.0f, 1.0f, 1.0f);
    scene.light->getLightAt(result, scene.sc, brdf, 0);
    expectColor(result, Color(), "outside thread");
}

}  // namespace

namespace {

using namespace areatest;

// A portal's shadow ray that meets something brings that back; one that meets nothing brings
// white through a portal, and through a simple portal what the core finds beyond the light.
TEST(AreaLightSampling, PortalSamplesTakeWhatTheShadowRayMeets) {
    const struct {
        int portal;
        bool script;
        uint32_t hitID;
        float light;
    } cases[] = {{1, false, 0, 1.0f}, {1, true, 9, 0.5f}, {1, true, 0, 1.0f}, {2, true, 0, 0.5f}, {2, true, 9, 0.5f}};
    for (const auto& c : cases) {
        AreaScene scene;
        scene.set("lightPortal", ParamItem::fromInt(c.portal));
        scene.set("color", ParamItem::fromColor(Color(3.0f, 3.0f, 3.0f)));  // portals ignore it
        scene.begin();
        FixedScript script;
        script.answer.color = Color(0.5f, 0.5f, 0.5f);
        script.answer.hitID = c.hitID;
        if (c.script)
            scene.sc.traceScript = &script;
        RecordingBrdf brdf;
        LightSampler* sampler = scene.light->newLightSampler(scene.sc);
        LightResult result{};
        ASSERT_EQ(sampler->eval(scene.sc, brdf, result, 0), 1);
        const float d2 = 4.25f, sample = 2.0f / std::sqrt(d2) / d2;  // the point (0, -0.5, 2)
        const std::string what = "portal " + std::to_string(c.portal) + " hit " + std::to_string(c.hitID);
        expectColor(result.shaded, Color(1.0f, 1.0f, 1.0f) * (c.light * sample), what.c_str());
        expectColor(result.unshadowed, Color(sample, sample, sample), what.c_str());
        scene.light->deleteLightSampler(scene.sc, sampler);
    }
}

}  // namespace
