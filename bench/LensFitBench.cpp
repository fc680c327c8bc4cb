// The lens distortion fit. BM_LensFit: one whole fit (7 + up to 220 * 8 error evaluations) on
// N samples. BM_FitErrorEvaluation: computeFitError against a plain loop that applies the
// polynomial to the same samples and sums the squared distances, timed in the same run, with
// their ratio and the heap allocations per evaluation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench/ProcessMallocCounter.h"
#include "cameras/lens/MeasuredCameraDistortion.h"

using namespace QUtils;

namespace {

const double lens[LENS_COEFFICIENTS] = {1.0, -0.08, 0.02, 1.03, 0.05, -0.04};

// About n samples on a square grid over the normalised image, expected = the polynomial of
// the measured positions.
void makeSamples(int n, LensProfileSamples& samples) {
    const int side = int(std::lround(std::sqrt(double(n))));
    samples.setCount(0);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            LensProfileSample s;
            s.column = i - side / 2;
            s.row = j - side / 2;
            s.measured[0] = 1.2 * (i + 0.5) / side - 0.6;
            s.measured[1] = 1.2 * (j + 0.5) / side - 0.6;
            applyLensPolynomial(lens, s.measured[0], s.measured[1], s.expected[0], s.expected[1]);
            samples.append(s);
        }
}

void BM_LensFit(benchmark::State& state) {
    LensProfileSamples samples(100);
    makeSamples(int(state.range(0)), samples);
    for (auto _ : state) {
        MeasuredCameraDistortion distortion;
        distortion.fitDistortion(samples);
        double k[LENS_COEFFICIENTS];
        distortion.getCoefficients(k);
        benchmark::DoNotOptimize(k[0]);
    }
    state.counters["samples"] = samples.count();
}
BENCHMARK(BM_LensFit)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

double plainError(const LensProfileSamples& samples, const double* k) {
    double total = 0.0;
    for (int i = 0; i < samples.count(); ++i) {
        double x, y;
        applyLensPolynomial(k, samples[i].measured[0], samples[i].measured[1], x, y);
        const double dx = x - samples[i].expected[0], dy = y - samples[i].expected[1];
        total += dx * dx + dy * dy;
    }
    return total;
}

void BM_FitErrorEvaluation(benchmark::State& state) {
    LensProfileSamples samples(100);
    makeSamples(int(state.range(0)), samples);
    MeasuredCameraDistortion distortion;
    double k[LENS_COEFFICIENTS] = {1.0, -0.07, 0.018, 1.02, 0.04, -0.03};
    using Clock = std::chrono::steady_clock;
    double evaluationSeconds = 0.0, plainSeconds = 0.0;
    long long evaluations = 0, allocationsDuring = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load();
        const Clock::time_point t0 = Clock::now();
        for (int r = 0; r < 16; ++r) {
            k[1] += 1e-9;
            benchmark::DoNotOptimize(distortion.computeFitError(samples, k));
        }
        const Clock::time_point t1 = Clock::now();
        allocationsDuring += gAllocations.load() - before;
        for (int r = 0; r < 16; ++r) {
            k[1] += 1e-9;
            benchmark::DoNotOptimize(plainError(samples, k));
        }
        const Clock::time_point t2 = Clock::now();
        evaluationSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        evaluations += 16;
    }
    state.counters["evaluations/s"] = double(evaluations) / evaluationSeconds;
    state.counters["plain loops/s"] = double(evaluations) / plainSeconds;
    state.counters["time ratio"] = evaluationSeconds / plainSeconds;
    state.counters["allocs/evaluation"] = double(allocationsDuring) / double(evaluations);
}
BENCHMARK(BM_FitErrorEvaluation)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
