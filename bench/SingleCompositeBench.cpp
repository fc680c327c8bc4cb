// The compositing textures per shading point: the remap texture's curves (its keys are scanned
// in order for every sample) with 4, 32 and 256 keys per curve type, and the layered texture
// with 2, 8 and 32 layers, loaded from their libraries like the renderer does. Counters give the
// time per key or layer, so one run shows how each scales, and the heap allocations per sample
// (every allocation of the process is counted while a benchmark samples; expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "bench/MallocCounter.h"
#include "framework/tests/texture/TexFixtureProbe.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

// Samples taken in one benchmark iteration. Per-sample figures must multiply the iteration count
// by it.
const int sampleCount = 64;

// Brackets a sampling loop with the shared allocation counter. The counter and its switch are
// globals, so two of these must not be active at once: the second would zero the count of the
// first.
class AllocationCount {
public:
    AllocationCount() {
        // Zeroed before counting is switched on, so nothing counted gets wiped.
        allocations = 0;
        countingAllocations = true;
    }
    long stop() {
        // Switched off before the value is read, so the result covers just the bracketed stretch.
        countingAllocations = false;
        return allocations.load();
    }
};

// Holds the host through one benchmark run. Plug-ins are created and given their parameters first,
// then start() opens the render and the frame, and the destructor closes them in reverse order.
// Each benchmark calls start() once, which pairs with the destructor's calls.
struct Scene {
    Scene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexRemap.so");
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexLayered.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }
    void start() {
        host.renderBegin();
        host.frameBegin(0.0);
    }
    SceneHost host;
};

// Curve keys at evenly spread positions with values that zigzag, of one interpolation type.
void setCurve(Scene& s, Plugin* remap, const std::string& prefix, int keys, int type) {
    std::vector<float> positions, values;
    for (int i = 0; i < keys; ++i) {
        // Spreads the keys from 0 to 1 inclusive: 4 keys lie at 0, 1/3, 2/3 and 1. At least two
        // keys are needed, since one would divide by zero.
        positions.push_back(float(i) / float(keys - 1));
        values.push_back(i % 2 ? 0.8f : 0.2f);
    }
    // The prefix selects the curve: "red" fills red_positions, red_values and red_types. The three
    // lists have one entry per key and must stay equally long.
    s.host.setParam(remap, (prefix + "_positions").c_str(), ParamItem::floatList(positions));
    s.host.setParam(remap, (prefix + "_values").c_str(), ParamItem::floatList(values));
    s.host.setParam(remap, (prefix + "_types").c_str(), ParamItem::intList(std::vector<int>(size_t(keys), type)));
}

void setColorCurve(Scene& s, Plugin* remap, int keys) {
    std::vector<float> positions;
    std::vector<ParamItem> colors;
    for (int i = 0; i < keys; ++i) {
        positions.push_back(float(i) / float(keys - 1));
        // Red alone zigzags between 0.2 and 0.8; the other channels are constant.
        colors.push_back(ParamItem::fromAColor(AColor(i % 2 ? 0.8f : 0.2f, 0.5f, 0.3f, 1.0f)));
    }
    s.host.setParam(remap, "color_positions", ParamItem::floatList(positions));
    s.host.setParam(remap, "color_colors", ParamItem::list(colors));
    s.host.setParam(remap, "color_types", ParamItem::intList(std::vector<int>(size_t(keys), 1)));
}

// Curve types: 0 the float curve (out_value), 1 the colour ramp (type 0), 2 red/green/blue
// (type 1), 3 hue/saturation/value (type 2).
void BM_RemapKeys(benchmark::State& state) {
    const int curveType = int(state.range(0)), keys = int(state.range(1));
    Scene s;
    Plugin* remap = s.host.createPlugin("TexRemap");
    Plugin* input = uncountedFixture(s.host.createPlugin("TexFixtureCommon"));
    s.host.setParam(input, "raw_color", ParamItem::fromAColor(AColor(0.7f, 0.4f, 0.2f, 1.0f)));
    Plugin* value = uncountedFixture(s.host.createPlugin("TexFixtureFloat"));
    // An input that falls between two keys for each key count: with 4 keys between 1/3 and 2/3,
    // with 256 between keys 155 and 156.
    s.host.setParam(value, "value", ParamItem::fromFloat(0.61f));
    s.host.setParam(remap, "input_value", ParamItem::fromPlugin(value));
    s.host.setParam(remap, "input_color", ParamItem::fromPlugin(input));
    if (curveType == 0) setCurve(s, remap, "float", keys, 1);
    if (curveType == 1) setColorCurve(s, remap, keys);
    if (curveType == 2)
        for (const char* c : {"red", "green", "blue"}) setCurve(s, remap, c, keys, 1);
    if (curveType == 3)
        for (const char* c : {"hue", "saturation", "value"}) setCurve(s, remap, c, keys, 1);
    // Maps the benchmark's curve type to the texture's own: 0 and 1 give 0, 2 gives 1, 3 gives 2.
    // The float curve is told apart from the ramp by the interface that is called, not by this
    // parameter.
    s.host.setParam(remap, "type", ParamItem::fromInt(curveType == 3 ? 2 : curveType == 2 ? 1 : 0));
    s.start();

    auto* color = static_cast<TextureInterface*>(PluginBase::getInterface(remap, TextureInterfaceIDs::Texture));
    auto* floatOut = static_cast<TextureFloatInterface*>(PluginBase::getInterface(remap, TextureInterfaceIDs::TextureFloat));
    QuilContext rc;
    rc.rayFlags = QuilContext::RAY_NO_CACHE;
    // Starts after the scene is set up and the interfaces are fetched, so their allocations stay
    // out of the count.
    AllocationCount counting;
    for (auto _ : state) {
        for (int i = 0; i < sampleCount; ++i) {
            if (curveType == 0) benchmark::DoNotOptimize(floatOut->getTexFloat(rc));
            else benchmark::DoNotOptimize(color->getTexColor(rc));
        }
    }
    // Stopped before the counters are filled in, because adding entries to state.counters
    // allocates.
    const long allocated = counting.stop();
    const double samples = double(state.iterations()) * sampleCount;
    // Types 2 and 3 evaluate three channel curves per sample, so 32 keys count as 96 when the time
    // is divided.
    const int curves = curveType >= 2 ? 3 : 1;
    // The rate gives keys per second and the inversion turns it into time per key.
    state.counters["ns_per_key"] =
        benchmark::Counter(samples * keys * curves, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_sample"] = double(allocated) / samples;
}
BENCHMARK(BM_RemapKeys)->ArgsProduct({{0, 1, 2, 3}, {4, 32, 256}})->Unit(benchmark::kNanosecond);

void BM_LayeredLayers(benchmark::State& state) {
    const int layers = int(state.range(0));
    Scene s;
    Plugin* layered = s.host.createPlugin("TexLayered");
    std::vector<ParamItem> textures;
    std::vector<int> modes;
    for (int i = 0; i < layers; ++i) {
        Plugin* layer = uncountedFixture(s.host.createPlugin("TexFixtureCommon"));
        // Red steps through 0 to 0.9 and repeats after ten layers; alpha stays below 1 in each
        // layer.
        s.host.setParam(layer, "raw_color", ParamItem::fromAColor(AColor(0.1f * float(i % 10), 0.5f, 0.3f, 0.6f)));
        textures.push_back(ParamItem::fromPlugin(layer));
        // Modes cycle through 0 to 12. Two layers use modes 0 and 1 alone, while 32 layers use 0
        // to 5 three times and the rest twice, so the time per layer averages a different mix of
        // modes at each count.
        modes.push_back(i % 13);
    }
    // The two lists run in parallel: entry i of blend_modes belongs to entry i of textures.
    s.host.setParam(layered, "textures", ParamItem::list(textures));
    s.host.setParam(layered, "blend_modes", ParamItem::intList(modes));
    s.start();

    auto* color = static_cast<TextureInterface*>(PluginBase::getInterface(layered, TextureInterfaceIDs::Texture));
    QuilContext rc;
    rc.rayFlags = QuilContext::RAY_NO_CACHE;
    AllocationCount counting;
    for (auto _ : state)
        for (int i = 0; i < sampleCount; ++i) benchmark::DoNotOptimize(color->getTexColor(rc));
    const long allocated = counting.stop();
    const double samples = double(state.iterations()) * sampleCount;
    state.counters["ns_per_layer"] =
        benchmark::Counter(samples * layers, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_sample"] = double(allocated) / samples;
}
BENCHMARK(BM_LayeredLayers)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kNanosecond);

}  // namespace
