// The ambient light of quil_TexMax: its colour along the shading normal, gated by mode and by
// the distance a GI ray travelled, divided by the camera's exposure; its pooled samplers.
#include <gtest/gtest.h>

#include "framework/tests/light/LightTestSupport.h"
#include "maxcompat/tests/TexMaxScene.h"
#include "qutils/LightSampler.h"

namespace {

using namespace QUtils;

// Queries an ambient light directly, without rendering an image. A test builds a scene, sets
// parameters, calls begin() and then takes one of two paths. lightAt() hands a recording BRDF to
// getLightAt, so both the returned colour and what the light asked of the BRDF can be checked. The
// sampler tests instead go through newLightSampler, eval and deleteLightSampler, with the shading
// state that point() fills in. Samplers can be had after begin() but not before it.
struct AmbientScene : TexMaxScene {
    AmbientScene() {
        ambient = create("LightAmbientMax");
        light = static_cast<LightInterface*>(PluginBase::getInterface(ambient, LightInterfaceIDs::Light));
        // A white input lets the expected colours be read directly as factors, so gating and
        // exposure show up unscaled.
        connect(ambient, "color", colorInput(AColor(1.0f, 1.0f, 1.0f, 1.0f)));
    }
    // A shading point at (0, 0, 1) with normal +z, reached by a ray from `origin`.
    QuilContext& point(int rayFlags, const TracePoint& origin = TracePoint()) {
        QuilContext& sc = context();
        sc.shadePoint = TracePoint(0.0, 0.0, 1.0);
        sc.bumpedNormal = sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
        sc.rayFlags = rayFlags;
        sc.rayOrigin = origin;
        return sc;
    }
    Color lightAt(QuilContext& sc) {
        lighttest::RecordingBrdf brdf;
        Color result;
        light->getLightAt(result, sc, brdf, 0);
        // The recorder is local, so its calls are copied out before it is destroyed. The next
        // lightAt() replaces them.
        calls = brdf.calls;
        return result;
    }
    Plugin* ambient;
    LightInterface* light;
    std::vector<lighttest::RecordingBrdf::Call> calls;
};

struct GateCase {
    const char* name;
    int mode;
    float giMinDistance;
    bool gi;
    double travelled;  // from the ray's origin to the shading point
    bool lit;
};

TEST(MaxAmbientLight, ModesAndGIDistance) {
    // Mode 0 lights both kinds of ray, mode 1 leaves out GI rays, mode 2 lights GI rays alone, and
    // 7 behaves as 0. The minimal distance concerns GI rays and is exclusive: with a minimum of 2,
    // a ray that travelled 2.0 stays dark and one that travelled 2.5 is lit. The same strict
    // comparison makes a GI ray of length 0 dark even when the minimum is 0.
    const GateCase cases[] = {
        {"mode 0, camera ray", 0, 0.0f, false, 5.0, true},
        {"mode 0, GI ray", 0, 0.0f, true, 5.0, true},
        {"mode 1, camera ray", 1, 0.0f, false, 5.0, true},
        {"mode 1, GI ray", 1, 0.0f, true, 5.0, false},
        {"mode 2, camera ray", 2, 0.0f, false, 5.0, false},
        {"mode 2, GI ray", 2, 0.0f, true, 5.0, true},
        {"mode 7 as 0, camera ray", 7, 0.0f, false, 5.0, true},
        {"mode 7 as 0, GI ray", 7, 0.0f, true, 5.0, true},
        {"GI ray exactly at the minimal distance", 0, 2.0f, true, 2.0, false},
        {"GI ray beyond the minimal distance", 0, 2.0f, true, 2.5, true},
        {"camera ray within the minimal distance", 0, 2.0f, false, 1.0, true},
        {"minimal distance 0: GI ray from the point itself", 0, 0.0f, true, 0.0, false},
    };
    for (const GateCase& c : cases) {
        AmbientScene scene;
        scene.setInt(scene.ambient, "mode", c.mode);
        scene.setFloat(scene.ambient, "gi_min_distance", c.giMinDistance);
        scene.begin();
        // Moving the origin down z sets the distance to the shading point at z = 1: for 5
        // travelled, the origin is at z = -4.
        QuilContext& sc = scene.point(c.gi ? QuilContext::RAY_GI : 0, TracePoint(0.0, 0.0, 1.0 - c.travelled));
        const Color expected = c.lit ? Color(1.0f, 1.0f, 1.0f) : Color();
        EXPECT_EQ(scene.lightAt(sc), expected) << c.name;
        // A gated light still asks the BRDF once, with black as the unshadowed colour, unlike a
        // disabled light, which does not ask at all. The size is asserted because calls[0] is read
        // next.
        ASSERT_EQ(scene.calls.size(), 1u) << c.name;
        EXPECT_EQ(scene.calls[0].dir, Vector(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(scene.calls[0].unshadowed, expected);
        EXPECT_EQ(scene.calls[0].probLight, 1e18f);
        EXPECT_EQ(scene.calls[0].flags, 1);
    }
}

TEST(MaxAmbientLight, ExposureCompensation) {
    // White is divided by the exposure (2, 0, 1) per channel: 1/2 = 0.5, then 0 for the zero
    // channel instead of an infinite value, then 1/1 = 1. Without compensation white comes back
    // unchanged.
    struct {
        bool compensate;
        Color expected;
    } cases[] = {{true, Color(0.5f, 0.0f, 1.0f)}, {false, Color(1.0f, 1.0f, 1.0f)}};
    for (const auto& c : cases) {
        AmbientScene scene;
        scene.set(scene.ambient, "compensate_exposure", ParamItem::fromBool(c.compensate));
        scene.host.getRenderer().frame.cameraExposure = Color(2.0f, 0.0f, 1.0f);
        scene.begin();
        EXPECT_EQ(scene.lightAt(scene.point(0)), c.expected);
    }
}

TEST(MaxAmbientLight, WithoutColourOrDisabledIsBlack) {
    {
        TexMaxScene scene;
        Plugin* ambient = scene.create("LightAmbientMax");
        scene.begin();
        auto* light = static_cast<LightInterface*>(PluginBase::getInterface(ambient, LightInterfaceIDs::Light));
        lighttest::RecordingBrdf brdf;
        // Starts white so that the test fails if the light returns without writing the result. No
        // colour input is connected in this scene.
        Color result(1.0f, 1.0f, 1.0f);
        light->getLightAt(result, scene.context(), brdf, 0);
        EXPECT_EQ(result, Color());
    }
    AmbientScene scene;
    scene.set(scene.ambient, "enabled", ParamItem::fromBool(false));
    scene.begin();
    QuilContext& sc = scene.point(0);
    EXPECT_EQ(scene.lightAt(sc), Color());
    EXPECT_TRUE(scene.calls.empty());  // the BRDF is not asked
    // A disabled light still hands out samplers, with a black colour.
    LightSampler* sampler = scene.light->newLightSampler(sc);
    ASSERT_NE(sampler, nullptr);
    LightResult result{};
    result.shaded = Color(1.0f, 1.0f, 1.0f);
    lighttest::RecordingBrdf brdf;
    EXPECT_EQ(sampler->eval(sc, brdf, result, 0), 1);
    EXPECT_EQ(result.shaded, Color());
    scene.light->deleteLightSampler(sc, sampler);
}

TEST(MaxAmbientLight, SamplerShinesAlongTheNormal) {
    AmbientScene scene;
    scene.begin();
    QuilContext& sc = scene.point(0);
    lighttest::ScriptedOccluder occluder(Color(1.0f, 1.0f, 1.0f));
    sc.occluder = &occluder;
    LightSampler* sampler = scene.light->newLightSampler(sc);
    ASSERT_NE(sampler, nullptr);
    LightResult result{};
    // Filled with ones beforehand, so the later comparison with a zero vector shows that eval
    // writes this field.
    result.zero = Vector(1.0f, 1.0f, 1.0f);
    lighttest::RecordingBrdf brdf;
    EXPECT_EQ(sampler->eval(sc, brdf, result, LIGHT_FORCE_SHADOWS), 1);
    // The record: colour twice, unbounded distance, diffuse only, the ray's origin, a zero
    // vector and the normal for highlights.
    EXPECT_EQ(result.shaded, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(result.unshadowed, Color(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(result.weight, 1e18f);
    EXPECT_EQ(result.flags, 1u);
    EXPECT_EQ(result.lightPoint, Vector(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(result.zero, Vector());
    EXPECT_EQ(result.highlightDir, Vector(0.0f, 0.0f, 1.0f));
    // The unlimited ray along the normal from the shading point.
    ASSERT_EQ(occluder.rays.size(), 1u);
    EXPECT_EQ(occluder.rays[0].rayOrigin, TracePoint(0.0, 0.0, 1.0));
    EXPECT_EQ(occluder.rays[0].rayDir, Vector(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(occluder.rays[0].rayStart, 0.0);
    EXPECT_EQ(occluder.rays[0].rayEnd, 1e18);
    scene.light->deleteLightSampler(sc, sampler);
}

// Samplers come from the thread's pool: none before render begin, and after frame end the
// pool hands out its storage again from the start.
TEST(MaxAmbientLight, PooledSamplers) {
    AmbientScene scene;
    QuilContext& sc = scene.point(0);
    EXPECT_EQ(scene.light->newLightSampler(sc), nullptr);
    scene.begin();
    LightSampler* first = scene.light->newLightSampler(scene.point(0));
    LightSampler* second = scene.light->newLightSampler(scene.point(0));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // A deleted sampler goes back to the pool and is the next one handed out, so its pointer must
    // not be used after this call.
    scene.light->deleteLightSampler(scene.point(0), second);
    EXPECT_EQ(scene.light->newLightSampler(scene.point(0)), second);
    // The first sampler was not deleted, yet its storage is handed out again in the next frame. A
    // sampler pointer must therefore not be kept past frame end.
    scene.host.frameEnd();
    scene.host.frameBegin(0.0);
    EXPECT_EQ(scene.light->newLightSampler(scene.point(0)), first);
}

}  // namespace
