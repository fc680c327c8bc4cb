// Maya utility nodes of quil_TexMaya, loaded and driven through the stand-in core's host as the
// renderer drives them: one multiply/divide node against a chain of 8 nodes (multiply/divide,
// gamma, set range, HSV there and back, condition, vector product, multiply/divide), measured
// side by side in one run; and TexSetRange's range over its 64 corners per call.
//
// Counters: ns_one_node, ns_per_node_in_chain, ratio (per node in the chain over one node),
// ns_range, allocs_per_sample (heap allocations per evaluation in any library, must be 0).
#include <benchmark/benchmark.h>

#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

#include "BatchTiming.h"
#include "MallocCounter.h"

namespace {

using QUtils::AColor;
using QUtils::ParamItem;

struct Scene {
    QUtils::SceneHost host;
    Plugin* single = nullptr;
    Plugin* chainEnd = nullptr;
    Plugin* setRange = nullptr;

    Plugin* node(const char* name, Plugin* input, const char* param) {
        Plugin* p = host.createPlugin(name);
        if (input) host.setParam(p, param, ParamItem::fromPlugin(input));
        return p;
    }

    Scene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMaya.so");
        host.getRenderer().setThreadCount(1);
        single = node("MayaMultiplyDivide", nullptr, nullptr);
        host.setParam(single, "color1", ParamItem::fromAColor({0.2f, 0.5f, 0.7f, 1.0f}));
        host.setParam(single, "color2", ParamItem::fromAColor({0.5f, 0.5f, 0.5f, 1.0f}));

        Plugin* p = node("MayaMultiplyDivide", nullptr, nullptr);
        host.setParam(p, "color1", ParamItem::fromAColor({0.2f, 0.5f, 0.7f, 1.0f}));
        host.setParam(p, "color2", ParamItem::fromAColor({0.5f, 0.5f, 0.5f, 1.0f}));
        p = node("MayaGamma", p, "input");
        host.setParam(p, "gamma", ParamItem::fromAColor({2.2f, 2.2f, 2.2f, 1.0f}));
        p = node("TexSetRange", p, "value");
        host.setParam(p, "oldMax", ParamItem::fromFloat(1.0f));
        host.setParam(p, "newMax", ParamItem::fromFloat(2.0f));
        p = node("TexRGBToHSV", p, "inRgb");
        p = node("TexHSVToRGB", p, "inHsv");
        p = node("TexCondition2", p, "color_if_false");
        p = node("TexVectorProduct", p, "input1");
        host.setParam(p, "operation", ParamItem::fromInt(0));
        chainEnd = node("MayaMultiplyDivide", p, "color1");

        setRange = node("TexSetRange", single, "value");
        host.setParam(setRange, "oldMin", ParamItem::fromPlugin(single));
        host.setParam(setRange, "newMax", ParamItem::fromPlugin(single));
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }
};

void BM_MayaNodeChain(benchmark::State& state) {
    Scene scene;
    QUtils::QuilContext& rc = *scene.host.getRenderer().getShadeContext(0);
    QUtils::TextureInterface* single = QUtils::colorTextureOf(scene.single);
    QUtils::TextureInterface* chain = QUtils::colorTextureOf(scene.chainEnd);
    QUtils::TextureInterface* setRange = QUtils::colorTextureOf(scene.setRange);
    constexpr int batch = 4096;
    double nsOne = 0, nsChain = 0, nsRange = 0;
    long long batches = 0;
    long counted = 0;
    float sink = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        countingAllocations = true;
        nsOne += nsPerCall(batch, [&](int) { sink += single->getTexColor(rc).color.r; });
        nsChain += nsPerCall(batch, [&](int) { sink += chain->getTexColor(rc).color.r; });
        nsRange += nsPerCall(batch, [&](int) {
            AColor lo, hi;
            setRange->getTexColorBounds(lo, hi);
            sink += hi.color.g;
        });
        countingAllocations = false;
        counted += allocations.load() - before;
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_one_node"] = nsOne / double(batches);
    state.counters["ns_per_node_in_chain"] = nsChain / double(batches) / 8.0;
    state.counters["ratio"] = nsChain / 8.0 / nsOne;
    state.counters["ns_range"] = nsRange / double(batches);
    state.counters["allocs_per_sample"] = double(counted) / double(batches * 3 * batch);
}
BENCHMARK(BM_MayaNodeChain)->Unit(benchmark::kMillisecond);

}  // namespace
