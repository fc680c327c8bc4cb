// What the light benchmarks share: the shading points and light samples of
// LightSampleSupport.h, a sample with every heap allocation of the call counted (the light's
// and the core's, spawned contexts included), the timed run of a fixed amount of work on each
// of several render threads of a pool started once, and the thread counts (one and all).
#pragma once

#include <benchmark/benchmark.h>

#include "BenchThreads.h"
#include "LightSampleSupport.h"
#include "PluginMallocCounter.h"
#include "ScalingPool.h"

namespace lightbench {

inline int maxThreads() { return benchthreads::usableProcessors(); }

// One sample through the light's pooled sampler (new sampler, evaluate, give back), counting
// every allocation of the calls unless count is false; false when the light gives no sampler.
// Each thread's loop takes its first sample uncounted: a new thread's first touch of a loaded
// library's thread-local storage allocates it, once in the thread's life.
inline bool takeSample(QUtils::LightInterface* light, QUtils::QuilContext& sc, QUtils::LightResult& result,
                       bool count = true) {
    mallocCounter::counting = count;
    const bool sampled = sampleLight(light, sc, result);
    mallocCounter::counting = false;
    return sampled;
}

// Seconds for threads of the program's render threads (scaling::renderThreads) to each run
// work(thread) once, side by side.
template <class Work>
double secondsOnThreads(int threads, Work work) {
    return scaling::secondsOnThreads(threads, [&](int t) { benchmark::DoNotOptimize(work(t)); });
}

// One thread and, where the machine has more, all of them; three timed iterations each.
inline void threadCounts(benchmark::internal::Benchmark* b) {
    b->Arg(1);
    if (maxThreads() > 1)
        b->Arg(maxThreads());
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace lightbench
