// The image-filter kernels of quil_AAFilters, loaded and set up through the stand-in core's host
// as the renderer does, then asked for weights over a grid of offsets covering each kernel's
// support as the core asks them: ns per getWeight of every kernel, each measured beside the box
// kernel in the same run.
// The projection camera samplers, set up from a stand-in renderer's data with clipping on: ns
// per generateRay (with its derivatives) over a grid of pixels, each measured beside the
// pinhole sampler in the same run.
//
// Counters: ns_kernel, ns_box, ratio (kernel over box), allocs_per_weight (must be 0);
// ns_sampler, ns_pinhole, ratio (sampler over pinhole), allocs_per_ray (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "cameras/projection/CameraSampler.h"
#include "qutils/ImageFilter.h"
#include "qutils/QuilRenderer.h"
#include "qutils/SceneHost.h"

#include "ProcessMallocCounter.h"

namespace {

using namespace QUtils;

// One filter plug-in in a scene of its own, its sequence set up.
struct BenchFilter {
    explicit BenchFilter(const char* plugin) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_AAFilters.so");
        host.createPlugin(plugin);
        host.renderBegin();
        host.frameBegin(0.0);
        kernel = host.getRenderer().sequence.imageFilter;
    }
    ~BenchFilter() {
        host.frameEnd();
        host.renderEnd();
    }
    SceneHost host;
    ImageFilter* kernel = nullptr;
};

// Offsets on a 16 x 16 grid over the square the radius bounds, as the core visits a pixel's
// neighbourhood.
std::vector<std::pair<double, double>> offsetsFor(float radius) {
    std::vector<std::pair<double, double>> offsets;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            offsets.emplace_back(radius * ((i + 0.5) / 8.0 - 1.0), radius * ((j + 0.5) / 8.0 - 1.0));
    return offsets;
}

double nsPerWeight(ImageFilter* kernel, const std::vector<std::pair<double, double>>& offsets, int rounds,
                   float& sink) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const auto& [x, y] : offsets) sink += kernel->getWeight(x, y);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / double(rounds * offsets.size());
}

void BM_FilterWeight(benchmark::State& state, const char* plugin) {
    BenchFilter box("FilterBox"), filter(plugin);
    if (!box.kernel || !filter.kernel) {
        state.SkipWithError("quil_AAFilters did not set up its kernel");
        return;
    }
    const auto boxOffsets = offsetsFor(box.kernel->getRadius());
    const auto offsets = offsetsFor(filter.kernel->getRadius());
    constexpr int rounds = 64;
    double nsBox = 0, nsKernel = 0;
    long long batches = 0, allocations = 0;
    float sink = 0;
    nsPerWeight(box.kernel, boxOffsets, 1, sink);  // warm both before timing either
    nsPerWeight(filter.kernel, offsets, 1, sink);
    for (auto _ : state) {
        const long long before = gAllocations.load();
        nsBox += nsPerWeight(box.kernel, boxOffsets, rounds, sink);
        nsKernel += nsPerWeight(filter.kernel, offsets, rounds, sink);
        allocations += gAllocations.load() - before;
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_kernel"] = nsKernel / double(batches);
    state.counters["ns_box"] = nsBox / double(batches);
    state.counters["ratio"] = nsKernel / nsBox;
    state.counters["allocs_per_weight"] = double(allocations) / double(batches * 2 * rounds * offsets.size());
}

BENCHMARK_CAPTURE(BM_FilterWeight, box, "FilterBox");
BENCHMARK_CAPTURE(BM_FilterWeight, area, "FilterArea");
BENCHMARK_CAPTURE(BM_FilterWeight, triangle, "FilterTriangle");
BENCHMARK_CAPTURE(BM_FilterWeight, lanczos, "FilterLanczos");
BENCHMARK_CAPTURE(BM_FilterWeight, sinc, "FilterSinc");
BENCHMARK_CAPTURE(BM_FilterWeight, catmull_rom, "FilterCatmullRom");
BENCHMARK_CAPTURE(BM_FilterWeight, gaussian, "FilterGaussian");
BENCHMARK_CAPTURE(BM_FilterWeight, cook_variable, "FilterCookVariable");
BENCHMARK_CAPTURE(BM_FilterWeight, mitchell_netravali, "FilterMitNet");

// One sampler of a camera type on a 640 x 480 image with a 90-degree field of view, depth of
// field and clipping on, set up as the projection UVW generator sets its own.
struct BenchSampler {
    explicit BenchSampler(int cameraType) : sampler(createCameraSampler(cameraType, 0, nullptr)) {
        QuilFrameData& frame = renderer.frame;
        frame.fov = 1.5707964f;
        frame.clippingOn = 1;
        frame.clipNear = 0.5f;
        frame.clipFar = 1000.0f;
        frame.aperture = 0.1f;
        frame.focalDistance = 20.0f;
        renderer.sequence.dof.on = 1;
        sampler->setup(&renderer, &renderer.sequence, &renderer.frame);
    }
    StandInRenderer renderer;
    std::unique_ptr<CameraSampler> sampler;
};

// Rays through a 16 x 12 grid of pixels with varying lens samples; returns ns per ray.
double nsPerRay(CameraSampler& sampler, int rounds, float& sink) {
    CameraRay ray;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int j = 0; j < 12; ++j)
            for (int i = 0; i < 16; ++i) {
                const float u = float((i * 7 + j * 3 + r) % 16) / 16.0f, v = float((i * 5 + j * 11) % 16) / 16.0f;
                if (sampler.generateRay(20.0 + 40.0 * i, 20.0 + 40.0 * j, 0.0, u, v, ray, nullptr))
                    sink += ray.dir.x + ray.derivs[6];
            }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / double(rounds * 16 * 12);
}

void BM_CameraSamplerRay(benchmark::State& state, int cameraType) {
    BenchSampler pinhole(0), camera(cameraType);
    constexpr int rounds = 16;
    double nsPinhole = 0, nsSampler = 0;
    long long batches = 0, allocations = 0;
    float sink = 0;
    nsPerRay(*pinhole.sampler, 1, sink);  // warm both before timing either
    nsPerRay(*camera.sampler, 1, sink);
    for (auto _ : state) {
        const long long before = gAllocations.load();
        nsPinhole += nsPerRay(*pinhole.sampler, rounds, sink);
        nsSampler += nsPerRay(*camera.sampler, rounds, sink);
        allocations += gAllocations.load() - before;
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_sampler"] = nsSampler / double(batches);
    state.counters["ns_pinhole"] = nsPinhole / double(batches);
    state.counters["ratio"] = nsSampler / nsPinhole;
    state.counters["allocs_per_ray"] = double(allocations) / double(batches * 2 * rounds * 16 * 12);
}

BENCHMARK_CAPTURE(BM_CameraSamplerRay, pinhole, 0);
BENCHMARK_CAPTURE(BM_CameraSamplerRay, spherical, 1);
BENCHMARK_CAPTURE(BM_CameraSamplerRay, cylindrical, 2);
BENCHMARK_CAPTURE(BM_CameraSamplerRay, cylindrical_ortho, 3);
BENCHMARK_CAPTURE(BM_CameraSamplerRay, box, 4);
BENCHMARK_CAPTURE(BM_CameraSamplerRay, fish_eye, 5);
BENCHMARK_CAPTURE(BM_CameraSamplerRay, warped_spherical, 6);
BENCHMARK_CAPTURE(BM_CameraSamplerRay, orthographic, 7);

}  // namespace
