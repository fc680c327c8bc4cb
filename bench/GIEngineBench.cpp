// The GI engine's image workers over a 128 x 128 region (1.6 million samples per frame):
// - frame: samples per second of renderFrame on 1 thread and on 4 (threads:4) or on every usable
//   processor (threads:0), with a path sampler of constant cost (a fixed chain of float
//   operations) and an image buffer that keeps nothing, the scaling ratio (many / 1), the CPU
//   time per sample (many / 1) and the processors kept busy, the seconds the workers waited
//   for the accumulation lock per second of frame, and heap allocations per sample (only a
//   fixed few per worker are expected);
// - lock: the workers' accumulation on all threads: samples batched per worker and added to the
//   store a full batch (SampleBatch::capacity) at a time under the accumulation lock, with the
//   time each sample waits for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "BenchThreads.h"
#include "MallocCounter.h"
#include "gi/engine/GIPathSampler.h"
#include "gi/engine/NewGIRenderer.h"
#include "gi/engine/SampleBatch.h"
#include "gi/engine/SplatBuffer.h"
#include "qutils/ImageOutput.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

constexpr int side = 128;
constexpr int samplesPerFrame = side * side * NewGIRenderer::passes;

class ConstantCostFactory : public GIPathSamplerFactory {
public:
    std::unique_ptr<GIPathSampler> newSampler(GIWorker&) override { return std::make_unique<Sampler>(); }

private:
    class Sampler : public GIPathSampler {
    public:
        void startLightPath(GIWorker& worker) override { seed = worker.random.draw(); }
        Color samplePixel(GIWorker&, double sx, double sy, int) override {
            float v = seed + float(sx) * 1e-3f + float(sy) * 1e-3f;
            for (int k = 0; k < 200; ++k) v = v * 0.999f + 0.0001f;
            return Color(v, v, v);
        }
        void endLightPath(GIWorker&) override {}

    private:
        float seed = 0.0f;
    };
};

class DiscardingImage : public ImageBuffer {
public:
    void setRect(int, int, int, int, const Color&, const Color&) override {}
    void refresh(int, int, int, int) override {}
};

struct FrameRun {
    double seconds;
    double cpuSeconds;  // of every thread of the process
    double lockWaitSeconds;
    long allocations;
};

FrameRun renderFrame(int threads) {
    StandInRenderer core;
    core.setThreadCount(threads);
    core.frame.region = {0, 0, side, side};
    DiscardingImage image;
    core.sequence.outputImage = &image;
    DefaultGlobalLightManager lights;
    lights.offersPhotonManager = 1;
    core.sequence.defaultLightManager = &lights;
    ConstantCostFactory factory;
    NewGIRenderer renderer;
    renderer.mode = 3;
    renderer.setPathSamplerFactory(&factory);
    renderer.beginRender(&core);
    FrameRun run;
    const double cpuBefore = benchthreads::processCpuSeconds();
    run.seconds = secondsCountingAllocations([&] { renderer.renderFrame(&core); }, &run.allocations);
    run.cpuSeconds = benchthreads::processCpuSeconds() - cpuBefore;
    run.lockWaitSeconds = renderer.getAccumulationWaitSeconds();
    return run;
}

// One frame on 1 thread, then one on the argument's count (0: every usable processor).
void BM_GIFrame(benchmark::State& state) {
    const int many = state.range(0) > 0 ? int(state.range(0)) : benchthreads::usableProcessors();
    FrameRun one{}, all{};
    for (auto _ : state) {
        one = renderFrame(1);
        all = renderFrame(many);
    }
    const long allocs = std::max(one.allocations, all.allocations);
    state.counters["threads"] = many;
    state.counters["samples/s 1 thread"] = samplesPerFrame / one.seconds;
    state.counters["samples/s many"] = samplesPerFrame / all.seconds;
    state.counters["scaling"] = one.seconds / all.seconds;
    // On a busy machine the threads may not get their processors: the CPU time per sample tells
    // what they cost (1 when many threads spend no more per sample than one), and the
    // processors the frame kept busy what it was given.
    state.counters["cpu/sample many / 1"] = all.cpuSeconds / one.cpuSeconds;
    state.counters["processors busy"] = all.cpuSeconds / all.seconds;
    state.counters["lock wait/frame s"] = all.lockWaitSeconds / all.seconds;
    state.counters["allocations/frame"] = double(allocs);
    state.counters["allocations/sample"] = double(allocs) / samplesPerFrame;
}
BENCHMARK(BM_GIFrame)->ArgName("threads")->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// Threads started for each iteration, timed from before their start: samples/s includes their
// start-up and their batches' set-up; the wait per sample is measured by the splats alone.
void BM_GIAccumulationLock(benchmark::State& state) {
    const int all = benchthreads::usableProcessors();
    QuilFrameData frame;
    frame.region = {0, 0, side, side};
    auto store = GIImageStore::create(frame);
    os::CriticalSection lock(2000);
    constexpr int perThread = 200000;
    double waitedNs = 0.0, seconds = 0.0;
    for (auto _ : state) {
        std::vector<double> waited(all);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < all; ++t)
            threads.emplace_back([&, t] {
                auto samples = std::make_unique<SampleBatch>(side, nullptr, nullptr);
                auto splats = std::make_unique<SplatBuffer>(*store, lock, samples.get());
                for (int s = 0; s < perThread; ++s) {
                    samples->add((t * perThread + s) % (side * side), Color(1.0f, 1.0f, 1.0f));
                    if (samples->full()) splats->flush();
                }
                splats->flush();
                waited[t] = double(splats->waitedNs());
            });
        for (std::thread& t : threads) t.join();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        waitedNs = 0.0;
        for (double w : waited) waitedNs += w;
    }
    state.counters["threads"] = all;
    state.counters["ns waiting/sample"] = waitedNs / (double(all) * perThread);
    state.counters["samples/s"] = double(all) * perThread / seconds;
}
BENCHMARK(BM_GIAccumulationLock)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
