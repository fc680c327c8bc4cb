// The measured BRDF over a synthetic glossy table: the importance build at resolution 32 with 4
// view and 2 half terms, isotropic (32^3 lookups) and anisotropic (32^4), and the time per
// factorisation round of the anisotropic matrix; then ns per sampleDirection and per eval (one
// light sample through the pooled sampler's operation), each with the ratio to a
// cosine-weighted hemisphere sample written here. Heap allocations per sample are counted; they
// are zero.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "MallocCounter.h"
#include "SyntheticTable.h"
#include "materials/brdfs/sampled/FactorBRDFTable.h"
#include "materials/brdfs/sampled/FactoredImportance.h"
#include "materials/brdfs/sampled/SampledBSDF.h"
#include "qutils/QuilContext.h"

namespace {

using namespace QUtils;

const int n = 4096;

// A glossy anisotropic table of 4 theta_d blocks and 8 phi_d rows, 32 columns and 4 phi_h blocks.
struct GlossyTable {
    GlossyTable() : image(128, 32) {
        image.fill(4, 8, [](const sampledtest::Angles& a) {
            const float v = 0.05f + float(std::pow(std::cos(a.thetaH * 1.5707963), 30.0)) * float(1.0 + 0.2 * a.phiH);
            return Color(v, 0.9f * v, 0.8f * v);
        });
        table.setUp(&image, 4, 8);
    }
    sampledtest::ImageBuffer image;
    SampledTable table;
    PhongLobeFit fit{table};
    FactoredImportance importance{fit};
};

// The table with its isotropic build, made once.
GlossyTable& built() {
    static GlossyTable t;
    static const bool once = (t.importance.build(32, 1, 32, 32, 4, 2), true);
    (void)once;
    return t;
}

float unitValue(int i, int prime) { return float((i * prime) % n) / float(n); }

Vector viewDir(int i) { return normalize(Vector(unitValue(i, 37) - 0.5f, unitValue(i, 53) - 0.5f, 0.6f)); }

// ns per call and allocations per call over the loop body.
template <class F>
double timeLoop(benchmark::State& state, F&& call) {
    double sink = 0.0;
    long calls = 0;
    allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        countingAllocations = true;
        for (int i = 0; i < n; ++i) sink += call(i);
        countingAllocations = false;
        calls += n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / double(calls);
    benchmark::DoNotOptimize(sink);
    state.counters["ns_per_call"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_call"] = double(allocations.load()) / double(calls);
    return ns;
}

// A cosine-weighted hemisphere direction and its density, as a plain sampler draws it.
double cosineSampleNs() {
    static const double ns = [] {
        volatile float sink = 0.0f;
        const int rounds = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (int i = 0; i < n; ++i) {
                const float u = unitValue(i, 37), phi = 6.2831855f * unitValue(i, 53);
                const float s = std::sqrt(u), c = std::sqrt(1.0f - u);
                const Vector d(s * std::cos(phi), s * std::sin(phi), c);
                sink = sink + d.x + 2.0f * c;
            }
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(end - start).count() / (double(rounds) * n);
    }();
    return ns;
}

void BM_BuildIsotropic(benchmark::State& state) {
    GlossyTable t;
    for (auto _ : state) t.importance.build(32, 1, 32, 32, 4, 2);
}

void BM_BuildAnisotropic(benchmark::State& state) {
    GlossyTable t;
    for (auto _ : state) t.importance.build(32, 32, 32, 32, 4, 2);
}

// Rounds of the view factorisation of the anisotropic matrix (1024 x 1024, 4 terms): the
// difference between 11 rounds and 1 (the start alone), per round.
void BM_FactorisationRound(benchmark::State& state) {
    FactorMatrix m;
    m.resize(1024, 1024, false);
    for (size_t i = 0; i < 1024; ++i)
        for (size_t j = 0; j < 1024; ++j) m.at(i, j) = 0.1f + float((i * 7 + j * 13) % 101) / 101.0f;
    double perRound = 0.0;
    for (auto _ : state) {
        FactorMatrix w, h;
        FactorRandom random(1);
        const auto start = std::chrono::steady_clock::now();
        factorBRDFTable(m, 4, 0.0f, 1, w, h, random);
        const auto mid = std::chrono::steady_clock::now();
        factorBRDFTable(m, 4, 0.0f, 11, w, h, random);
        const auto end = std::chrono::steady_clock::now();
        perRound = (std::chrono::duration<double, std::milli>(end - mid).count() -
                    std::chrono::duration<double, std::milli>(mid - start).count()) / 10.0;
    }
    state.counters["ms_per_round"] = perRound;
}

void BM_SampleDirection(benchmark::State& state) {
    const FactoredImportance& importance = built().importance;
    const double ns = timeLoop(state, [&](int i) {
        Vector l;
        float p = 0.0f;
        importance.sampleDirection(viewDir(i), unitValue(i, 29), unitValue(i, 41), unitValue(i, 59), l, p);
        return double(l.z) + p;
    });
    state.counters["ratio_to_cosine_sample"] = ns / cosineSampleNs();
}

void BM_Eval(benchmark::State& state) {
    SampledBSDF s;
    s.reflectionColor = Color(0.5f, 0.5f, 0.5f);
    s.transparency = Color(0.2f, 0.2f, 0.2f);
    s.sampleCount = 64;
    s.noTrace = 0;
    s.importance = &built().importance;
    s.importanceOn = 1;
    s.inverse = Matrix(1.0f);
    QuilContext sc;
    sc.rayDir = normalize(Vector(0.3f, 0.2f, -0.9f));
    const double ns = timeLoop(state, [&](int i) {
        Color light(1.0f, 1.0f, 1.0f), raw(1.0f, 1.0f, 1.0f);
        return double(s.eval(sc, viewDir(i), light, raw, 1.0f, 2).g);
    });
    state.counters["ratio_to_cosine_sample"] = ns / cosineSampleNs();
}

BENCHMARK(BM_BuildIsotropic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildAnisotropic)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FactorisationRound)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SampleDirection)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Eval)->Unit(benchmark::kNanosecond);

}  // namespace
