// The diffuse sampler at a hit: ns per eval (one light sample) with plain Lambert and with the
// Oren-Nayar term, each with the ratio to a plain Lambert written here (colour times the
// clamped cosine), and ns per GI direction (setupContext). Heap allocations per call are
// counted; they are zero.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "MallocCounter.h"
#include "materials/brdfs/common/MyDiffuseBRDF.h"
#include "qutils/QuilContext.h"

namespace {

using namespace QUtils;

const int n = 4096;

MyDiffuseBRDF sampler(float roughness) {
    MyDiffuseBRDF s;
    s.diffuse = Color(0.5f, 0.4f, 0.3f);
    s.transparency = Color(0.1f, 0.1f, 0.1f);
    s.lightWeighting = 1;
    s.oneSided = 0;
    s.backSide = 0;
    s.setRoughness(roughness);
    s.useIrrMap = 1;
    s.baseNormal = Vector(0.0f, 0.0f, 1.0f);
    s.getBRDF(0);
    return s;
}

Vector lightDir(int i) {
    const float u = (float(i) + 0.5f) / float(n), v = float((i * 37) % n) / float(n);
    return normalize(Vector(u - 0.5f, v - 0.5f, 1.0f));
}

// ns per call over the loop body; the reference's ns per call goes beside it as a ratio.
template <class F>
double timeLoop(benchmark::State& state, F&& call) {
    double sink = 0.0;
    long calls = 0;
    allocations = 0;
    for (auto _ : state) {
        countingAllocations = true;
        for (int i = 0; i < n; ++i) sink += call(i);
        countingAllocations = false;
        calls += n;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_per_call"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_call"] = double(allocations.load()) / double(calls);
    return double(calls);
}

double plainLambertNs() {
    static const double ns = [] {
        const Vector normal(0.0f, 0.0f, 1.0f);
        const Color diffuse(0.5f, 0.4f, 0.3f);
        volatile float sink = 0.0f;
        const int rounds = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (int i = 0; i < n; ++i) {
                const float c = std::max(0.0f, dot(normal, lightDir(i)));
                sink = sink + (diffuse * c).g;
            }
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(end - start).count() / (double(rounds) * n);
    }();
    return ns;
}

void evalBench(benchmark::State& state, float roughness) {
    MyDiffuseBRDF s = sampler(roughness);
    QuilContext sc;
    sc.rayDir = Vector(0.0f, 0.6f, -0.8f);
    const auto start = std::chrono::steady_clock::now();
    const double calls = timeLoop(state, [&](int i) {
        Color light(1.0f, 1.0f, 1.0f), raw(1.0f, 1.0f, 1.0f);
        return double(s.eval(sc, lightDir(i), light, raw, 1.0f, 1).g);
    });
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
    state.counters["ratio_to_plain_lambert"] = ns / plainLambertNs();
}

void BM_DiffuseEvalLambert(benchmark::State& state) { evalBench(state, 0.0f); }
void BM_DiffuseEvalOrenNayar(benchmark::State& state) { evalBench(state, 0.5f); }

void BM_DiffuseGIDirection(benchmark::State& state) {
    MyDiffuseBRDF s = sampler(0.0f);
    QuilContext sc;
    sc.bumpedNormal = sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
    int sequence = 0;
    QuilContext* gi = s.getNewContext(sc, sequence, 1);
    timeLoop(state, [&](int i) {
        gi->samplingValues[1] = float((i * 37) % n) / float(n);
        return double(s.setupContext(sc, *gi, (float(i) + 0.5f) / float(n), 0)) + gi->rayDir.z;
    });
    sc.releaseContext(gi);
}

BENCHMARK(BM_DiffuseEvalLambert)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DiffuseEvalOrenNayar)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DiffuseGIDirection)->Unit(benchmark::kNanosecond);

}  // namespace
