// The shadowed light of point lights through a BRDF: sample counts, BRDF evaluations per
// sample, shadow blending, emitter shapes and render-channel accumulation.
#include <gtest/gtest.h>

#include <cmath>

#include "LightTestSupport.h"

namespace {

using namespace lighttest;

// A light 10 above a surface point, evaluated through getLightAt.
struct ShadowScene : OverheadLightScene {
    // The context keeps plain pointers to this scene's own occluder and writer, so it may not
    // outlive the scene, and a copied scene would still feed the original's records.
    ShadowScene() {
        sc.occluder = &occluder;
        sc.channelWriter = &writer;
    }
    // Hands the flag on unchanged to getLightAt. The result starts as a default Color, which is
    // what the tests of unlit points compare with.
    Color shade(int flag = 0) {
        Color result;
        light->getLightAt(result, sc, brdf, flag);
        return result;
    }
    RecordingBrdf brdf;
    // The default opacity lets the light through whole, so tests that leave it alone see
    // unshadowed light; ShadowBlend overwrites the value.
    ScriptedOccluder occluder{Color()};
    RecordingWriter writer;
};

TEST(SoftShadows, SampleCountsFromShadowSubdivs) {
    struct Case {
        float radius;
        int rayType, rayFlags;
        size_t samples;  // the stand-in's sampler takes one sample when asked for none
    };
    const Case cases[] = {
        {0.0f, 0, 0, 1},
        {0.000001f, 0, 0, 1},     // 1e-6 is still a point light
        {0.0000011f, 0, 0, 64},
        {0.5f, 0, 0, 64},
        {0.5f, 3, 0, 1},          // rays of type 3 take no soft-shadow samples ...
        {0.5f, 3, 0x100, 64},     // ... unless they keep them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.rayType << " " << c.rayFlags);
        // A fresh scene for each case starts with empty records, so the counts below belong to a
        // single shade() call.
        ShadowScene scene;
        scene.set("shadowRadius", ParamItem::fromFloat(c.radius));
        scene.begin();
        scene.sc.rayType = c.rayType;
        scene.sc.rayFlags = c.rayFlags;
        scene.shade();
        EXPECT_EQ(scene.brdf.calls.size(), c.samples);
        // Stops here on a mismatch, because the next line reads the first ray and would index an
        // empty vector if none had been traced.
        ASSERT_EQ(scene.occluder.rays.size(), c.samples);
        const QuilContext& ray = scene.occluder.rays[0];
        // The kind follows the radius, not the sample count: radius 0.5 with ray type 3 takes a
        // single sample and still expects 2.
        EXPECT_EQ(ray.spawnKind, c.radius > 1e-6f ? 2 : 1);
        EXPECT_EQ((ray.rayFlags & 0x80000) != 0, (c.rayFlags & 0x100) != 0);
        EXPECT_EQ(ray.derivKind, 2);
        // The factor is expected once per light, not once per sample. With 64 samples it is 1/64 =
        // 0.015625.
        ASSERT_EQ(scene.brdf.multipliers.size(), 1u);
        EXPECT_FLOAT_EQ(scene.brdf.multipliers[0], 1.0f / float(c.samples));
    }
}

// With both contributions at 1 and no diffuse channel, one evaluation with flags 3 is enough.
// Unequal contributions, or a diffuse channel alone, split it into diffuse (1) and specular (2),
// and a zero diffuse contribution drops that evaluation altogether.
TEST(SoftShadows, OneOrTwoBrdfEvaluationsPerSample) {
    struct Case {
        float diffuse, specular;
        const char* channelList;
        std::vector<int> flags;          // flags of the evaluations of one sample
        std::vector<float> lightScale;   // light handed to each of them, relative to the light
    };
    const Case cases[] = {
        {1.0f, 1.0f, nullptr, {3}, {1.0f}},
        {0.5f, 1.0f, nullptr, {1, 2}, {0.5f, 1.0f}},
        {1.0f, 1.0f, "channels_diffuse", {1, 2}, {1.0f, 1.0f}},
        {0.0f, 0.5f, nullptr, {2}, {0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.diffuse << " " << c.specular);
        ShadowScene scene;
        FakeChannel channel(3);
        scene.set("diffuse_contribution", ParamItem::fromFloat(c.diffuse));
        scene.set("specular_contribution", ParamItem::fromFloat(c.specular));
        if (c.channelList)
            scene.set(c.channelList, ParamItem::list({ParamItem::fromPlugin(&channel)}));
        scene.begin();
        const Color total = scene.shade();
        // The radius stays unset, so there is one sample and calls[i] lines up with flags[i]. The
        // size must match before the loop indexes both.
        ASSERT_EQ(scene.brdf.calls.size(), c.flags.size());
        float sum = 0.0f;
        for (size_t i = 0; i < c.flags.size(); ++i) {
            const RecordingBrdf::Call& call = scene.brdf.calls[i];
            EXPECT_EQ(call.flags, c.flags[i]);
            EXPECT_EQ(call.shaded, Color(1.0f, 1.0f, 1.0f) * c.lightScale[i]);
            EXPECT_EQ(call.unshadowed, Color(1.0f, 1.0f, 1.0f) * c.lightScale[i]);
            EXPECT_EQ(call.probLight, 1e18f);
            EXPECT_EQ(call.dir, Vector(0.0f, 0.0f, 1.0f));
            sum += c.lightScale[i];
        }
        // The recording BRDF returns the shaded light as it came, so the total is the sum of the
        // scales: 0.5 + 1 = 1.5 for the second case, and 1 + 1 = 2 once a channel splits two full
        // contributions.
        EXPECT_EQ(total, Color(sum, sum, sum));
    }
}

// The light is blended as shadow colour + (filtered light - shadow colour) * transmission, where
// transmission is 1 - opacity held at 0 or above. In the third case red gives 0.2 + 0.8 * 0.5 =
// 0.6, green has transmission -1 held at 0 and so gives 0, and blue has transmission 2, which is
// not cut at 1.
TEST(SoftShadows, ShadowBlend) {
    struct Case {
        bool shadows;
        Color opacity;
        Color expected;
    };
    // Colour 1 (units 0, intensity 1), shadow colour (0.2, 0, 0), filter (1, 0.5, 1).
    const Case cases[] = {
        {true, Color(1.0f, 1.0f, 1.0f), Color(0.2f, 0.0f, 0.0f)},   // opaque: the shadow colour, not black
        {true, Color(0.0f, 0.0f, 0.0f), Color(1.0f, 0.5f, 1.0f)},
        {true, Color(0.5f, 2.0f, -1.0f), Color(0.6f, 0.0f, 2.0f)},  // transmission never below 0
        {false, Color(1.0f, 1.0f, 1.0f), Color(1.0f, 0.5f, 1.0f)},  // no shadows: shaded = unshadowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shadows << " " << c.opacity.r);
        ShadowScene scene;
        scene.occluder.value = c.opacity;
        scene.set("shadows", ParamItem::fromBool(c.shadows));
        scene.set("shadowColor", ParamItem::fromColor(Color(0.2f, 0.0f, 0.0f)));
        scene.set("filter_color", ParamItem::fromColor(Color(1.0f, 0.5f, 1.0f)));
        scene.begin();
        EXPECT_EQ(scene.shade(), c.expected);
        ASSERT_EQ(scene.brdf.calls.size(), 1u);
        // The unshadowed light carries the filter but neither the opacity nor the shadow colour,
        // whatever the occluder answers.
        EXPECT_EQ(scene.brdf.calls[0].unshadowed, Color(1.0f, 0.5f, 1.0f));
        // With shadows off the occluder must not be asked at all; an opaque one would otherwise
        // still cost a ray.
        EXPECT_EQ(scene.occluder.rays.size(), c.shadows ? 1u : 0u);
    }
}

// Each case has one reason to give no light, and each must be settled before the BRDF or the
// occluder is called. A light in the surface's plane has a cosine of exactly 0, which counts as
// unlit.
TEST(SoftShadows, NothingWithoutLight) {
    struct Case {
        bool enabled;
        int flag;
        Vector lightPosition;
    };
    const Case cases[] = {
        {false, 0, Vector(0, 0, 10)},
        {true, 1, Vector(0, 0, 10)},
        {true, 0, Vector(0, 0, -10)},     // below the surface
        {true, 0, Vector(10, 0, 0)},      // in the surface's plane
        {true, 0, Vector(0, 0, 5e-7f)},   // closer than 1e-6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.flag << " " << c.lightPosition.z);
        ShadowScene scene;
        scene.set("enabled", ParamItem::fromBool(c.enabled));
        scene.set("transform", ParamItem::fromTransform(Transform(Matrix(1.0f), c.lightPosition)));
        scene.begin();
        EXPECT_EQ(scene.shade(c.flag), Color());
        EXPECT_TRUE(scene.brdf.calls.empty());
        EXPECT_TRUE(scene.occluder.rays.empty());
    }
}

// The geometric normal keeps facing the light and only the bumped one is turned away. The point
// must therefore stay lit with the check off and go dark with it on.
TEST(SoftShadows, BumpedNormalDecidesWhenAsked) {
    for (bool bumpedCheck : {false, true}) {
        ShadowScene scene;
        scene.set("bumped_below_surface_check", ParamItem::fromBool(bumpedCheck));
        scene.begin();
        scene.sc.bumpedNormal = Vector(0.0f, 0.0f, -1.0f);
        EXPECT_EQ(scene.shade() == Color(), bumpedCheck);
    }
}

TEST(SoftShadows, ChannelsGetTotalRawDiffuseAndSpecularInOrder) {
    ShadowScene scene;
    FakeChannel total(1), total2(5), raw(2), diffuse(3), specular(4);
    scene.set("channels", ParamItem::list({ParamItem::fromPlugin(&total), ParamItem::fromPlugin(&total2)}));
    scene.set("channels_raw", ParamItem::list({ParamItem::fromPlugin(&raw)}));
    scene.set("channels_diffuse", ParamItem::list({ParamItem::fromPlugin(&diffuse)}));
    scene.set("channels_specular", ParamItem::list({ParamItem::fromPlugin(&specular)}));
    scene.set("diffuse_contribution", ParamItem::fromFloat(0.5f));
    // Large enough (above 1e-6) to switch on soft sampling, yet tiny against the distance of 10,
    // so the cosine stays at 1 within the tolerances below.
    scene.set("shadowRadius", ParamItem::fromFloat(0.001f));
    // The sample count is the square of the subdivisions, 2 * 2 = 4.
    scene.set("shadowSubdivs", ParamItem::fromInt(2));
    scene.set("intensity", ParamItem::fromFloat(2.0f));
    scene.begin();
    const Color result = scene.shade();
    ASSERT_EQ(scene.brdf.calls.size(), 8u);  // 4 samples, diffuse and specular apart
    // The light is nearly overhead: raw = 2 * cos, diffuse = 2 * 0.5, specular = 2.
    const auto& w = scene.writer.writes;
    ASSERT_EQ(w.size(), 5u);
    const int order[5] = {1, 5, 2, 3, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w[i].channel, order[i]);
    // Channels in the same list get the same value, which is the light returned to the caller.
    EXPECT_EQ(w[0].value, result);
    EXPECT_EQ(w[1].value, result);
    // The raw channel leaves out the diffuse contribution of 0.5 but includes the cosine, hence
    // the wider tolerance.
    EXPECT_NEAR(w[2].value.r, 2.0f, 1e-4f);
    EXPECT_NEAR(w[3].value.g, 1.0f, 1e-6f);
    EXPECT_NEAR(w[4].value.b, 2.0f, 1e-6f);
    // Diffuse 1 plus specular 2. RecordingBrdf notes the multiplyLight factor without applying it,
    // so the light itself has to bring the four samples down to their mean; a plain sum would be
    // 12.
    EXPECT_NEAR(result.r, 3.0f, 1e-6f);
}

TEST(SoftShadows, NoChannelWriterNoWrites) {
    ShadowScene scene;
    FakeChannel channel(1);
    scene.set("channels", ParamItem::list({ParamItem::fromPlugin(&channel)}));
    scene.begin();
    // Cleared after begin() on the context alone. The channel stays configured, and the returned
    // light must not change for want of a writer.
    scene.sc.channelWriter = nullptr;
    EXPECT_EQ(scene.shade(), Color(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(scene.writer.writes.empty());
}

// Light points of the emitter, from the traced shadow rays (relative to the light's centre).
std::vector<Vector> emitterPoints(ShadowScene& scene) {
    // A shadow ray ends at its sampled light point, so origin + span * rayEnd gives that point
    // back. The fixed offset of 10 holds only while the light stays where OverheadLightScene puts
    // it.
    scene.shade();
    std::vector<Vector> points;
    for (const QuilContext& ray : scene.occluder.rays)
        points.push_back((ray.rayOrigin + ray.raySpan * float(ray.rayEnd)).toVector() - Vector(0.0f, 0.0f, 10.0f));
    return points;
}

TEST(SoftShadows, SphereEmitter) {
    ShadowScene scene;
    scene.set("shadowRadius", ParamItem::fromFloat(2.0f));
    scene.set("shadowShape", ParamItem::fromInt(SHADOW_SHAPE_SPHERE));
    scene.begin();
    const std::vector<Vector> points = emitterPoints(scene);
    ASSERT_EQ(points.size(), 64u);
    for (const Vector& p : points)
        EXPECT_NEAR(p.length(), 2.0f, 1e-5f);
}

TEST(SoftShadows, BoxEmitter) {
    ShadowScene scene;
    scene.set("shadowRadius", ParamItem::fromFloat(1.0f));
    scene.set("shadowRadius1", ParamItem::fromFloat(2.0f));
    scene.set("shadowRadius2", ParamItem::fromFloat(3.0f));
    scene.set("shadowShape", ParamItem::fromInt(SHADOW_SHAPE_BOX));
    scene.begin();
    const std::vector<Vector> points = emitterPoints(scene);
    ASSERT_EQ(points.size(), 64u);
    int onFace[3] = {0, 0, 0};
    for (const Vector& p : points) {
        // Dividing by the half-sizes turns the box into a unit cube, where a point on the surface
        // has a largest coordinate of 1 and an inner point has less.
        const float scaled[3] = {std::fabs(p.x) / 1.0f, std::fabs(p.y) / 2.0f, std::fabs(p.z) / 3.0f};
        const float outer = std::fmax(scaled[0], std::fmax(scaled[1], scaled[2]));
        EXPECT_NEAR(outer, 1.0f, 1e-5f);
        for (int axis = 0; axis < 3; ++axis)
            onFace[axis] += std::fabs(scaled[axis] - 1.0f) < 1e-5f;
    }
    // Faces are picked by area: the two largest (normal to x and to y) get most samples.
    EXPECT_GT(onFace[0], onFace[2]);
    // The areas for half-sizes 1, 2, 3 are in the ratio 6 : 3 : 2 for x, y and z, so of 64 samples
    // about 35, 17 and 12 are expected.
    EXPECT_GT(onFace[1], onFace[2]);
}

TEST(SoftShadows, DegenerateBoxSpreadsOverItsExtent) {
    // Only "shadowRadius": every face of the box has zero area, leaving a segment along x.
    ShadowScene scene;
    // The other two half-sizes stay 0, so each face area is a product with a zero in it and
    // boxPoint() takes its branch for an all-zero face table.
    scene.set("shadowRadius", ParamItem::fromFloat(1.5f));
    scene.set("shadowShape", ParamItem::fromInt(SHADOW_SHAPE_BOX));
    scene.begin();
    const std::vector<Vector> points = emitterPoints(scene);
    ASSERT_EQ(points.size(), 64u);
    float lowest = 1e9f, highest = -1e9f;
    for (const Vector& p : points) {
        // Checked before the extremes are taken, since fmin and fmax skip a NaN and would hide
        // one.
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_NEAR(p.y, 0.0f, 1e-5f);
        EXPECT_NEAR(p.z, 0.0f, 1e-5f);
        lowest = std::fmin(lowest, p.x);
        highest = std::fmax(highest, p.x);
    }
    EXPECT_GE(lowest, -1.5f);
    EXPECT_LE(highest, 1.5f);
    // Points on both sides of the centre show a real spread; a single repeated point would pass
    // the two bounds above.
    EXPECT_LT(lowest, 0.0f);
    EXPECT_GT(highest, 0.0f);
}

}  // namespace
