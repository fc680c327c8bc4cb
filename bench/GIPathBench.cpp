// The GI engine's bidirectional path sampler on the stand-in box scene (32 x 32 pixels, 100
// passes: 102400 pixel samples per frame):
// - frame: pixel samples per second of renderFrame in mode 3 on 1 thread and on all, their
//   scaling ratio (all / 1), the CPU time per sample (all / 1) and the processors kept busy,
//   the time the workers spent waiting for the accumulation lock per sample, and heap
//   allocations per sample once the workers' buffers exist (only a fixed few per worker are
//   expected);
// - beside it, the tests' forward path tracer (one path with a direct-light estimate per hit)
//   over the same scene and pixel count on one thread, and the ratio of the two sample rates.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchThreads.h"
#include "MallocCounter.h"
#include "gi/engine/NewGIRenderer.h"
#include "gi/engine/tests/GIForwardTracer.h"
#include "qutils/ImageOutput.h"
#include "qutils/LightManager.h"
#include "qutils/PathSampling.h"
#include "qutils/SceneHost.h"
#include "qutils/StandInBoxScene.h"

namespace {

using namespace QUtils;

constexpr int side = 32;
constexpr double samplesPerFrame = double(side) * side * NewGIRenderer::passes;

class DiscardingImage : public ImageBuffer {
public:
    void setRect(int, int, int, int, const Color&, const Color&) override {}
    void refresh(int, int, int, int) override {}
};

struct FrameFigures {
    double seconds;
    double cpuSeconds;  // of every thread of the process
    double lockWaitSeconds;
    long allocations;
};

FrameFigures renderBox(int threads) {
    StandInRenderer core;
    core.setThreadCount(threads);
    DiscardingImage image;
    DefaultGlobalLightManager lights;
    PathSamplingSource paths(threads);
    core.sequence.outputImage = &image;
    core.sequence.defaultLightManager = &lights;
    core.sequence.pathSampling = &paths;
    lights.offersPhotonManager = 1;
    StandInBoxScene scene;
    scene.attach(core, &lights, side, side);
    NewGIRenderer renderer;
    renderer.mode = 3;
    renderer.beginRender(&core);
    FrameFigures figures{};
    const double cpuBefore = benchthreads::processCpuSeconds();
    figures.seconds = secondsCountingAllocations([&] { renderer.renderFrame(&core); }, &figures.allocations);
    figures.cpuSeconds = benchthreads::processCpuSeconds() - cpuBefore;
    figures.lockWaitSeconds = renderer.getAccumulationWaitSeconds();
    return figures;
}

void BM_GIPathFrame(benchmark::State& state) {
    const int all = benchthreads::usableProcessors();
    FrameFigures one{}, many{};
    for (auto _ : state) {
        one = renderBox(1);
        many = renderBox(all);
    }
    state.counters["threads"] = all;
    state.counters["samples/s 1 thread"] = samplesPerFrame / one.seconds;
    state.counters["samples/s all"] = samplesPerFrame / many.seconds;
    state.counters["scaling"] = one.seconds / many.seconds;
    // What the threads cost per sample (1 when all threads spend no more per sample than one)
    // and the processors the frame kept busy: on a busy machine, what the frame was given.
    state.counters["cpu/sample all / 1"] = many.cpuSeconds / one.cpuSeconds;
    state.counters["processors busy"] = many.cpuSeconds / many.seconds;
    state.counters["lock wait ns/sample all"] = many.lockWaitSeconds * 1e9 / samplesPerFrame;
    state.counters["lock wait share all"] = many.lockWaitSeconds / (many.seconds * all);
    state.counters["allocations/frame"] = double(many.allocations > one.allocations ? many.allocations : one.allocations);
    state.counters["allocations/sample"] = double(many.allocations) / samplesPerFrame;
}
// Two iterations, the figures of the second: the first pays the process's one-time set-up.
BENCHMARK(BM_GIPathFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GIForwardReference(benchmark::State& state) {
    StandInRenderer core;
    StandInBoxScene scene;
    scene.attach(core, nullptr, side, side);
    double seconds = 0.0, bidirectional = 0.0;
    for (auto _ : state) {
        GIPathFakes::GIForwardTracer tracer(scene, core.frame);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tracer.blockMean(0, 0, side, side, NewGIRenderer::passes));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bidirectional = renderBox(1).seconds;
    }
    state.counters["forward samples/s"] = samplesPerFrame / seconds;
    state.counters["bidirectional / forward rate"] = seconds / bidirectional;
}
BENCHMARK(BM_GIForwardReference)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
