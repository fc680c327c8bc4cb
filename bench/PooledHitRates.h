// The shared timing of the pooled-BSDF benchmarks: hits per second of a per-hit loop on several
// threads, the rate against one thread, and heap allocations per hit. HitLoop(thread, count,
// withNew) shades count hits on one thread (withNew: a sampler made anew per hit in place of
// the pool's) and returns a value the compiler must keep.
#pragma once

#include <benchmark/benchmark.h>

#include "LightBenchSupport.h"

namespace pooledhits {

typedef double (*HitLoop)(int thread, int count, bool withNew);

inline double hitsPerSecond(HitLoop loop, int threads, int perThread, bool withNew) {
    const double seconds = lightbench::secondsOnThreads(threads, [=](int t) { return loop(t, perThread, withNew); });
    return double(threads) * perThread / seconds;
}

// Counters hits_per_s, vs_1thread (vs_pooled_1thread with withNew) against the pooled rate of
// one thread over singleCount hits, and allocs_per_hit.
template <HitLoop loop>
void measure(benchmark::State& state, int perThread, int singleCount, bool withNew) {
    static const double singleThreadRate = [singleCount] {
        hitsPerSecond(loop, 1, 20000, false);
        return hitsPerSecond(loop, 1, singleCount, false);
    }();
    const int threads = int(state.range(0));
    hitsPerSecond(loop, threads, 2000, withNew);  // warm every thread's pool
    mallocCounter::allocations = 0;
    double rate = 0.0;
    for (auto _ : state) rate = hitsPerSecond(loop, threads, perThread, withNew);
    const double count = double(state.iterations()) * threads * perThread;
    state.counters["hits_per_s"] = rate;
    state.counters[withNew ? "vs_pooled_1thread" : "vs_1thread"] = rate / singleThreadRate;
    state.counters["allocs_per_hit"] = double(mallocCounter::allocations.load()) / count;
}

}  // namespace pooledhits
