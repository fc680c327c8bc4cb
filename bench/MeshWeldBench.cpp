// Vertex welding on the inputs where many vertices share a coordinate: a flat axis-aligned grid,
// all vertices coincident, and random vertices for comparison.
#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

#include "geometry/mesh/MeshWeld.h"

namespace {

using QUtils::Vector;

std::vector<Vector> flatGrid(int n) {
    int columns = 1;
    while (columns * columns < n) ++columns;
    std::vector<Vector> v;
    for (int i = 0; i < n; ++i) v.push_back(Vector(float(i % columns), float(i / columns), 0.0f));
    return v;
}

std::vector<Vector> coincident(int n) { return std::vector<Vector>(size_t(n), Vector(1.0f, 2.0f, 3.0f)); }

std::vector<Vector> randomCloud(int n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(-100.0f, 100.0f);
    std::vector<Vector> v;
    for (int i = 0; i < n; ++i) v.push_back(Vector(at(rng), at(rng), at(rng)));
    return v;
}

// Distinct x keys on which every pivot of the welding sort is the smallest key of its range
// (the order the sort's rotations bring elements to the front): plain scans would cost n^2 / 2.
std::vector<Vector> pivotsAtTheFront(int n) {
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    for (int start = 0, end = n - 1; start < end; ++start) {
        std::swap(order[size_t((start + end) / 2)], order[size_t(end)]);
        std::swap(order[size_t(start)], order[size_t(end)]);
    }
    std::vector<Vector> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(order[size_t(i)])] = Vector(float(i), 0.0f, 0.0f);
    return v;
}

void weld(benchmark::State& state, std::vector<Vector> (*make)(int)) {
    const std::vector<Vector> vertices = make(int(state.range(0)));
    std::vector<int> remap;
    for (auto _ : state) {
        weldVertices(vertices.data(), int(vertices.size()), 0.001f, remap);
        benchmark::DoNotOptimize(remap.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WeldFlatGrid(benchmark::State& state) { weld(state, flatGrid); }
void BM_WeldCoincident(benchmark::State& state) { weld(state, coincident); }
void BM_WeldRandom(benchmark::State& state) { weld(state, randomCloud); }
void BM_WeldPivotsAtTheFront(benchmark::State& state) { weld(state, pivotsAtTheFront); }

}  // namespace

BENCHMARK(BM_WeldFlatGrid)->Arg(160000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldCoincident)->Arg(160000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldRandom)->Arg(160000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldPivotsAtTheFront)->Arg(160000)->Arg(1000000)->Unit(benchmark::kMillisecond);
