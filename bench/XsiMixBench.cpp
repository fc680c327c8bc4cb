// The XSI eight-colour mixer with 1 and 7 layers and the layered texture with 2, 8 and 32, loaded
// from quil_TexXSI like the renderer does, over constant colour layers. One run times every
// configuration side by side and reports ns per sample and per layer, the per-layer ratios
// against the smallest configuration of each texture, and the heap allocations per sample
// (every malloc of the process inside the sampling loops; expected 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/MallocCounter.h"
#include "framework/tests/texture/TexFixtureProbe.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

const int samplesPerRound = 256;

struct Scene {
    Scene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexXSI.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
    }
    TextureInterface* colorOf(Plugin* p) {
        return static_cast<TextureInterface*>(PluginBase::getInterface(p, TextureInterfaceIDs::Texture));
    }
    SceneHost host;
};

// A mixer with `layers` layers in use, modes 0 to layers - 1, placed by the fixture generator
// (the mixer reads no uvw, but its base tests that the point has one).
Plugin* mixer(Scene& s, int layers) {
    Plugin* mix = s.host.createPlugin("TexColor8Mix");
    s.host.setParam(mix, "uvwgen", ParamItem::fromPlugin(uncountedFixture(s.host.createPlugin("UVWGenFixture"))));
    s.host.setParam(mix, "base_color", ParamItem::fromAColor(AColor(0.2f, 0.4f, 0.6f, 1.0f)));
    for (int i = 1; i <= layers; ++i) {
        const std::string n = std::to_string(i);
        s.host.setParam(mix, ("color" + n).c_str(), ParamItem::fromAColor(AColor(0.1f * i, 0.5f, 0.3f, 0.8f)));
        s.host.setParam(mix, ("weight" + n).c_str(), ParamItem::fromAColor(AColor(0.5f, 0.5f, 0.5f, 0.5f)));
        s.host.setParam(mix, ("mode" + n).c_str(), ParamItem::fromInt(i - 1));
        s.host.setParam(mix, ("inuse" + n).c_str(), ParamItem::fromInt(1));
    }
    return mix;
}

// A layered texture of `layers` fixture colours, blend modes cycling through the fifteen.
Plugin* layered(Scene& s, int layers) {
    Plugin* tex = s.host.createPlugin("TexXSILayered");
    std::vector<ParamItem> textures;
    std::vector<int> blends, masks;
    for (int i = 0; i < layers; ++i) {
        Plugin* c = uncountedFixture(s.host.createPlugin("TexFixtureCommon"));
        s.host.setParam(c, "raw_color", ParamItem::fromAColor(AColor(0.03f * i, 0.5f, 0.3f, 0.8f)));
        textures.push_back(ParamItem::fromPlugin(c));
        blends.push_back(i % 15);
        masks.push_back(i % 2 ? 8 : 0);
    }
    s.host.setParam(tex, "textures", ParamItem::list(textures));
    s.host.setParam(tex, "blend_modes", ParamItem::intList(blends));
    s.host.setParam(tex, "mask_modes", ParamItem::intList(masks));
    return tex;
}

double secondsFor(TextureInterface* t, QuilContext& rc) {
    countingAllocations = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < samplesPerRound; ++i) benchmark::DoNotOptimize(t->getTexColor(rc));
    const auto end = std::chrono::steady_clock::now();
    countingAllocations = false;
    return std::chrono::duration<double>(end - start).count();
}

void BM_XsiMixLayers(benchmark::State& state) {
    struct Config {
        const char* name;
        int layers;
        Plugin* plugin;
        double seconds;
    };
    Scene s;
    Config configs[] = {{"mix1", 1, mixer(s, 1), 0.0},
                        {"mix7", 7, mixer(s, 7), 0.0},
                        {"layered2", 2, layered(s, 2), 0.0},
                        {"layered8", 8, layered(s, 8), 0.0},
                        {"layered32", 32, layered(s, 32), 0.0}};
    s.host.renderBegin();
    s.host.frameBegin(0.0);
    QuilContext rc;
    rc.rayFlags = QuilContext::RAY_NO_CACHE;  // every sample computed, none from the result cache
    // One round before counting: first use may set up per-thread state.
    for (Config& c : configs) secondsFor(s.colorOf(c.plugin), rc);
    long rounds = 0;
    allocations = 0;
    for (auto _ : state) {
        for (Config& c : configs) c.seconds += secondsFor(s.colorOf(c.plugin), rc);
        ++rounds;
    }
    const double samples = double(rounds) * samplesPerRound;
    for (const Config& c : configs) {
        state.counters[std::string(c.name) + "_ns"] = c.seconds / samples * 1e9;
        state.counters[std::string(c.name) + "_ns_per_layer"] = c.seconds / samples / c.layers * 1e9;
    }
    const auto perLayer = [&](const Config& c) { return c.seconds / c.layers; };
    state.counters["mix7_over_mix1_per_layer"] = perLayer(configs[1]) / perLayer(configs[0]);
    state.counters["layered8_over_layered2_per_layer"] = perLayer(configs[3]) / perLayer(configs[2]);
    state.counters["layered32_over_layered2_per_layer"] = perLayer(configs[4]) / perLayer(configs[2]);
    state.counters["allocs_per_sample"] = double(allocations.load()) / (samples * 5);
    s.host.frameEnd();
    s.host.renderEnd();
}
BENCHMARK(BM_XsiMixLayers);

}  // namespace
