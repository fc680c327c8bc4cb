// Crossed-cell triangulation of one clockwise star-shaped loop of 10, 100 and 1,000 points,
// without holes and with four holes inside it. Ear clipping is cubic in the worst case, so the
// counter "perPointRatio" gives the time per point relative to the 10-point loop measured in the
// same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "geometry/nurbs/trims/LoopDifference.h"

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

}  // namespace
