// TexLayeredMax and TexBezierCurve of quil_TexMax, loaded and driven through the stand-in core's
// host as the renderer drives them.
//
// BM_LayeredStack/<layers>: ns per layer of a stack of constant fixture layers with blend codes
// 0 to 24 in turn. BM_CurveTableAgainstBisection: the curve's table path and its direct 20-step
// bisection over the same inputs, side by side in one run (ratio: bisection over table).
// allocs_per_sample counts heap allocations per evaluation in any library (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "framework/tests/texture/TexFixtureProbe.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

#include "ProcessMallocCounter.h"

namespace {

using QUtils::ParamItem;
using QUtils::QuilContext;

struct Scene {
    QUtils::SceneHost host;
    Scene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMax.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexMaxFixtures.so");
        host.getRenderer().setThreadCount(1);
    }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }
    QuilContext& context() { return *host.getRenderer().getShadeContext(0); }
};

void BM_LayeredStack(benchmark::State& state) {
    const int layers = int(state.range(0));
    Scene scene;
    std::vector<ParamItem> textures;
    std::vector<int> codes;
    for (int i = 0; i < layers; ++i) {
        Plugin* layer = uncountedFixture(scene.host.createPlugin("TexMaxFixtureColor"));
        const float v = 0.1f + 0.8f * float(i) / float(layers);
        scene.host.setParam(layer, "color", ParamItem::fromAColor({v, 1.0f - v, 0.5f, 0.8f}));
        textures.push_back(ParamItem::fromPlugin(layer));
        codes.push_back(i % 25);
    }
    Plugin* stack = scene.host.createPlugin("TexLayeredMax");
    scene.host.setParam(stack, "textures", ParamItem::list(textures));
    scene.host.setParam(stack, "blend_modes", ParamItem::intList(codes));
    scene.begin();
    auto* tex = static_cast<QUtils::TextureInterface*>(stack->getInterface(QUtils::TextureInterfaceIDs::Texture));
    QuilContext& rc = scene.context();
    constexpr int batch = 1024;
    uint32_t stamp = 1;
    rc.shadeStamp = stamp++;
    float sink = tex->getTexColor(rc).color.r;  // first use sizes the per-thread caches
    double ns = 0;
    long long batches = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) {
            rc.shadeStamp = stamp++;
            sink += tex->getTexColor(rc).color.r;
        }
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += gAllocations.load() - before;
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_per_layer"] = ns / double(batches * batch * layers);
    state.counters["allocs_per_sample"] = double(allocations) / double(batches * batch);
    state.SetItemsProcessed(batches * batch);
}
BENCHMARK(BM_LayeredStack)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

// y = x^2 over [0, 1]; the input is the shading point's x, with the range [0, 1] (table over the
// whole curve) or [0, 0.05] (a table over [0, 0.1] only, so the inputs below take the bisection).
Plugin* parabola(Scene& scene, float inputHigh) {
    Plugin* input = uncountedFixture(scene.host.createPlugin("TexMaxFixtureFloat"));
    scene.host.setParam(input, "from_point", ParamItem::fromBool(true));
    scene.host.setParam(input, "high", ParamItem::fromFloat(inputHigh));
    Plugin* curve = scene.host.createPlugin("TexBezierCurve");
    scene.host.setParam(curve, "points",
                        ParamItem::floatList({0, 0, 0, 0, 1.0f / 3, 0, 1, 1, -1.0f / 3, -2.0f / 3, 0, 0}));
    scene.host.setParam(curve, "types", ParamItem::intList({1, 1}));
    scene.host.setParam(curve, "input_float", ParamItem::fromPlugin(input));
    return curve;
}

double timeCurve(QUtils::TextureFloatInterface* curve, QuilContext& rc, int samples, float& sink) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < samples; ++i) {
        rc.shadePointF.x = 0.11f + 0.88f * float(i) / float(samples);
        sink += curve->getTexFloat(rc);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / samples;
}

void BM_CurveTableAgainstBisection(benchmark::State& state) {
    Scene scene;
    Plugin* table = parabola(scene, 1.0f);
    Plugin* direct = parabola(scene, 0.05f);
    scene.begin();
    auto floatOf = [](Plugin* p) {
        return static_cast<QUtils::TextureFloatInterface*>(p->getInterface(QUtils::TextureInterfaceIDs::TextureFloat));
    };
    QuilContext& rc = scene.context();
    constexpr int batch = 4096;
    float sink = 0;
    double nsTable = 0, nsDirect = 0;
    long long batches = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load();
        nsTable += timeCurve(floatOf(table), rc, batch, sink);
        nsDirect += timeCurve(floatOf(direct), rc, batch, sink);
        allocations += gAllocations.load() - before;
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_table"] = nsTable / double(batches);
    state.counters["ns_bisection"] = nsDirect / double(batches);
    state.counters["ratio"] = nsDirect / nsTable;
    state.counters["allocs_per_sample"] = double(allocations) / double(batches * 2 * batch);
}
BENCHMARK(BM_CurveTableAgainstBisection)->Unit(benchmark::kMillisecond);

}  // namespace
