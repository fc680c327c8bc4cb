// The procedural one-texture libraries per shading point, loaded from their libraries like the
// renderer does and placed by UVWGenObjectBBox (uvw = the shading point; nothing shared is
// written per evaluation):
// - ns per getTexColor at random points on one thread and on all usable processors at once
//   (render threads started once), with the scaling ratio (throughput on all threads / on one
//   thread) in the same run;
// - the cellular texture at density 0.25, 1 and 4 side by side;
// - the bump vector (four colour evaluations for the colour-bump libraries) against the colour,
//   as a ratio of their times.
// Heap allocations per sample are counted (every malloc of the process while sampling;
// expected 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "ScalingPool.h"
#include "TextureBenchScene.h"
#include "bench/MallocCounter.h"
#include "qutils/QuilContext.h"

using namespace QUtils;

namespace {

const char* const libraries[] = {"TexCellular", "TexNoise", "TexWood",  "TexMarble", "TexGranite",
                                 "TexLeather",  "TexCloth", "TexGrid",  "TexSnow",   "TexRock"};
const int pointCount = 1024;

std::vector<Vector> randomPoints() {
    std::vector<Vector> points;
    uint32_t s = 12345u;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1 << 24) * 8.0f - 4.0f;
    };
    for (int i = 0; i < pointCount; ++i) points.push_back(Vector(next(), next(), next()));
    return points;
}

using texturebench::PlacedTexture;

QuilContext threadContext(int thread) {
    QuilContext rc;
    rc.threadIndex = thread;
    rc.rayFlags = QuilContext::RAY_NO_CACHE;
    rc.smoothNormal = Vector(0.0f, 0.8f, 0.6f);
    rc.dPdx = Vector(0.01f, 0.0f, 0.0f);
    rc.dPdy = Vector(0.0f, 0.01f, 0.01f);
    return rc;
}

// Shades the points count times over on one context; returns the seconds taken. With count
// set (one thread only) every malloc of the process during the sampling is counted.
double shade(TextureInterface* color, const std::vector<Vector>& points, int thread, int rounds, bool bump,
             bool count = false) {
    QuilContext rc = threadContext(thread);
    if (count) countingAllocations = true;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const Vector& p : points) {
            rc.shadePointF = p;
            rc.shadePoint = TracePoint(p.x, p.y, p.z);
            if (bump) benchmark::DoNotOptimize(color->getTexBumpVector(rc));
            else benchmark::DoNotOptimize(color->getTexColor(rc));
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    countingAllocations = false;
    return seconds;
}

void BM_ColorScaling(benchmark::State& state) {
    const char* name = libraries[state.range(0)];
    state.SetLabel(name);
    const int threads = benchthreads::usableProcessors();
    PlacedTexture s(name, name, threads);
    s.start();
    const std::vector<Vector> points = randomPoints();
    double oneThread = 0.0, allThreads = 0.0;
    long samplesOne = 0, samplesAll = 0;
    shade(s.color, points, 0, 1, false);  // warm-up: first-use set-up (thread-local blocks) is not per sample
    shade(s.color, points, 0, 1, true);
    allocations = 0;
    for (auto _ : state) {
        oneThread += shade(s.color, points, 0, 1, false, true);
        samplesOne += pointCount;
        allThreads += scaling::secondsOnThreads(threads, [&](int t) { shade(s.color, points, t, 1, false); });
        samplesAll += long(pointCount) * threads;
    }
    const double nsOne = oneThread * 1e9 / double(samplesOne), nsAll = allThreads * 1e9 / double(samplesAll);
    state.counters["ns_per_sample_1_thread"] = nsOne;
    state.counters["ns_per_sample_all_threads"] = nsAll;
    state.counters["threads"] = threads;
    state.counters["scaling"] = nsOne / nsAll;
    state.counters["allocs_per_sample"] = double(allocations.load()) / double(samplesOne);
}
BENCHMARK(BM_ColorScaling)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->UseRealTime();

// Density in hundredths: 25, 100, 400.
void BM_CellularDensity(benchmark::State& state) {
    PlacedTexture s("TexCellular", "TexCellular", 1);
    s.host.setParam(s.texture, "density", ParamItem::fromFloat(float(state.range(0)) / 100.0f));
    s.start();
    const std::vector<Vector> points = randomPoints();
    shade(s.color, points, 0, 1, false);  // warm-up: first-use set-up (thread-local blocks) is not per sample
    shade(s.color, points, 0, 1, true);
    allocations = 0;
    for (auto _ : state) shade(s.color, points, 0, 1, false, true);
    const double samples = double(state.iterations()) * pointCount;
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_sample"] = double(allocations.load()) / samples;
}
BENCHMARK(BM_CellularDensity)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_BumpAgainstColor(benchmark::State& state) {
    const char* name = libraries[state.range(0)];
    state.SetLabel(name);
    PlacedTexture s(name, name, 1);
    s.start();
    const std::vector<Vector> points = randomPoints();
    double colorSeconds = 0.0, bumpSeconds = 0.0;
    shade(s.color, points, 0, 1, false);  // warm-up: first-use set-up (thread-local blocks) is not per sample
    shade(s.color, points, 0, 1, true);
    allocations = 0;
    for (auto _ : state) {
        colorSeconds += shade(s.color, points, 0, 1, false, true);
        bumpSeconds += shade(s.color, points, 0, 1, true, true);
    }
    const double samples = double(state.iterations()) * pointCount;
    state.counters["ns_color"] = colorSeconds * 1e9 / samples;
    state.counters["ns_bump"] = bumpSeconds * 1e9 / samples;
    state.counters["bump_over_color"] = bumpSeconds / colorSeconds;
    state.counters["allocs_per_sample"] = double(allocations.load()) / (2.0 * samples);
}
BENCHMARK(BM_BumpAgainstColor)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

}  // namespace
