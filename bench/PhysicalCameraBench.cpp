// Physical camera rays. BM_GenerateRay/<distortion type>/<blades>: generateRay (five lens rays
// for the derivatives) against a bare thin-lens ray through the same image positions and lens
// samples, timed in the same run: rays per second of both, their time ratio and the heap
// allocations per ray (expected 0).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "BenchThreads.h"
#include "bench/ProcessMallocCounter.h"
#include "cameras/physical/tests/CameraTestSupport.h"

using namespace QUtils;
using cameratest::CameraFixture;

namespace {

std::string lensFilePath() {
    static const std::string path = [] {
        const std::string p = "/tmp/quil_bench_camera_" + std::to_string(getpid()) + ".qulens";
        std::ofstream out(p);
        out << "version 0.1\n# Calibration photo #1 begin\nfocalLength=40\nflags=1\nk0=1.0\nk1=-0.05\nk2=0.01\n"
               "squeeze=1\nlambda_x=0\nlambda_y=0\n# Calibration photo #1 end\n";
        return p;
    }();
    return path;
}

// One camera per distortion type and blade switch, made before the threads run.
CameraFixture& cameraFor(int type, int blades) {
    static std::unique_ptr<CameraFixture> cameras[3][2];
    static const bool made = [] {
        for (int t = 0; t < 3; ++t)
            for (int b = 0; b < 2; ++b) {
                cameras[t][b].reset(new CameraFixture);
                CameraFixture& f = *cameras[t][b];
                f.set("distortion_type", ParamItem::fromInt(t));
                f.set("distortion", ParamItem::fromFloat(t == 0 ? 0.02f : 0.05f));
                f.set("lens_file", ParamItem::fromString(lensFilePath().c_str()));
                f.set("f_number", ParamItem::fromFloat(2.8f));
                f.set("blades_enable", ParamItem::fromBool(b != 0));
                f.set("blades_num", ParamItem::fromInt(6));
                f.begin();
            }
        std::remove(lensFilePath().c_str());
        return true;
    }();
    (void)made;
    return *cameras[type][blades];
}

// A thin lens of the same film, focus and aperture: pinhole direction to the focus plane from a
// point of the round aperture, normalised and taken to world space.
struct BareThinLens {
    double width = 640.0, height = 480.0, film = 0.036, v = cameratest::defaultImageDistance, focus = 200.0;
    float radius = 0.04f / 2.8f / 2.0f;
    TraceTransform toWorld{1};

    void ray(double px, double py, float u, float w, CameraRay& out) const {
        const double xs = (0.5 * width - px) / width, ys = (py - 0.5 * height) / width;
        const double X = -film * xs * focus / v, Y = -film * ys * focus / v;
        const float r = radius * std::sqrt(u), a = 6.2831853f * w;
        const float lx = r * std::cos(a), ly = r * std::sin(a);
        Vector d(float(X - lx), float(Y - ly), float(-focus));
        d *= 1.0f / std::sqrt(dot(d, d));
        out.origin = toWorld.transformPoint(TracePoint(lx, ly, 0.0));
        out.dir = toWorld.transformVec(d);
    }
};

void BM_GenerateRay(benchmark::State& state) {
    CameraFixture& f = cameraFor(int(state.range(0)), int(state.range(1)));
    const BareThinLens bare;
    using Clock = std::chrono::steady_clock;
    double cameraSeconds = 0.0, bareSeconds = 0.0;
    long long rays = 0, allocations = 0;
    unsigned seed = 12345u + 977u * unsigned(state.thread_index());
    for (auto _ : state) {
        const long long before = gAllocations.load();
        const Clock::time_point t0 = Clock::now();
        CameraRay ray;
        for (int i = 0; i < 256; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float u = float(seed >> 8) / 16777216.0f, w = float(seed & 0xffff) / 65536.0f;
            benchmark::DoNotOptimize(f.camera.generateRay(i * 2.5, i * 1.875, 0.0, u, w, ray, nullptr));
        }
        const Clock::time_point t1 = Clock::now();
        allocations += gAllocations.load() - before;
        for (int i = 0; i < 256; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float u = float(seed >> 8) / 16777216.0f, w = float(seed & 0xffff) / 65536.0f;
            bare.ray(i * 2.5, i * 1.875, u, w, ray);
            benchmark::DoNotOptimize(ray);
        }
        const Clock::time_point t2 = Clock::now();
        cameraSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        rays += 256;
    }
    state.counters["rays/s"] = benchmark::Counter(double(rays) / cameraSeconds);
    state.counters["bare rays/s"] = benchmark::Counter(double(rays) / bareSeconds);
    state.counters["time ratio"] = cameraSeconds / bareSeconds;
    state.counters["allocs/ray"] = double(allocations) / double(rays);
    state.counters["lens profile"] = f.camera.hasLensProfile();
}
// Threads(): the benchmark library starts the threads anew for each run and times only their
// loops, not their start-up; a new thread's first-use set-up falls inside its timed loop.
BENCHMARK(BM_GenerateRay)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"distortion", "blades"})
    ->Threads(1)
    ->Threads(benchthreads::usableProcessors())
    ->UseRealTime();

}  // namespace
