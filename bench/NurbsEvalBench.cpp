// NURBS surface evaluation on random rational bicubic nets of 8 × 8 and 16 × 16 control points
// with uneven knots, at random (u, v) in the domain.
//
// Counters: evaluations per second (items_per_second); vs_textbook, that rate over the rate of
// the basis-function sum of the tests (NurbsFixtures.h) on the same net and parameters, timed
// in the same run (above 1: de Boor's tensor product is faster); allocs_per_eval, heap
// allocations per evaluation (must be 0). The split benchmarks cut each net at the middle of
// its u range and of its v range (splits per second, allocs_per_split for the two new nets).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "bench/AllocationCounter.h"
#include "geometry/nurbs/eval/NetSplit.h"
#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/tests/eval/NurbsFixtures.h"

namespace {

using namespace nurbsevaltest;
using QUtils::SurfaceEvaluator;
using QUtils::Vector;

using Params = std::vector<std::pair<double, double>>;

Params randomParams(int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Params params(count);
    for (auto& uv : params)
        uv = {unit(random), unit(random)};
    return params;
}

// The textbook normal: the rational derivatives from the basis-function sums, crossed.
Vector textbookNormal(const ControlNet& net, double u, double v) {
    const ReferencePoint ref = referenceEvaluate(net, u, v);
    const double w = ref.point.w;
    const double s[3] = {ref.point.x / w, ref.point.y / w, ref.point.z / w};
    const double du[3] = {(ref.du.x - s[0] * ref.du.w) / w, (ref.du.y - s[1] * ref.du.w) / w, (ref.du.z - s[2] * ref.du.w) / w};
    const double dv[3] = {(ref.dv.x - s[0] * ref.dv.w) / w, (ref.dv.y - s[1] * ref.dv.w) / w, (ref.dv.z - s[2] * ref.dv.w) / w};
    const double n[3] = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return Vector(float(n[0] / length), float(n[1] / length), float(n[2] / length));
}

template <class Evaluate>
double ratePerSecond(const Params& params, int rounds, Evaluate&& evaluate) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const auto& uv : params)
            evaluate(uv.first, uv.second);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(rounds) * double(params.size()) / seconds;
}

void evaluate(benchmark::State& state, bool normals) {
    const int size = int(state.range(0));
    const ControlNet net = randomNet(3, 3, size, size, 1);
    SurfaceEvaluator evaluator;
    evaluator.build(net);
    const Params params = randomParams(1024);

    HomogeneousPoint point;
    Vector normal, dPdu, dPdv;
    auto ours = [&](double u, double v) {
        if (normals) {
            evaluator.evalNormalAndDerivatives(u, v, normal, dPdu, dPdv);
            benchmark::DoNotOptimize(normal);
        } else {
            benchmark::DoNotOptimize(evaluator.evalPoint(point, u, v));
        }
    };
    auto textbook = [&](double u, double v) {
        if (normals)
            benchmark::DoNotOptimize(textbookNormal(net, u, v));
        else
            benchmark::DoNotOptimize(referenceEvaluate(net, u, v).point);
    };

    const long long before = tAllocations;
    long long evaluations = 0;
    for (auto _ : state) {
        for (const auto& uv : params)
            ours(uv.first, uv.second);
        evaluations += params.size();
    }
    state.counters["allocs_per_eval"] = double(tAllocations - before) / double(evaluations);
    state.SetItemsProcessed(evaluations);
    state.counters["vs_textbook"] = ratePerSecond(params, 50, ours) / ratePerSecond(params, 50, textbook);
}

void splitAtMiddle(benchmark::State& state) {
    const int size = int(state.range(0));
    const ControlNet net = randomNet(3, 3, size, size, 2);
    ControlNet lower, upper;
    const long long before = tAllocations;
    long long splits = 0;
    for (auto _ : state) {
        QUtils::splitNetInUAtMiddle(net, lower, upper);
        benchmark::DoNotOptimize(lower.rows.data());
        QUtils::splitNetInVAtMiddle(net, lower, upper);
        benchmark::DoNotOptimize(upper.rows.data());
        splits += 2;
    }
    state.counters["allocs_per_split"] = double(tAllocations - before) / double(splits);
    state.SetItemsProcessed(splits);
}

void points(benchmark::State& state) { evaluate(state, false); }
void normalsAndDerivatives(benchmark::State& state) { evaluate(state, true); }

BENCHMARK(points)->Arg(8)->Arg(16);
BENCHMARK(normalsAndDerivatives)->Arg(8)->Arg(16);
BENCHMARK(splitAtMiddle)->Arg(8)->Arg(16);

}  // namespace
