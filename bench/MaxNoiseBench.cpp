// TexNoiseMax of quil_TexMax, loaded and driven through the stand-in core's host as the renderer
// drives it.
//
// BM_NoiseMap/<type>/<iterations>/<filtered>: ns per getTexColor, beside the same number of raw
// PerlinNoise::noise calls measured in the same run (two per octave; a filtered footprint of 1/16
// allows at most four octaves): ratio = map cost over raw noise cost. BM_NoiseFrameBegin: one
// frame begin (the 10000-sample frame average). allocs_per_sample counts heap allocations per
// colour in any library (must be 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "framework/tests/texture/TexFixtureProbe.h"
#include "framework/texture/PerlinNoise.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

#include "ProcessMallocCounter.h"

namespace {

using QUtils::ParamItem;
using QUtils::QuilContext;
using QUtils::Vector;

// Measures what one colour of a noise texture costs against the bare noise calls estimated for it.
// Scene sets up a host with the texture and opens a render and a frame, which its destructor
// closes, so sampling has to happen while it lives. BM_NoiseMap rewrites shading context 0 in
// place for each sample, then walks the same points through raw noise, timing the two loops apart.
// BM_NoiseFrameBegin repeats only the plugin's own frame start.
constexpr float filterFootprint = 1.0f / 16.0f;  // levels = log2(16) = 4

struct Scene {
    QUtils::SceneHost host;
    Plugin* noise = nullptr;

    Scene(int type, float iterations) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMax.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
        host.getRenderer().setThreadCount(1);
        Plugin* uvw = uncountedFixture(host.createPlugin("UVWGenFixture"));
        noise = host.createPlugin("TexNoiseMax");
        host.setParam(noise, "uvwgen", ParamItem::fromPlugin(uvw));
        host.setParam(noise, "type", ParamItem::fromInt(type));
        host.setParam(noise, "iterations", ParamItem::fromFloat(iterations));
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }
};

// Depends on i alone, so the map loop and the raw loop visit identical points. For i = 100 it
// gives (1.3, -0.4, 0.3); y turns negative from i = 64.
Vector samplePoint(int i) { return Vector(0.013f * float(i), 0.7f - 0.011f * float(i), 0.003f * float(i)); }

void BM_NoiseMap(benchmark::State& state) {
    const int type = int(state.range(0));
    const int iterations = int(state.range(1));
    const bool filtered = state.range(2) != 0;
    Scene scene(type, float(iterations));
    auto* tex = static_cast<QUtils::TextureInterface*>(scene.noise->getInterface(QUtils::TextureInterfaceIDs::Texture));
    QuilContext& rc = *scene.host.getRenderer().getShadeContext(0);
    rc.filterTextures = filtered ? 1 : 0;
    rc.dPdx = filtered ? Vector(filterFootprint, filterFootprint, filterFootprint) : Vector();
    // Type 0 counts as one octave whatever the iterations. For the other types, 8 iterations give
    // 8 octaves and 16 raw calls unfiltered, but min(8, 4) = 4 octaves and 8 raw calls filtered.
    const int octaves = type == 0 ? 1 : (filtered ? std::min(iterations, 4) : iterations);
    const int rawCalls = 2 * octaves;
    const QUtils::PerlinNoise tables;
    const NoiseParams block;

    constexpr int batch = 2048;
    uint32_t stamp = 1;
    rc.shadeStamp = stamp++;
    double sink = tex->getTexColor(rc).color.r;  // first use sizes the per-thread caches
    double nsMap = 0, nsRaw = 0;
    long long batches = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) {
            // A new stamp for each sample marks it as a new shading point, so a result cached
            // under the previous stamp is not asked for again.
            rc.shadeStamp = stamp++;
            rc.shadePointF = samplePoint(i);
            sink += tex->getTexColor(rc).color.r;
        }
        nsMap += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        // Read after the clock has stopped and before the raw loop starts, so the count covers the
        // map's samples only.
        allocations += gAllocations.load() - before;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) {
            const Vector p = samplePoint(i);
            float f = 1.0f;
            // The frequency restarts at 1 for each sample and grows by half per call (1, 1.5,
            // 2.25, 3.375), so the calls of one sample use different coordinates.
            for (int k = 0; k < rawCalls; ++k, f *= 1.5f) sink += tables.noise(block, p.x * f, p.y * f, p.z * f);
        }
        nsRaw += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_map"] = nsMap / double(batches * batch);
    state.counters["ns_raw_noise"] = nsRaw / double(batches * batch);
    state.counters["raw_calls"] = rawCalls;
    state.counters["ratio"] = nsMap / nsRaw;
    state.counters["allocs_per_sample"] = double(allocations) / double(batches * batch);
}
BENCHMARK(BM_NoiseMap)
    ->ArgsProduct({{0, 1, 2}, {1, 3, 8}, {0, 1}})
    ->ArgNames({"type", "iterations", "filtered"})
    ->Unit(benchmark::kMicrosecond);

void BM_NoiseFrameBegin(benchmark::State& state) {
    Scene scene(1, 3.0f);
    QUtils::QuilRenderer* renderer = &scene.host.getRenderer();
    auto* plugin = QUtils::getQuilPluginInterface(scene.noise);
    // Calls the plugin directly instead of through the host, which keeps the host's own frame work
    // out of the timing.
    for (auto _ : state) plugin->frameBegin(renderer);
}
BENCHMARK(BM_NoiseFrameBegin)->Unit(benchmark::kMillisecond);

}  // namespace
