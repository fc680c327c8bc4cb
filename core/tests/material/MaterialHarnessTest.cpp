// A BSDF plug-in loaded from its library and driven through a whole render on four threads:
// the test sees each spawn, channel write and log line the core's services passed on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MaterialTestDoubles.h"
#include "qutils/MaterialSettings.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

// Loads a plug-in library into a host, creates an instance, sets its parameters and then runs its
// BSDFs between renderBegin and renderEnd, on four threads in the first test and on one in the
// second. Each worker has a shading context, recorder and channel writer of its own and puts its
// results into its own record, so the checks can wait until all threads have joined. The script,
// the settings and the plug-in instance are shared between the workers. A BSDF is deleted on the
// context it was made with, before frameEnd.
struct ThreadRecord {
    ListRecorder recorder;
    ListChannelWriter writer;
    Color lit, result, alpha;
    bool hadBrdf = false;
};

TEST(MaterialHarness, ABsdfLibraryRendersOnFourThreadsThroughTheCoreServices) {
    SceneHost host;
    ASSERT_NE(host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TestMirrorBSDF.so"), nullptr);
    StandInRenderer& renderer = host.getRenderer();
    // Set ahead of renderBegin and frameBegin; the plug-in's log line about 4 sampler pools
    // reflects this number.
    renderer.setThreadCount(4);
    MaterialSettings settings;
    // Index 1 is left unset between the two, so a traced colour leads to two channel writes, to 2
    // and then 7.
    settings.reflectChannels.indices[0] = 2;
    settings.reflectChannels.indices[2] = 7;
    renderer.sequence.addInterface(&settings, 0);

    Plugin* plugin = host.createPlugin("TestMirrorBSDF");
    ASSERT_NE(plugin, nullptr);
    host.setParam(plugin, "color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
    // Zero is below what the plug-in accepts; it provokes the warning checked at the end and still
    // has to yield one ray.
    host.setParam(plugin, "subdivs", ParamItem::fromInt(0));
    auto* bsdfs = static_cast<BSDFInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::BSDF));
    ASSERT_NE(bsdfs, nullptr);

    host.renderBegin();
    host.frameBegin(0.0);

    ListTraceScript script;
    TraceAnswer sky;
    sky.color = Color(1.0f, 0.5f, 0.25f);
    script.answers = {sky};
    ThreadRecord records[4];
    std::vector<QuilContext*> contexts;
    for (int t = 0; t < 4; ++t) {
        QuilContext* sc = renderer.getShadeContext(t);
        sc->traceScript = &script;
        sc->recorder = &records[t].recorder;
        sc->channelWriter = &records[t].writer;
        // A unit direction coming down onto a normal along z; mirroring turns z from -0.8 to 0.8
        // and keeps y at 0.6.
        sc->rayDir = Vector(0.0f, 0.6f, -0.8f);
        sc->bumpedNormal = Vector(0.0f, 0.0f, 1.0f);
        contexts.push_back(sc);
    }
    std::vector<std::thread> threads;
    // The lambda copies t, since the loop goes on changing it while earlier threads are already
    // running.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            QuilContext& sc = *contexts[size_t(t)];
            ThreadRecord& record = records[t];
            BSDFSampler* bsdf = bsdfs->newBSDF(sc, 0);
            // Leaves hadBrdf false, which the main thread then reports as a failure for this
            // worker.
            if (!bsdf) return;
            if (BRDFSampler* brdf = bsdf->getBRDF(0)) {
                record.hadBrdf = true;
                Color light(1.0f, 1.0f, 1.0f), raw = light;
                record.lit = brdf->eval(sc, Vector(0.0f, 0.6f, 0.8f), light, raw, 1e18f, 3);
            }
            bsdf->traceBSDFForward(sc, 1);
            record.result = sc.mtlResult.color;
            record.alpha = sc.mtlResult.alpha;
            bsdfs->deleteBSDF(sc, bsdf);
        });
    for (std::thread& thread : threads) thread.join();

    host.frameEnd();
    host.renderEnd();
    renderer.sequence.removeInterface(&settings);

    for (int t = 0; t < 4; ++t) {
        const ThreadRecord& record = records[t];
        ASSERT_TRUE(record.hadBrdf) << t;
        EXPECT_FLOAT_EQ(record.lit.r, 0.4f) << t;  // 0.5 * cos, cos = 0.8
        // The traced colour arrives unscaled; the plug-in's 0.5 travels as the weight of the spawn
        // instead.
        EXPECT_EQ(record.result, Color(1.0f, 0.5f, 0.25f)) << t;
        EXPECT_EQ(record.alpha, Color(1.0f, 1.0f, 1.0f)) << t;
        ASSERT_EQ(record.recorder.spawns.size(), 1u) << t;  // subdivs 0 was raised to 1
        const SpawnRecord& spawn = record.recorder.spawns[0];
        EXPECT_EQ(spawn.kind, 1);
        EXPECT_EQ(spawn.weight, Color(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(spawn.flags, 0x8002);
        EXPECT_FLOAT_EQ(spawn.direction.y, 0.6f);
        EXPECT_FLOAT_EQ(spawn.direction.z, 0.8f);
        ASSERT_EQ(record.writer.writes.size(), 2u) << t;
        EXPECT_EQ(record.writer.writes[0].first, 2);
        EXPECT_EQ(record.writer.writes[0].second, Color(1.0f, 0.5f, 0.25f));
        EXPECT_EQ(record.writer.writes[1].first, 7);
    }
    // One ray from each of the four workers.
    EXPECT_EQ(script.calls, 4u);

    std::vector<ProgressCallback::Message> lines;
    for (const ProgressCallback::Message& m : host.getLog().getMessages())
        if (m.text.rfind("TestMirrorBSDF", 0) == 0) lines.push_back(m);
    // Three lines for the whole render, not three per thread: these messages are not repeated by
    // the workers.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "TestMirrorBSDF: 4 sampler pools\n");
    EXPECT_EQ(lines[0].level, ProgressCallback::None);
    EXPECT_EQ(lines[1].text, "TestMirrorBSDF: subdivs 0 raised to 1\n");
    EXPECT_EQ(lines[1].level, ProgressCallback::Warning);
    EXPECT_EQ(lines[2].text, "TestMirrorBSDF: frame ready\n");
    EXPECT_EQ(lines[2].level, ProgressCallback::Status);
}

TEST(MaterialHarness, EvalWithTheDiffuseBitClearStillPassesBothLightColoursThroughTheTransparency) {
    SceneHost host;
    ASSERT_NE(host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TestMirrorBSDF.so"), nullptr);
    Plugin* plugin = host.createPlugin("TestMirrorBSDF");
    host.setParam(plugin, "transparency", ParamItem::fromColor(Color(0.5f, 0.25f, 0.0f)));
    auto* bsdfs = static_cast<BSDFInterface*>(PluginBase::getInterface(plugin, InterfaceIDs::BSDF));
    host.renderBegin();
    host.frameBegin(0.0);
    QuilContext& sc = *host.getRenderer().getShadeContext(0);
    sc.bumpedNormal = Vector(0.0f, 0.0f, 1.0f);
    BSDFSampler* bsdf = bsdfs->newBSDF(sc, 0);
    ASSERT_NE(bsdf, nullptr);
    BRDFSampler* brdf = bsdf->getBRDF(0);
    Color light(2.0f, 2.0f, 2.0f), raw(4.0f, 4.0f, 4.0f);
    // The last argument is 2 rather than the 3 used above, so its lowest bit is clear and nothing
    // is reflected. The light must still be attenuated, or a layer below would receive too much: 2
    // * (0.5, 0.25, 0) gives (1, 0.5, 0).
    EXPECT_EQ(brdf->eval(sc, Vector(0.0f, 0.0f, 1.0f), light, raw, 1e18f, 2), Color());
    EXPECT_EQ(light, Color(1.0f, 0.5f, 0.0f));
    EXPECT_EQ(raw, Color(2.0f, 1.0f, 0.0f));
    bsdfs->deleteBSDF(sc, bsdf);
    host.frameEnd();
    host.renderEnd();
}

}  // namespace
