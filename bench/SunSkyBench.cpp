// The daylight model's per-sample and per-frame costs: the sky colour along a direction for
// sky models 0 (Preetham), 1 (CIE clear) and 2 (CIE overcast), each also as a ratio to model 0,
// and _SkyData::init (the spectral sums of the sun's colour, the scattering colours and the CIE
// normaliser) per frame; heap allocations per call are counted (zero per sky colour).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "lights/point/sunsky/SkyData.h"
#include "PluginMallocCounter.h"

namespace {

using namespace QUtils;

SunDescription description(int model) {
    SunDescription d;
    d.sunDir = normalize(Vector(0.3f, 0.5f, 0.8f));
    d.skyModel = model;
    return d;
}

std::vector<Vector> directions() {
    std::vector<Vector> dirs;
    for (int i = 0; i < 1024; ++i) {
        const float z = float(i % 97) / 97.0f, phi = 2.39996323f * float(i);
        const float r = std::sqrt(1.0f - z * z);
        dirs.emplace_back(r * std::cos(phi), r * std::sin(phi), z);
    }
    return dirs;
}

// Nanoseconds per sky colour of a model over a fixed set of directions.
double nsPerColor(const _SkyData& sky, const std::vector<Vector>& dirs, int rounds) {
    float sink = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const Vector& d : dirs)
            sink += sky.getSkyColor(d, 1.0f, false).r;
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
           (double(rounds) * dirs.size());
}

void BM_SkyColor(benchmark::State& state) {
    const int model = int(state.range(0));
    _SkyData sky, preetham;
    sky.init(description(model), 1);
    preetham.init(description(0), 1);
    const std::vector<Vector> dirs = directions();
    const double reference = nsPerColor(preetham, dirs, 20);
    double ns = 0.0;
    mallocCounter::allocations = 0;
    for (auto _ : state) {
        mallocCounter::counting = true;
        ns = nsPerColor(sky, dirs, 20);
        mallocCounter::counting = false;
    }
    state.counters["ns_per_color"] = ns;
    state.counters["vs_model0"] = ns / reference;
    state.counters["allocs_per_color"] = double(mallocCounter::allocations.load()) / (double(state.iterations()) * 20 * dirs.size());
}
BENCHMARK(BM_SkyColor)->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_SkyDataInit(benchmark::State& state) {
    const SunDescription d = description(int(state.range(0)));
    _SkyData sky;
    mallocCounter::allocations = 0;
    for (auto _ : state) {
        mallocCounter::counting = true;
        sky.init(d, 8);
        mallocCounter::counting = false;
    }
    state.counters["allocs_per_frame"] = double(mallocCounter::allocations.load()) / double(state.iterations());
}
BENCHMARK(BM_SkyDataInit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
