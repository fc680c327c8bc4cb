// Crossed-cell triangulation of one clockwise star-shaped loop of 10, 100 and 1,000 points,
// without holes and with four holes inside it; the counter "perPointRatio" gives the time per
// point relative to the 10-point loop measured in the same run.
// Then ear clipping of one loop of each kind, EarClipping/<kind>/<points>, from 10 to 100,000
// points (points strewn at random, a loop crossing itself throughout, to 10,000): "oursMs" is
// the milliseconds a call, the least over the run's batches, a batch being enough calls that a
// short loop is timed well. Configured with QUIL_EARCUT_DIR, the public
// earcut runs on the same points in batches taken in turn with ours, so the builds that share the
// machine slow both alike: "earcutMs", and "ratio" ours / earcut. The time column is a batch of
// each, so that how long a run lasts counts both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BatchTiming.h"
#include "geometry/nurbs/tests/trims/LoopShapes.h"
#include "geometry/nurbs/trims/EarClipping.h"
#include "geometry/nurbs/trims/LoopDifference.h"

#ifdef QUIL_BENCH_EARCUT
#include <array>
#include <earcut.hpp>
#endif

namespace {

using namespace QUtils;

class CountingSink : public TriCallback {
public:
    void addTriangle(const double*, const double*, const double*) override { ++count; }
    long count = 0;
};

UVLoop starLoop(int points) {
    UVLoop loop;
    for (int i = 0; i < points; ++i) {
        const double angle = -2.0 * M_PI * i / points;  // clockwise
        const double radius = 0.8 + 0.2 * ((i * 7919) % 13) / 13.0;
        loop.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return loop;
}

DomainCell cellWith(int points, int holes) {
    DomainCell cell;
    cell.setTrimRegionCount(1);
    cell.trimRegions[0].outerLoops.push_back(starLoop(points));
    for (int h = 0; h < holes; ++h) {
        const double x = h % 2 ? 0.3 : -0.3, y = h / 2 ? 0.3 : -0.3;
        cell.trimRegions[0].innerLoops.push_back({{x, y}, {x, y + 0.1}, {x + 0.1, y + 0.1}, {x + 0.1, y}});
    }
    return cell;
}

double secondsPerRun(DomainCell& cell, int runs) {
    CountingSink sink;
    const double seconds = nsPerCall(runs, [&](int) { triangulateCrossedCell(cell, sink); }) * 1e-9;
    benchmark::DoNotOptimize(sink.count);
    return seconds;
}

void BM_CrossedCell(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0)), holes = static_cast<int>(state.range(1));
    DomainCell cell = cellWith(points, holes);
    CountingSink sink;
    for (auto _ : state) triangulateCrossedCell(cell, sink);
    benchmark::DoNotOptimize(sink.count);
    DomainCell reference = cellWith(10, holes);
    const double perPointReference = secondsPerRun(reference, 2000) / 10;
    const double perPoint = secondsPerRun(cell, points >= 1000 ? 3 : 200) / points;
    state.counters["perPointRatio"] = perPoint / perPointReference;
    state.SetItemsProcessed(state.iterations() * points);
}

BENCHMARK(BM_CrossedCell)->ArgsProduct({{10, 100, 1000}, {0, 4}})->Unit(benchmark::kMicrosecond);

enum LoopKind {
    kCircle, kStar, kSidedSquare, kComb, kSpiral, kZigZag, kCollinearTriangle, kNearDiagonalBowl, kFlatArc, kFan,
    kStrewn, kKindCount
};

const char* const kKindNames[kKindCount] = {"circle", "star",   "sidedSquare",       "comb",
                                            "spiral", "zigZag", "collinearTriangle", "nearDiagonalBowl",
                                            "flatArc", "fan",    "strewn"};

UVLoop loopOfKind(int kind, int points) {
    std::mt19937 rng(143);
    switch (kind) {
        case kCircle: return trimtest::circleLoop(points);
        case kStar: return trimtest::randomStarLoop(rng, points, {0.5, 0.5}, 0.05, 0.45);
        case kSidedSquare: return trimtest::sidedSquareLoop(points);
        case kComb: return trimtest::combLoop(points);
        case kSpiral: return trimtest::spiralLoop(points);
        case kZigZag: return trimtest::zigZagLoop(points);
        case kCollinearTriangle: return trimtest::collinearTriangleLoop(points);
        case kNearDiagonalBowl: return trimtest::nearDiagonalBowlLoop(points);
        case kFlatArc: return trimtest::flatArcLoop(points);
        case kStrewn: return trimtest::strewnLoop(rng, points);
        default: return trimtest::fanLoop(points);
    }
}

// Points strewn at random cross each other throughout: most steps find no ear, and each new
// corner's triangle holds a share of all the points, so the clipping grows as n^2.
constexpr int64_t kMostStrewnPoints = 10000;

// Calls a batch: about 10,000 points' worth, so a 10-point loop is timed over a thousand calls.
int batchFor(size_t points) { return int(std::max<size_t>(1, 10000 / std::max<size_t>(points, 1))); }

#ifdef QUIL_BENCH_EARCUT
using EarcutPolygon = std::vector<std::vector<std::array<double, 2>>>;

EarcutPolygon earcutPolygon(const UVLoop& loop) {
    EarcutPolygon polygon(1);
    for (const UVPoint& p : loop) polygon[0].push_back({p.x, p.y});
    return polygon;
}
#endif

void BM_EarClipping(benchmark::State& state, int kind) {
    const UVLoop loop = loopOfKind(kind, int(state.range(0)));
    const int batch = batchFor(loop.size());
    CountingSink sink;
    double oursNs = HUGE_VAL;
#ifdef QUIL_BENCH_EARCUT
    const EarcutPolygon polygon = earcutPolygon(loop);
    size_t earcutIndices = 0;
    double earcutNs = HUGE_VAL;
#endif
    for (auto _ : state) {
        const double ours = nsPerCall(batch, [&](int) {
            sink.count = 0;
            triangulateLoop(loop, sink);
        });
        oursNs = std::min(oursNs, ours);
#ifdef QUIL_BENCH_EARCUT
        const double earcut = nsPerCall(batch, [&](int) { earcutIndices = mapbox::earcut<uint32_t>(polygon).size(); });
        earcutNs = std::min(earcutNs, earcut);
#endif
    }
    state.counters["points"] = double(loop.size());
    state.counters["triangles"] = double(sink.count);
    state.counters["oursMs"] = oursNs * 1e-6;
#ifdef QUIL_BENCH_EARCUT
    state.counters["earcutTriangles"] = double(earcutIndices / 3);
    state.counters["earcutMs"] = earcutNs * 1e-6;
    state.counters["ratio"] = oursNs / earcutNs;
#endif
}

double leastOf(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

const bool kEarClippingRegistered = [] {
    for (int kind = 0; kind < kKindCount; ++kind) {
        const std::string name = std::string("EarClipping/") + kKindNames[kind];
        benchmark::internal::Benchmark* run = benchmark::RegisterBenchmark(name.c_str(), BM_EarClipping, kind);
        for (int64_t points : {10, 30, 60, 80, 100, 128, 256, 300, 512, 1000, 1024, 2048, 3000, 10000, 30000, 100000})
            if (kind != kStrewn || points <= kMostStrewnPoints) run->Arg(points);
        run->ComputeStatistics("min", leastOf)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
