// The work-sharing loop: indices per second with an empty body over the rows of a 512-texel
// texture, on 1 to 16 threads, as a ratio to the tree builds' runForEach over the same rows;
// and light samples of the square test area light through its pooled samplers as the core
// takes them, with the heap allocations per sample (zero once the pools are warm).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "LightBenchSupport.h"
#include "framework/plugin/MultiThreadedFor.h"
#include "geometry/mesh/TreeBuildThreads.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;
using lightbench::maxThreads;
using lightbench::shadingPoint;
using lightbench::threadCounts;

constexpr int rows = 512;
constexpr int rounds = 200;

class EmptyLoop : public MultiThreadedFor {
protected:
    void body(int index, int*, int, int) override { benchmark::DoNotOptimize(index); }
};

ThreadManager& manager() {
    static ThreadManager threads(16);
    return threads;
}

template <class Run>
double indicesPerSecond(Run run) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(rows) * rounds / seconds;
}

void BM_WorkSharingLoop(benchmark::State& state) {
    const int threads = int(state.range(0));
    EmptyLoop loop;
    double rate = 0.0, reference = 0.0;
    for (auto _ : state) {
        rate = indicesPerSecond([&] { loop.execute(&manager(), rows, threads, nullptr, 0); });
        reference = indicesPerSecond([&] {
            runForEach(manager(), size_t(rows), [](size_t i) { benchmark::DoNotOptimize(i); });
        });
    }
    state.counters["indices_per_s"] = rate;
    state.counters["vs_runForEach"] = rate / reference;
}

BENCHMARK(BM_WorkSharingLoop)->DenseRange(1, 16, 1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The square light 2 above the shading points, with one pool per possible thread.
struct BenchAreaLight {
    BenchAreaLight() {
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/area/quil_TestAreaLight.so");
        object = host.createPlugin("TestAreaLight4");
        light = static_cast<LightInterface*>(PluginBase::getInterface(object, LightInterfaceIDs::Light));
        host.setParam(object, "transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 2))));
        host.setParam(object, "cutoffThreshold", ParamItem::fromFloat(0.0f));
        host.getRenderer().setThreadCount(maxThreads());
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~BenchAreaLight() {
        host.frameEnd();
        host.renderEnd();
    }
    SceneHost host;
    Plugin* object = nullptr;
    LightInterface* light = nullptr;
};

double sampleLoop(LightInterface* light, int thread, int count) {
    double sink = 0.0;
    LightResult result;
    for (int i = 0; i < count; ++i) {
        QuilContext sc = shadingPoint(thread, i);
        if (lightbench::takeSample(light, sc, result, i > 0))
            sink += result.shaded.r;
    }
    return sink;
}

void BM_TestAreaLightSamples(benchmark::State& state) {
    static BenchAreaLight scene;
    if (!scene.light) {
        state.SkipWithError("test area light not loaded");
        return;
    }
    const int threads = int(state.range(0));
    const int perThread = 20000;
    lightbench::secondsOnThreads(threads, [&](int t) { return sampleLoop(scene.light, t, 2000); });
    mallocCounter::allocations = 0;
    double seconds = 0.0;
    for (auto _ : state)
        seconds = lightbench::secondsOnThreads(threads, [&](int t) { return sampleLoop(scene.light, t, perThread); });
    const double samples = double(state.iterations()) * threads * perThread;
    state.counters["samples_per_s"] = double(threads) * perThread / seconds;
    state.counters["allocs_per_sample"] = double(mallocCounter::allocations.load()) / samples;
}

BENCHMARK(BM_TestAreaLightSamples)->Apply(threadCounts);

}  // namespace
