// The XSI mapping plug-ins of quil_TexXSI, loaded and driven through the stand-in core's host:
// - xsiUVWGenChannel over a map-channel surface with alternate tiling: a query that finds the
//   shading point in the thread's cache against one that computes it (new stamp each call);
// - xsiUVWGenEnvironment: ns per getUVW of each mapping type over random directions, and the
//   ratio of each to the spherical type;
// - TexParticleShape's noise, turbulence and fractal shapes: ns per sample and the ratios of
//   turbulence and fractal to noise.
// Every row measures its cases side by side in one run; allocs_per_sample counts every malloc
// of the process while sampling (expected 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/MallocCounter.h"
#include "framework/tests/texture/TexFixtureProbe.h"
#include "qutils/MappedSurface.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

const int pointCount = 1024;

std::vector<Vector> randomVectors() {
    std::vector<Vector> points;
    uint32_t s = 2009u;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1 << 24) * 4.0f - 2.0f;
    };
    for (int i = 0; i < pointCount; ++i) points.push_back(Vector(next(), next(), next()));
    return points;
}

struct Host {
    Host() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexXSI.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
        host.getRenderer().setThreadCount(1);
    }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~Host() {
        host.frameEnd();
        host.renderEnd();
    }
    SceneHost host;
};

// Seconds for f over every point, rounds times.
template <typename F>
double timed(const std::vector<Vector>& points, int rounds, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const Vector& p : points) f(p);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A surface whose map channel is a sheared placement of the hit point.
class ChannelSurface : public MappedSurface {
public:
    Transform getUVWTransform(const QuilContext& rc, int channel) override {
        const Vector p = rc.shadePointF;
        return Transform(Matrix(Vector(2.0f, 0.1f, 0.0f), Vector(0.0f, 3.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f)),
                         Vector(2.0f * p.x + float(channel), 3.0f * p.y + 0.1f * p.x, p.z));
    }
};

void BM_ChannelCachedAgainstComputed(benchmark::State& state) {
    Host h;
    Plugin* gen = h.host.createPlugin("xsiUVWGenChannel");
    h.host.setParam(gen, "wrap_mode", ParamItem::fromInt(1));
    h.host.setParam(gen, "wrap_u", ParamItem::fromInt(1));
    h.host.setParam(gen, "u_alternate", ParamItem::fromInt(1));
    h.host.setParam(gen, "coverage", ParamItem::fromVector(Vector(3.0f, 1.0f, 1.0f)));
    h.begin();
    UVWGenInterface* uvw = uvwGenOf(gen);
    ChannelSurface surface;
    PluginBase shadeData;
    shadeData.addInterface(&surface, 0);
    const std::vector<Vector> points = randomVectors();
    QuilContext rc;
    rc.shadeData = &shadeData;
    uint32_t stamp = 1;
    bool valid = false;
    double computed = 0.0, cached = 0.0;
    benchmark::DoNotOptimize(uvw->getUVW(rc, &valid));  // the thread's cache table grows once
    allocations = 0;
    countingAllocations = true;
    for (auto _ : state) {
        computed += timed(points, 4, [&](const Vector& p) {
            rc.shadePointF = p;
            rc.shadeStamp = ++stamp;
            benchmark::DoNotOptimize(uvw->getUVW(rc, &valid));
        });
        cached += timed(points, 4, [&](const Vector& p) {
            rc.shadePointF = p;
            benchmark::DoNotOptimize(uvw->getUVW(rc, &valid));
        });
    }
    countingAllocations = false;
    const double calls = double(state.iterations()) * 4.0 * pointCount;
    state.counters["computed_ns"] = computed / calls * 1e9;
    state.counters["cached_ns"] = cached / calls * 1e9;
    state.counters["cached_over_computed"] = cached / computed;
    state.counters["allocs_per_sample"] = double(allocations.load()) / (2.0 * calls);
}
BENCHMARK(BM_ChannelCachedAgainstComputed);

void BM_EnvironmentTypes(benchmark::State& state) {
    const char* const names[] = {"spherical", "cylindrical", "strip", "cross_sideways", "cross"};
    Host h;
    UVWGenInterface* gens[5];
    for (int type = 0; type < 5; ++type) {
        Plugin* gen = h.host.createPlugin("xsiUVWGenEnvironment");
        h.host.setParam(gen, "mapping_type", ParamItem::fromInt(type));
        gens[type] = uvwGenOf(gen);
    }
    h.begin();
    const std::vector<Vector> directions = randomVectors();
    QuilContext rc;
    bool valid = false;
    double seconds[5] = {};
    allocations = 0;
    countingAllocations = true;
    for (auto _ : state)
        for (int type = 0; type < 5; ++type)
            seconds[type] += timed(directions, 4, [&](const Vector& d) {
                rc.rayDir = d;
                benchmark::DoNotOptimize(gens[type]->getUVW(rc, &valid));
            });
    countingAllocations = false;
    const double calls = double(state.iterations()) * 4.0 * pointCount;
    for (int type = 0; type < 5; ++type) {
        state.counters[std::string(names[type]) + "_ns"] = seconds[type] / calls * 1e9;
        if (type > 0) state.counters[std::string(names[type]) + "_over_spherical"] = seconds[type] / seconds[0];
    }
    state.counters["allocs_per_sample"] = double(allocations.load()) / (5.0 * calls);
}
BENCHMARK(BM_EnvironmentTypes);

void BM_ParticleShapes(benchmark::State& state) {
    const char* const names[] = {"noise", "turbulence", "fractal"};
    Host h;
    TextureInterface* shapes[3];
    Plugin* fixture = uncountedFixture(h.host.createPlugin("UVWGenFixture"));
    for (int i = 0; i < 3; ++i) {
        Plugin* tex = h.host.createPlugin("TexParticleShape");
        h.host.setParam(tex, "uvwgen", ParamItem::fromPlugin(fixture));
        h.host.setParam(tex, "Shape", ParamItem::fromInt(6 + i));
        h.host.setParam(tex, "Falloff", ParamItem::fromInt(4));
        shapes[i] = colorTextureOf(tex);
    }
    h.begin();
    const std::vector<Vector> points = randomVectors();
    QuilContext rc;
    rc.rayFlags = QuilContext::RAY_NO_CACHE;
    double seconds[3] = {};
    for (TextureInterface* shape : shapes) benchmark::DoNotOptimize(shape->getTexColor(rc));
    allocations = 0;
    countingAllocations = true;
    for (auto _ : state)
        for (int i = 0; i < 3; ++i)
            seconds[i] += timed(points, 2, [&](const Vector& p) {
                rc.shadePointF = p;
                benchmark::DoNotOptimize(shapes[i]->getTexColor(rc));
            });
    countingAllocations = false;
    const double calls = double(state.iterations()) * 2.0 * pointCount;
    for (int i = 0; i < 3; ++i) state.counters[std::string(names[i]) + "_ns"] = seconds[i] / calls * 1e9;
    state.counters["turbulence_over_noise"] = seconds[1] / seconds[0];
    state.counters["fractal_over_noise"] = seconds[2] / seconds[0];
    state.counters["allocs_per_sample"] = double(allocations.load()) / (3.0 * calls);
}
BENCHMARK(BM_ParticleShapes);

}  // namespace
