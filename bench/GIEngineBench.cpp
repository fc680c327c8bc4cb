// The GI engine's image workers over a 128 x 128 region (1.6 million samples per frame):
// - frame: samples per second of renderFrame on 1 thread and on all, with a path sampler of
//   constant cost (a fixed chain of float operations) and an image buffer that keeps nothing,
//   the scaling ratio (all / 1) and heap allocations per sample (only a fixed few per worker
//   are expected);
// - lock: the workers' per-sample critical section (add the sample, read the pixel value) on
//   all threads, with the time each sample waits to enter the accumulation lock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "BenchThreads.h"
#include "MallocCounter.h"
#include "gi/engine/GIPathSampler.h"
#include "gi/engine/NewGIRenderer.h"
#include "platform/os/SpinEnter.h"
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

double renderSeconds(int threads, long* allocationsOut) {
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
    return secondsCountingAllocations([&] { renderer.renderFrame(&core); }, allocationsOut);
}

void BM_GIFrame(benchmark::State& state) {
    const int all = benchthreads::usableProcessors();
    double one = 0.0, many = 0.0;
    long allocs = 0;
    for (auto _ : state) {
        long a1 = 0, a2 = 0;
        one = renderSeconds(1, &a1);
        many = renderSeconds(all, &a2);
        allocs = a1 > a2 ? a1 : a2;
    }
    state.counters["threads"] = all;
    state.counters["samples/s 1 thread"] = samplesPerFrame / one;
    state.counters["samples/s all"] = samplesPerFrame / many;
    state.counters["scaling"] = one / many;
    state.counters["allocations/frame"] = double(allocs);
    state.counters["allocations/sample"] = double(allocs) / samplesPerFrame;
}
BENCHMARK(BM_GIFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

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
                double ns = 0.0;
                for (int s = 0; s < perThread; ++s) {
                    const auto before = std::chrono::steady_clock::now();
                    os::spinEnter(lock);
                    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - before).count();
                    benchmark::DoNotOptimize(store->addCameraSample((t * perThread + s) % (side * side), Color(1.0f, 1.0f, 1.0f)));
                    lock.leave();
                }
                waited[t] = ns;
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
