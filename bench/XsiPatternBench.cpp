// The XSI procedural patterns, loaded from quil_TexXSI like the renderer does and placed by the
// fixture UVW generator (uvw = the shading point):
// - ns per getTexColor of each pattern at random points, with the heap allocations per sample
//   (every malloc of the process while sampling; expected 0);
// - xsiValueNoise against the shared gradient noise (PerlinNoise::noise) at the same points,
//   with their time ratio in one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/MallocCounter.h"
#include "framework/tests/texture/TexFixtureProbe.h"
#include "framework/texture/PerlinNoise.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"
#include "textures/xsi/XsiValueNoise.h"

using namespace QUtils;

namespace {

const char* const patterns[] = {"TexXSICell",   "TexXSIRock",   "TexXSIWood",      "TexXSIVein",
                                "TexXSIFabric", "TexXSIRipple", "TexXSIFlagstone", "TexXSISnow"};
const int pointCount = 1024;

std::vector<Vector> randomPoints() {
    std::vector<Vector> points;
    uint32_t s = 2008u;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1 << 24) * 4.0f - 2.0f;
    };
    for (int i = 0; i < pointCount; ++i) points.push_back(Vector(next(), next(), next()));
    return points;
}

struct Scene {
    explicit Scene(const char* name) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexXSI.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
        texture = host.createPlugin(name);
        host.setParam(texture, "uvwgen", ParamItem::fromPlugin(uncountedFixture(host.createPlugin("UVWGenFixture"))));
        host.renderBegin();
        host.frameBegin(0.0);
        color = static_cast<TextureInterface*>(PluginBase::getInterface(texture, TextureInterfaceIDs::Texture));
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }
    SceneHost host;
    Plugin* texture;
    TextureInterface* color = nullptr;
};

void BM_PatternColor(benchmark::State& state) {
    Scene scene(patterns[state.range(0)]);
    state.SetLabel(patterns[state.range(0)]);
    const std::vector<Vector> points = randomPoints();
    QuilContext rc;
    rc.rayFlags = QuilContext::RAY_NO_CACHE;  // every sample computed, none from the result cache
    rc.smoothNormal = Vector(0.0f, 0.8f, 0.6f);
    long samples = 0;
    double seconds = 0.0;
    allocations = 0;
    countingAllocations = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const Vector& p : points) {
            rc.shadePointF = p;
            benchmark::DoNotOptimize(scene.color->getTexColor(rc));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        samples += pointCount;
    }
    countingAllocations = false;
    state.counters["ns_per_sample"] = seconds / double(samples) * 1e9;
    state.counters["allocs_per_sample"] = double(allocations.load()) / double(samples);
}
BENCHMARK(BM_PatternColor)->DenseRange(0, 7);

template <typename F>
double secondsFor(const std::vector<Vector>& points, int rounds, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const Vector& p : points) benchmark::DoNotOptimize(f(p));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both noises over the same points in each iteration; the ratio is value noise time over
// gradient noise time.
void BM_ValueNoiseAgainstGradientNoise(benchmark::State& state) {
    const std::vector<Vector> points = randomPoints();
    const PerlinNoise gradient;
    const NoiseParams block;
    double valueSeconds = 0.0, gradientSeconds = 0.0;
    for (auto _ : state) {
        valueSeconds += secondsFor(points, 16, [](const Vector& p) { return xsiValueNoise(p.x, p.y, p.z); });
        gradientSeconds +=
            secondsFor(points, 16, [&](const Vector& p) { return gradient.noise(block, p.x, p.y, p.z); });
    }
    const double calls = double(state.iterations()) * 16.0 * pointCount;
    state.counters["value_ns"] = valueSeconds / calls * 1e9;
    state.counters["gradient_ns"] = gradientSeconds / calls * 1e9;
    state.counters["value_over_gradient"] = valueSeconds / gradientSeconds;
}
BENCHMARK(BM_ValueNoiseAgainstGradientNoise);

}  // namespace
