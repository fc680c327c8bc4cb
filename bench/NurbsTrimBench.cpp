// Crossed-cell triangulation of one clockwise star-shaped loop of 10, 100 and 1,000 points,
// without holes and with four holes inside it; the counter "perPointRatio" gives the time per
// point relative to the 10-point loop measured in the same run.
// Then ear clipping of long loops of each kind (smooth, random star, straight sides of float
// points, comb) from 1,000 to 100,000 points, with "usPerPoint" the microseconds a point;
// configured with QUIL_EARCUT_DIR, the public earcut runs on the same points beside it as a
// reference figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

#include "geometry/nurbs/tests/trims/LoopShapes.h"
#include "geometry/nurbs/trims/EarClipping.h"
#include "geometry/nurbs/trims/LoopDifference.h"

#ifdef QUIL_BENCH_EARCUT
#include <array>
#include <earcut.hpp>
#include <vector>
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
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) triangulateCrossedCell(cell, sink);
    benchmark::DoNotOptimize(sink.count);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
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

enum LoopKind { kCircle, kStar, kSidedSquare, kComb };

UVLoop longLoop(int kind, int points) {
    std::mt19937 rng(143);
    switch (kind) {
        case kCircle: return trimtest::circleLoop(points);
        case kStar: return trimtest::randomStarLoop(rng, points, {0.5, 0.5}, 0.05, 0.45);
        case kSidedSquare: return trimtest::sidedSquareLoop(points);
        default: return trimtest::combLoop(points);
    }
}

const char* const kKindNames[] = {"circle", "star", "sidedSquare", "comb"};

void setCounters(benchmark::State& state, const UVLoop& loop, long triangles) {
    state.SetLabel(kKindNames[state.range(0)]);
    state.counters["triangles"] = double(triangles);
    state.counters["usPerPoint"] = benchmark::Counter(double(loop.size()) * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_TriangulateLoop(benchmark::State& state) {
    const UVLoop loop = longLoop(int(state.range(0)), int(state.range(1)));
    CountingSink sink;
    for (auto _ : state) {
        sink.count = 0;
        triangulateLoop(loop, sink);
    }
    setCounters(state, loop, sink.count);
}

const std::vector<int64_t> kLoopLengths = {1000, 4000, 16000, 64000, 100000};

BENCHMARK(BM_TriangulateLoop)
    ->ArgsProduct({{kCircle, kStar, kSidedSquare, kComb}, kLoopLengths})
    ->Unit(benchmark::kMillisecond);

#ifdef QUIL_BENCH_EARCUT
void BM_Earcut(benchmark::State& state) {
    const UVLoop loop = longLoop(int(state.range(0)), int(state.range(1)));
    std::vector<std::vector<std::array<double, 2>>> polygon(1);
    for (const UVPoint& p : loop) polygon[0].push_back({p.x, p.y});
    size_t indices = 0;
    for (auto _ : state) indices = mapbox::earcut<uint32_t>(polygon).size();
    setCounters(state, loop, long(indices / 3));
}

BENCHMARK(BM_Earcut)->ArgsProduct({{kCircle, kStar, kSidedSquare, kComb}, kLoopLengths})->Unit(benchmark::kMillisecond);
#endif

}  // namespace
