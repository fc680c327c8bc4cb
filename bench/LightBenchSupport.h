// What the light benchmarks share: shading points under a light at (0, 0, 5), a BRDF that
// reflects the shaded light, one light sample taken as the core takes it with every heap
// allocation of the call counted (the light's and the core's, spawned contexts included), the
// timed run of a fixed amount of work on each of several threads, and the thread counts (one
// and all).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "BenchThreads.h"
#include "framework/light/LightInterfaces.h"
#include "qutils/LightSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"
#include "PluginMallocCounter.h"

namespace lightbench {

inline int maxThreads() { return benchthreads::usableProcessors(); }

// Shading point i of a thread: spread over the plane z = 0 facing up; depth is the shade index.
inline QUtils::QuilContext shadingPoint(int thread, int i, int depth = 0) {
    QUtils::QuilContext sc;
    sc.threadIndex = thread;
    sc.shadeIndex = depth;
    sc.hitKind = 1;
    const float x = float((i * 7) % 41 - 20) * 0.1f, y = float((i * 13) % 37 - 18) * 0.1f;
    sc.shadePoint = QUtils::TracePoint(x, y, 0.0);
    sc.geomNormal = sc.bumpedNormal = QUtils::Vector(0, 0, 1);
    return sc;
}

class PlainBrdf : public QUtils::BRDFSampler {
public:
    QUtils::Color eval(const QUtils::QuilContext&, const QUtils::Vector&, QUtils::Color& shaded, QUtils::Color&,
                       float, int) override {
        return shaded;
    }
    void multiplyLight(float) override {}
};

// One sample through the light's pooled sampler (new sampler, evaluate, give back), counting
// every allocation of the calls unless count is false; false when the light gives no sampler.
// Each thread's loop takes its first sample uncounted: a new thread's first touch of a loaded
// library's thread-local storage allocates it, once in the thread's life.
inline bool takeSample(QUtils::LightInterface* light, QUtils::QuilContext& sc, QUtils::LightResult& result,
                       bool count = true) {
    PlainBrdf brdf;
    mallocCounter::counting = count;
    QUtils::LightSampler* sampler = light->newLightSampler(sc);
    if (sampler) {
        sampler->eval(sc, brdf, result, 0);
        light->deleteLightSampler(sc, sampler);
    }
    mallocCounter::counting = false;
    return sampler != nullptr;
}

// Seconds for threads threads to each run work(thread) once, side by side.
template <class Work>
double secondsOnThreads(int threads, Work work) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] { benchmark::DoNotOptimize(work(t)); });
    for (auto& w : workers)
        w.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One thread and, where the machine has more, all of them; three timed iterations each.
inline void threadCounts(benchmark::internal::Benchmark* b) {
    b->Arg(1);
    if (maxThreads() > 1)
        b->Arg(maxThreads());
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace lightbench
