// Adaptive tessellation of a bicubic patch seen from 3 units away with a 1024-pixel-wide image:
// DomainTessellator::build, then every partition's leaves emitted as triangles, at flatness
// limits of 0.1, 1 and 10 pixels (the argument is the limit times 10).
//
// Counters: triangles per second (items_per_second); triangles per run; hole_vs_plain, the
// triangle rate of the same patch with a square hole over the rate without it, timed in the same
// run (below 1: the crossed cells' loop operations cost more per triangle); side_walk_share, the
// time of the side-point walks (every leaf's boundary chains, on the fully refined tree) over the
// time of the whole emission.
//
// NeverFlat: the same patch at flatness 0 down to depth 40, which the traversal's cell budget
// cuts; Arg 1 all triangles at compile time (one traversal from the root), 0 partitions
// triangulated one by one. Counter: triangles per run. Its peak memory is the process's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"
#include "geometry/nurbs/tests/tessellation/TessellationFixtures.h"
#include "geometry/nurbs/tests/tessellation/TrimShapes.h"

namespace {

using namespace tesstest;

class CountingSink : public TriCallback {
public:
    void addTriangle(const double*, const double*, const double*) override { ++count; }
    long long count = 0;
};

TrimRegionList squareHole() {
    return {polygonRegion(kUnitSquare, {{{0.3f, 0.3f}, {0.55f, 0.3f}, {0.55f, 0.55f}, {0.3f, 0.55f}}})};
}

// One build and full emission of one surface; returns the triangles made.
class Tessellation {
public:
    Tessellation(const TrimRegionList& trims, double limit)
        : frame(0.5, 0.5, -3, 0.8f, 1024), measure(frame), trims(trims), limit(limit) {
        tessellator.rootNet() = uneven();
        evaluator.build(tessellator.rootNet());
    }

    long long run(int32_t keepMadeCells = 0) {
        TrimsFlatnessEvaluator trimsMeasure(tessellator.rootNet(), evaluator, measure);
        tessellator.build(16, limit, trims, &measure, &trimsMeasure, keepMadeCells);
        CountingSink sink;
        tessellator.setTriCallback(&sink);
        EmittingCallback emitting(tessellator);
        tessellator.forEachLeaf(emitting);
        return sink.count;
    }

    // Seconds of the boundary chains of every leaf of the tree left by run(1).
    double chainSeconds() {
        std::vector<DomainTreeCell*> leaves, stack{&tessellator.rootCell()};
        while (!stack.empty()) {
            DomainTreeCell* cell = stack.back();
            stack.pop_back();
            if (cell->hasNoChildren()) leaves.push_back(cell);
            for (DomainTreeCell* child : cell->children)
                if (child) stack.push_back(child);
        }
        UVLoop left, right;
        const auto start = std::chrono::steady_clock::now();
        for (DomainTreeCell* leaf : leaves) {
            tessellator.buildCellChains(*leaf, left, right);
            benchmark::DoNotOptimize(left.data());
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    TestFrame frame;
    ProjectedPixelLengthEvaluator measure;
    TrimRegionList trims;
    double limit;
    DomainTessellator tessellator;
    SurfaceEvaluator evaluator;
};

double trianglesPerSecond(Tessellation& tessellation, int rounds) {
    long long triangles = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) triangles += tessellation.run();
    return double(triangles) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void tessellate(benchmark::State& state) {
    const double limit = double(state.range(0)) / 10.0;
    Tessellation plain({}, limit);
    long long triangles = 0, perRun = 0;
    for (auto _ : state) {
        perRun = plain.run();
        triangles += perRun;
    }
    state.SetItemsProcessed(triangles);
    state.counters["triangles"] = double(perRun);

    Tessellation holed(squareHole(), limit);
    const int rounds = limit < 1 ? 3 : 30;
    state.counters["hole_vs_plain"] = trianglesPerSecond(holed, rounds) / trianglesPerSecond(plain, rounds);

    const auto start = std::chrono::steady_clock::now();
    plain.run(1);
    const double emitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["side_walk_share"] = plain.chainSeconds() / emitSeconds;
}

BENCHMARK(tessellate)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void neverFlat(benchmark::State& state) {
    const bool atCompile = state.range(0) != 0;
    const TestFrame frame(0.5, 0.5, -3, 0.8f, 1024);
    ProjectedPixelLengthEvaluator measure(frame);
    long long triangles = 0;
    for (auto _ : state) {
        DomainTessellator tessellator;
        tessellator.rootNet() = uneven();
        tessellator.build(40, 0.0, {}, &measure, nullptr, atCompile ? 1 : 0);
        CountingSink sink;
        emitEveryPartition(tessellator, sink);
        triangles = sink.count;
    }
    state.counters["triangles"] = double(triangles);
}

BENCHMARK(neverFlat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
