// The test light as the renderer uses it: loaded from its library, created by name, given
// parameters and called through its light interface.
#include <gtest/gtest.h>

#include "LightTestSupport.h"
#include "qutils/LightSampler.h"

namespace {

using namespace lighttest;

// Loads the plugin library, creates the light and places it at (0, 3, 4), ready for parameters.
// The constructor can only use EXPECT, because ASSERT returns from the function and gtest does not
// allow that in a constructor.
struct LoadedLight {
    LoadedLight() {
        EXPECT_EQ(host.loadFolder(QUIL_TEST_PLUGIN_DIR "/light"), 1);
        plugin = host.createPlugin("TestPointLight");
        light = static_cast<LightInterface*>(PluginBase::getInterface(plugin, LightInterfaceIDs::Light));
        host.setParam(plugin, "transform", ParamItem::fromTransform(lightAt(0.0f, 3.0f, 4.0f)));
        sc = surfacePoint();
    }
    SceneHost host;
    Plugin* plugin = nullptr;
    LightInterface* light = nullptr;
    QuilContext sc;
};

TEST(LightPlugin, AnswersItsInterfaces) {
    LoadedLight scene;
    ASSERT_NE(scene.light, nullptr);
    EXPECT_EQ(scene.light->getPlugin(), scene.plugin);
    EXPECT_EQ(scene.light->getInterfaceID(), 0x77780005u);
    EXPECT_NE(PluginBase::getInterface(scene.plugin, InterfaceIDs::QuilPlugin), nullptr);
    // The same low 32 bits with a higher bit set must not match, so the id has to be compared in
    // full.
    EXPECT_EQ(PluginBase::getInterface(scene.plugin, (1ull << 32) | 0x77780005u), nullptr);
    EXPECT_TRUE(scene.plugin->getPluginDesc()->supportsInterface(LightInterfaceIDs::Light));
}

// Takes one sampler through its whole life: parameters first, then render and frame begin,
// creation, evaluation, return, and the two ends in reverse order.
TEST(LightPlugin, SamplerUnderAnOccluder) {
    LoadedLight scene;
    scene.host.setParam(scene.plugin, "units", ParamItem::fromInt(2));
    scene.host.setParam(scene.plugin, "intensity", ParamItem::fromFloat(4.0f));
    scene.host.setParam(scene.plugin, "shadowColor", ParamItem::fromColor(Color(0.25f, 0.0f, 0.0f)));
    scene.host.renderBegin();
    scene.host.frameBegin(0.0);
    ScriptedOccluder half(Color(0.5f, 0.5f, 0.5f));
    scene.sc.occluder = &half;
    scene.sc.rayFlags = QuilContext::RAY_CAMERA | QuilContext::RAY_REFLECT;
    LightSampler* sampler = scene.light->newLightSampler(scene.sc);
    ASSERT_NE(sampler, nullptr);
    LightResult result;
    RecordingBrdf brdf;
    ASSERT_EQ(sampler->eval(scene.sc, brdf, result, 0), 1);
    scene.light->deleteLightSampler(scene.sc, sampler);
    ASSERT_EQ(half.rays.size(), 1u);
    EXPECT_EQ(half.rays[0].rayFlags, QuilContext::RAY_SHADOW);  // the spawn's flags, none of the parent's
    EXPECT_EQ(result.unshadowed, Color(4.0f, 4.0f, 4.0f));
    // Half the light passes and the shadow colour is scaled by the intensity too: red is 0.5 * 4 +
    // 0.5 * (0.25 * 4) = 2.5, green is 0.5 * 4 + 0 = 2.
    EXPECT_EQ(result.shaded, Color(2.5f, 2.0f, 2.0f));
    EXPECT_EQ(result.lightPoint, Vector(0.0f, 3.0f, 4.0f));
    // The light position divided by its length 5.
    EXPECT_EQ(result.highlightDir, Vector(0.0f, 0.6f, 0.8f));
    scene.host.frameEnd();
    scene.host.renderEnd();
}

// Subdivision counts are squared: 3 gives 9 shadow rays and 9 BRDF calls, 20 gives 400 photons,
// and the untouched caustic default of 1000 gives 1000000.
TEST(LightPlugin, SoftShadowsThroughGetLightAt) {
    LoadedLight scene;
    scene.host.setParam(scene.plugin, "shadowRadius", ParamItem::fromFloat(0.5f));
    scene.host.setParam(scene.plugin, "shadowSubdivs", ParamItem::fromInt(3));
    scene.host.setParam(scene.plugin, "photonSubdivs", ParamItem::fromInt(20));
    scene.host.renderBegin();
    scene.host.frameBegin(0.0);
    ScriptedOccluder clear{Color()};
    scene.sc.occluder = &clear;
    RecordingBrdf brdf;
    Color result;
    scene.light->getLightAt(result, scene.sc, brdf, 0);
    EXPECT_EQ(clear.rays.size(), 9u);
    EXPECT_EQ(brdf.calls.size(), 9u);
    // The nine samples are averaged, not summed, so an unblocked light of intensity 1 stays at 1.
    EXPECT_FLOAT_EQ(result.r, 1.0f);
    EXPECT_EQ(scene.light->getNumPhotons(), 400);
    EXPECT_EQ(scene.light->getNumCausticPhotons(), 1000000);
    scene.host.frameEnd();
    scene.host.renderEnd();
}

}  // namespace
