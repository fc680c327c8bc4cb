// Joining holes into the loop that holds them (bridgeHoles), and the whole crossed-cell
// triangulation of the same cell (triangulateCrossedCell), for square holes in the unit square:
// one column of n holes 0.5/n high (equal rightmost x, joined bottom to top), one row of n holes
// 0.5/n wide, a square grid of about n holes, one diagonal of n holes, a grid of about n / 10
// circles of 40 points each (as many points as n squares), and one circle of 4n points. The counter
// "usPerHole" gives the microseconds per hole (per ten points for the circles): flat across n means
// linear cost. Each run checks that every hole was joined and that the joined loop keeps the area of
// the square less the holes, and reports an error otherwise. Last, a circle hole listed again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/nurbs/trims/HoleBridging.h"
#include "geometry/nurbs/trims/LoopDifference.h"
#include "geometry/nurbs/trims/LoopGeometry.h"

namespace {

using namespace QUtils;

enum Layout { kColumn, kRow, kGrid, kDiagonal, kCircleGrid, kOneCircle };

const char* const kLayoutNames[] = {"column", "row", "grid", "diagonal", "circleGrid", "oneCircle"};

// A clockwise square with its lower left corner at (x, y).
UVLoop square(double x, double y, double side) { return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}}; }

// A clockwise circle of the given points.
UVLoop circle(double cx, double cy, double radius, int points) {
    UVLoop loop;
    for (int i = 0; i < points; ++i) {
        const double angle = -2.0 * M_PI * (i + 0.5) / points;
        loop.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    return loop;
}

int gridSide(int count) { return std::max(1, int(std::lround(std::sqrt(double(count))))); }

std::vector<UVLoop> holesOf(int layout, int n) {
    std::vector<UVLoop> holes;
    const double step = 1.0 / n;
    switch (layout) {
        case kColumn:
            for (int j = 0; j < n; ++j) holes.push_back(square(0.5 - 0.25 * step, (j + 0.25) * step, 0.5 * step));
            break;
        case kRow:
            for (int j = 0; j < n; ++j) holes.push_back(square((j + 0.25) * step, 0.5 - 0.25 * step, 0.5 * step));
            break;
        case kGrid: {
            const int g = gridSide(n);
            for (int i = 0; i < g; ++i)
                for (int j = 0; j < g; ++j) holes.push_back(square((i + 0.25) / g, (j + 0.25) / g, 0.5 / g));
            break;
        }
        case kDiagonal:
            for (int j = 0; j < n; ++j) holes.push_back(square((j + 0.25) * step, (j + 0.25) * step, 0.5 * step));
            break;
        case kCircleGrid: {
            const int g = gridSide(n / 10);
            for (int i = 0; i < g; ++i)
                for (int j = 0; j < g; ++j) holes.push_back(circle((i + 0.5) / g, (j + 0.5) / g, 0.3 / g, 40));
            break;
        }
        default: holes.push_back(circle(0.5, 0.5, 0.25, 4 * n)); break;
    }
    return holes;
}

// The units of "usPerHole": holes, or tens of points for the circles.
double unitsOf(int layout, const std::vector<UVLoop>& holes) {
    if (layout < kCircleGrid) return double(holes.size());
    double points = 0;
    for (const UVLoop& hole : holes) points += double(hole.size());
    return points / 10;
}

void setCounters(benchmark::State& state, int layout, const std::vector<UVLoop>& holes) {
    state.SetLabel(std::string(kLayoutNames[layout]) + " of " + std::to_string(holes.size()));
    state.counters["usPerHole"] =
        benchmark::Counter(unitsOf(layout, holes) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_BridgeHoles(benchmark::State& state) {
    const int layout = int(state.range(0));
    const std::vector<UVLoop> holes = holesOf(layout, int(state.range(1)));
    const UVLoop outer = square(0, 0, 1);
    std::vector<const UVLoop*> pointers;
    double area = doubledSignedArea(outer);
    size_t points = outer.size();
    for (const UVLoop& hole : holes) {
        pointers.push_back(&hole);
        area -= doubledSignedArea(hole);
        points += hole.size();
    }
    UVLoop joined;
    for (auto _ : state) {
        joined = bridgeHoles(outer, pointers);
        benchmark::DoNotOptimize(joined.data());
    }
    // Each cut adds both its ends once more.
    if (joined.size() != points + 2 * holes.size())
        state.SkipWithError("a hole was left out");
    else if (std::abs(doubledSignedArea(joined) - area) > 1e-9)
        state.SkipWithError("the joined loop's area is not the square's less the holes'");
    setCounters(state, layout, holes);
}

class CountingSink : public TriCallback {
public:
    void addTriangle(const double*, const double*, const double*) override { ++count; }
    long count = 0;
};

void BM_CrossedCellHoles(benchmark::State& state) {
    const int layout = int(state.range(0));
    DomainCell cell;
    cell.setTrimRegionCount(1);
    cell.trimRegions[0].outerLoops.push_back(square(0, 0, 1));
    cell.trimRegions[0].innerLoops = holesOf(layout, int(state.range(1)));
    size_t points = 4;
    for (const UVLoop& hole : cell.trimRegions[0].innerLoops) points += hole.size();
    CountingSink sink;
    for (auto _ : state) {
        sink.count = 0;
        triangulateCrossedCell(cell, sink);
    }
    // A loop of p points with h holes joined in makes p + 2h - 2 triangles.
    const size_t holes = cell.trimRegions[0].innerLoops.size();
    if (size_t(sink.count) != points + 2 * holes - 2) state.SkipWithError("the triangles do not cover the cell");
    state.counters["triangles"] = double(sink.count);
    setCounters(state, layout, cell.trimRegions[0].innerLoops);
}

// One circle hole of n points listed k times, as a trim curve listed again gives: the copies lie
// point on point and take nothing more away, so the cell costs what one hole does.
void BM_CrossedCellRepeatedHole(benchmark::State& state) {
    const int points = int(state.range(0)), copies = int(state.range(1));
    DomainCell cell;
    cell.setTrimRegionCount(1);
    cell.trimRegions[0].outerLoops.push_back(square(0, 0, 1));
    cell.trimRegions[0].innerLoops.assign(size_t(copies), circle(0.5, 0.5, 0.3, points));
    CountingSink sink;
    for (auto _ : state) {
        sink.count = 0;
        triangulateCrossedCell(cell, sink);
    }
    if (sink.count != points + 4) state.SkipWithError("the triangles are not those of one hole");
    state.counters["triangles"] = double(sink.count);
    state.SetLabel(std::to_string(points) + " points, listed " + std::to_string(copies) + "x");
}

const std::vector<int64_t> kHoleCounts = {10, 100, 1000, 2000, 4000, 10000};

BENCHMARK(BM_BridgeHoles)
    ->ArgsProduct({{kColumn, kRow, kGrid, kDiagonal, kCircleGrid, kOneCircle}, kHoleCounts})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossedCellHoles)
    ->ArgsProduct({{kColumn, kRow, kGrid}, kHoleCounts})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossedCellRepeatedHole)->ArgsProduct({{1000, 10000}, {1, 2, 10}})->Unit(benchmark::kMillisecond);

}  // namespace
