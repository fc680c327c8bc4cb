// The SH basis recurrence per direction for orders 0 to 7, each also as a ratio to the closed
// forms of bands 0-2 (nine polynomials written out below), with heap allocations per evaluation;
// and the .qush writer and reader in MB/s, each as a ratio to a raw fwrite / fread of the same
// bytes in one call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "gi/sh/ShBasis.h"
#include "gi/sh/ShSceneFile.h"
#include "qutils/Types.h"
#include "PluginMallocCounter.h"

namespace {

using namespace QUtils;

std::vector<Vector> directions() {
    std::vector<Vector> dirs;
    for (int i = 0; i < 1024; ++i) {
        const float z = 1.0f - 2.0f * (float(i) + 0.5f) / 1024.0f, phi = 2.39996323f * float(i);
        const float r = std::sqrt(1.0f - z * z);
        dirs.emplace_back(r * std::cos(phi), r * std::sin(phi), z);
    }
    return dirs;
}

// Bands 0-2 written out: the reference the recurrence is measured against.
void closedForms(const Vector& d, float* y) {
    const float x = d.x, yy = d.y, z = d.z;
    y[0] = 0.28209478f;
    y[1] = -0.4886025f * yy;
    y[2] = 0.4886025f * z;
    y[3] = -0.4886025f * x;
    y[4] = 1.0925484f * x * yy;
    y[5] = -1.0925484f * yy * z;
    y[6] = 0.31539157f * (3.0f * z * z - 1.0f);
    y[7] = -1.0925484f * x * z;
    y[8] = 0.5462742f * (x * x - yy * yy);
}

// CPU time of the calling thread, so a busy machine does not count against the code measured.
double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

template <class Eval>
double nsPerEval(const std::vector<Vector>& dirs, int rounds, const float* out, Eval eval) {
    float sink = 0.0f;
    const double start = threadSeconds();
    for (int r = 0; r < rounds; ++r)
        for (const Vector& d : dirs) {
            eval(d);
            sink += out[0];
        }
    benchmark::DoNotOptimize(sink);
    return (threadSeconds() - start) * 1e9 / (double(rounds) * dirs.size());
}

void BM_ShBasis(benchmark::State& state) {
    const int order = int(state.range(0));
    const std::vector<Vector> dirs = directions();
    ShRecurrenceTables tables;
    tables.build(order);
    ShBandRows rows(order);
    float closed[9];
    // The fastest of a few runs of the reference, as the benchmark's own runs are many.
    double reference = 1e30;
    for (int run = 0; run < 5; ++run)
        reference = std::min(reference, nsPerEval(dirs, 200, closed, [&](const Vector& d) {
                                 closedForms(d, closed);
                                 benchmark::ClobberMemory();
                             }));
    double ns = 1e30;
    mallocCounter::allocations = 0;
    for (auto _ : state) {
        mallocCounter::counting = true;
        ns = std::min(ns, nsPerEval(dirs, 200, rows.coefficients(), [&](const Vector& d) {
            evalShBasis(d.x, d.y, d.z, tables, order, rows.bands());
            benchmark::ClobberMemory();
        }));
        mallocCounter::counting = false;
    }
    state.counters["evals_per_s"] = 1e9 / ns;
    state.counters["vs_closed_bands_0_2"] = ns / reference;
    state.counters["allocs_per_eval"] =
        double(mallocCounter::allocations.load()) / (double(state.iterations()) * 200 * dirs.size());
}
BENCHMARK(BM_ShBasis)->DenseRange(0, 7)->Iterations(5)->Unit(benchmark::kMillisecond);

// A whole-scene colour record of 50 objects of 2000 samples at 4 bands: 19.2 MB of coefficients.
struct SceneFixture {
    std::vector<float> coeffs = std::vector<float>(size_t(2000) * 16 * 3, 0.25f);
    std::vector<ShExportObject> objects;
    std::string path = "/tmp/bench_sh_" + std::to_string(getpid()) + ".qush";
    std::string rawPath = path + ".raw";
    SceneFixture() {
        for (int i = 0; i < 50; ++i) objects.push_back({"o", i, 2000, nullptr, coeffs.data()});
    }
    ~SceneFixture() {
        std::remove(path.c_str());
        std::remove(rawPath.c_str());
    }
    double megabytes() const { return (40.0 + 50 * (8.0 + 4.0 * coeffs.size())) / 1e6; }
};

template <class Step>
double seconds(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same bytes written with one fwrite, or read back with one fread.
double rawSeconds(const SceneFixture& f, bool reading) {
    std::vector<char> bytes(size_t(f.megabytes() * 1e6 + 0.5), 1);
    return seconds([&] {
        FILE* file = std::fopen(f.rawPath.c_str(), reading ? "rb" : "wb");
        if (!file) return;
        if (reading)
            benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
        else
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    });
}

void BM_QushWrite(benchmark::State& state) {
    SceneFixture f;
    const ShSceneFile record(1.0f, 3, 0, 4, 8, 1, 3, 16, f.objects.data(), int(f.objects.size()));
    double s = 0.0, raw = 0.0;
    for (auto _ : state) {
        s = seconds([&] { benchmark::DoNotOptimize(record.write(f.path.c_str())); });
        raw = rawSeconds(f, false);
    }
    state.counters["MB_per_s"] = f.megabytes() / s;
    state.counters["vs_raw_fwrite"] = s / raw;
}
BENCHMARK(BM_QushWrite)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_QushRead(benchmark::State& state) {
    SceneFixture f;
    const ShSceneFile record(1.0f, 3, 0, 4, 8, 1, 3, 16, f.objects.data(), int(f.objects.size()));
    record.write(f.path.c_str());
    rawSeconds(f, false);
    double s = 0.0, raw = 0.0;
    for (auto _ : state) {
        s = seconds([&] {
            ShSceneFile read;
            benchmark::DoNotOptimize(read.read(f.path.c_str()));
        });
        raw = rawSeconds(f, true);
    }
    state.counters["MB_per_s"] = f.megabytes() / s;
    state.counters["vs_raw_fread"] = s / raw;
}
BENCHMARK(BM_QushRead)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
