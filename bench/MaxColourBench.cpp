// ColorCorrect of quil_TexMax, loaded and driven through the stand-in core's host as the renderer
// drives it: ns per getTexColor with the identity defaults and with all five stages on (HSL and
// HSV analysis plus the 18 float-texture amounts), measured side by side in one run.
//
// Counters: ns_defaults, ns_all_stages, ratio (all stages over defaults), allocs_per_sample
// (heap allocations per colour in any library, must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

#include "ProcessMallocCounter.h"

namespace {

using QUtils::AColor;
using QUtils::ParamItem;

// Holds one host with two instances of the same plug-in, so both are timed under the same
// conditions. The constructor sets the parameters and then opens the render and the frame, so a
// Scene is ready to sample as soon as it exists.
struct Scene {
    QUtils::SceneHost host;
    Plugin* defaults = nullptr;
    Plugin* allStages = nullptr;

    Scene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMax.so");
        host.getRenderer().setThreadCount(1);
        defaults = host.createPlugin("ColorCorrect");
        allStages = host.createPlugin("ColorCorrect");
        // Both instances start from the same source colour, so the ratio reflects the stages
        // switched on below and not a different input.
        for (Plugin* p : {defaults, allStages}) host.setParam(p, "source_color", ParamItem::fromAColor({0.2f, 0.5f, 0.7f, 0.8f}));
        const struct {
            const char* name;
            int value;
        } ints[] = {{"preprocess", 1}, {"pre_clamp", 1}, {"hsl_on", 1}, {"hsv_on", 1}, {"rgba_on", 1},
                    {"red_channel", 12}, {"green_channel", 1}, {"blue_channel", 14}, {"alpha_channel", 8},
                    {"postprocess", 1}, {"post_clamp", 1}};
        for (const auto& s : ints) host.setParam(allStages, s.name, ParamItem::fromInt(s.value));
        const struct {
            const char* name;
            float value;
        } floats[] = {{"pre_gamma", 2.2f}, {"pre_contrast", 1.1f}, {"pre_brightness", 0.05f},
                      {"hsl_hue_offset", 15}, {"hsl_saturation_gain", 0.9f}, {"hsl_lightness_offset", 0.02f},
                      {"hsv_hue_gain", -10}, {"hsv_value_gain", 1.1f}, {"red_gain", 0.95f}, {"blue_offset", 0.01f}};
        for (const auto& s : floats) host.setParam(allStages, s.name, ParamItem::fromFloat(s.value));
        host.renderBegin();
        host.frameBegin(0.0);
    }
    // Closes the frame before the render, the reverse of the constructor; the body runs before the
    // host member itself is destroyed.
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }
};

QUtils::TextureInterface* colorOf(Plugin* p) {
    return static_cast<QUtils::TextureInterface*>(p->getInterface(QUtils::TextureInterfaceIDs::Texture));
}

// Nanoseconds per colour over a batch.
double timeBatch(QUtils::TextureInterface* tex, QUtils::QuilContext& rc, int samples, float& sink) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < samples; ++i) {
        // Stamps run from 1 to samples and start again with the next batch, so two calls in a row
        // to one texture carry different stamps. A result kept per stamp could therefore not
        // answer the next call and make it look cheaper.
        rc.shadeStamp = uint32_t(i + 1);
        // The sum reaches DoNotOptimize in the caller, which keeps the compiler from dropping the
        // calls as unused.
        sink += tex->getTexColor(rc).color.r;
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / samples;
}

void BM_ColorCorrectStages(benchmark::State& state) {
    Scene scene;
    // Context 0 is the one that belongs to the single thread set up in Scene.
    QUtils::QuilContext& rc = *scene.host.getRenderer().getShadeContext(0);
    QUtils::TextureInterface* defaults = colorOf(scene.defaults);
    QUtils::TextureInterface* allStages = colorOf(scene.allStages);
    constexpr int batch = 4096;
    double nsDefaults = 0, nsAll = 0;
    long long batches = 0, allocations = 0;
    float sink = 0;
    for (auto _ : state) {
        // The counter is not reset but read before and after, and the difference is added up. It
        // spans both batches, hence the divisor of 2 * batch per iteration below.
        const long long before = gAllocations.load();
        nsDefaults += timeBatch(defaults, rc, batch, sink);
        nsAll += timeBatch(allStages, rc, batch, sink);
        allocations += gAllocations.load() - before;
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_defaults"] = nsDefaults / double(batches);
    state.counters["ns_all_stages"] = nsAll / double(batches);
    // The number of batches cancels out here: sums of 400 and 1000 ns over 10 batches give 40 and
    // 100 ns per colour, and a ratio of 2.5 either way.
    state.counters["ratio"] = nsAll / nsDefaults;
    state.counters["allocs_per_sample"] = double(allocations) / double(batches * 2 * batch);
    state.SetItemsProcessed(batches * 2 * batch);
}
BENCHMARK(BM_ColorCorrectStages)->Unit(benchmark::kMillisecond);

}  // namespace
