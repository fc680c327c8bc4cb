// Adaptive tessellation of trims with many points and many loops on the uneven bicubic patch
// (seen from 3 units away, flatness limit 2 pixels), all triangles at compile time: the build
// (trim preparation and best-first refinement) plus the emission of every leaf.
//
// circleHole/<points>/<depth>: the unit square with one polygon hole of that many points on a
// circle, of radius 0.4 at depth 2 and 0.02 at depth 8 (so that at depth 8 it lies in one leaf).
// plate/<count>: count x count rational quadratic circle holes at depth 2.
// octagons/<count>: (count - 1)^2 octagon holes centred on the cell grid's lines, depth 8.
// comb/<teeth>: an outer loop with that many teeth across the patch, depth 8.
//
// Counters: triangles per run; area_error, the triangles' area less the prepared region's
// (their rule: within 1e-12).
#include <benchmark/benchmark.h>

#include <cmath>

#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"
#include "geometry/nurbs/tests/tessellation/TessellationFixtures.h"
#include "geometry/nurbs/tests/tessellation/TrimShapes.h"

namespace {

using namespace tesstest;

class AreaSink : public TriCallback {
public:
    void addTriangle(const double* a, const double* b, const double* c) override {
        area += ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
        ++count;
    }
    double area = 0.0;
    long long count = 0;
};

void tessellateTrims(benchmark::State& state, const TrimRegionData& region, int32_t maxDepth) {
    const TestFrame frame(0.5, 0.5, -3, 0.8f, 1024);
    ProjectedPixelLengthEvaluator measure(frame);
    long long triangles = 0;
    double areaError = 0.0;
    for (auto _ : state) {
        DomainTessellator tessellator;
        tessellator.rootNet() = uneven();
        SurfaceEvaluator evaluator;
        evaluator.build(tessellator.rootNet());
        TrimsFlatnessEvaluator trimsMeasure(tessellator.rootNet(), evaluator, measure);
        tessellator.build(maxDepth, 2.0, {region}, &measure, &trimsMeasure, 1);
        const double prepared = preparedRegionArea(tessellator.rootCell());
        AreaSink sink;
        emitEveryPartition(tessellator, sink);
        triangles = sink.count;
        areaError = sink.area - prepared;
    }
    state.counters["triangles"] = double(triangles);
    state.counters["area_error"] = areaError;
}

void circleHole(benchmark::State& state) {
    const int32_t depth = int32_t(state.range(1));
    tessellateTrims(state, circleHoleRegion(size_t(state.range(0)), 0.5, 0.5, depth == 2 ? 0.4 : 0.02), depth);
}

BENCHMARK(circleHole)
    ->ArgsProduct({{1000, 2000, 4000, 8000, 16000}, {2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void plate(benchmark::State& state) { tessellateTrims(state, holedPlate(int(state.range(0))), 2); }

BENCHMARK(plate)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(1);

void octagons(benchmark::State& state) { tessellateTrims(state, octagonGrid(int(state.range(0))), 8); }

BENCHMARK(octagons)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(1);

void combTeeth(benchmark::State& state) { tessellateTrims(state, comb(int(state.range(0))), 8); }

BENCHMARK(combTeeth)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
