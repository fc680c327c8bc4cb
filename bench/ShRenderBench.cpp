// The SH renderer's shading query over a 24 x 24 grid floor baked with colour transfer of band
// order 3 or 7 and lit by a directional light: queries per second on 1 thread and on all (render
// threads started once, each with its own context), beside a plain dot product of a transfer
// vector with the lighting on one thread (ratio = query time / dot time), and heap allocations
// per query.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "BenchThreads.h"
#include "MallocCounter.h"
#include "ScalingPool.h"
#include "ShBenchScene.h"
#include "qutils/ThreadManager.h"

namespace {

using namespace QUtils;
using namespace shtest;
using shbench::queriesPerPass;

// Passes over the hits with one thread's own contexts.
void queryPasses(QuilGlobalLightManager& manager, std::vector<QuilContext>& contexts, int passes) {
    float sum = 0.0f;
    for (int p = 0; p < passes; ++p)
        for (QuilContext& rc : contexts) sum += manager.getDiffuseLighting(rc).r;
    benchmark::DoNotOptimize(sum);
}

// The same multiply-adds as a query's dot product, on vectors already interpolated.
double dotSecondsPerQuery(const ShRenderer& r, int passes) {
    const int n = r.getNumCoeffs();
    std::vector<float> transfer(size_t(n) * 3, 0.5f);
    const float* lighting = r.getLighting();
    float sum = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < passes * queriesPerPass; ++p) {
        float result[3] = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < 3; ++c) result[c] += transfer[3 * k + c] * lighting[3 * k + c];
        sum += result[0];
        benchmark::DoNotOptimize(transfer.data());
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           (double(passes) * queriesPerPass);
}

void shading(benchmark::State& state) {
    const int order = int(state.range(0));
    const int threads = state.range(1) ? benchthreads::usableProcessors() : 1;
    shbench::QueryScene scene(order, threads);
    QuilGlobalLightManager& manager = *scene.s.host.getRenderer().sequence.globalLightManager;
    std::vector<std::vector<QuilContext>> contexts(threads, scene.hits);
    for (int t = 0; t < threads; ++t)
        for (QuilContext& rc : contexts[t]) rc.threadIndex = t;
    constexpr int passes = 20;
    double seconds = 0.0;
    for (auto _ : state)
        seconds += scaling::secondsOnThreads(threads, [&](int t) { queryPasses(manager, contexts[t], passes); });
    const double queries = double(state.iterations()) * passes * double(scene.hits.size()) * threads;
    const double dot = dotSecondsPerQuery(scene.s.renderer(), passes);
    allocations = 0;
    countingAllocations = true;
    queryPasses(manager, contexts[0], 1);
    countingAllocations = false;
    state.counters["threads"] = threads;
    state.counters["queries_per_s"] = queries / seconds;
    state.counters["dot_per_s"] = 1.0 / dot;
    state.counters["ratio_to_dot"] = (seconds * threads / queries) / dot;
    state.counters["allocs_per_query"] = double(allocations.load()) / double(scene.hits.size());
}
BENCHMARK(shading)->Args({3, 0})->Args({3, 1})->Args({7, 0})->Args({7, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
