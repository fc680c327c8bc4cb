// The pattern textures of quil_TexMax, loaded and driven through the stand-in core's host as the
// renderer drives them (UVW from the fixture generator of the texture tests):
// - BM_GradRamp/<keys>/<type>: ns per colour of TexGradRamp with 2, 16 and 64 keys for the
//   linear (4), pong (7) and sweep (10) shapes;
// - BM_TilesSample/<count>: ns per colour and per bump of TexTiles at 4x4 and 200x200 cells with
//   holes, and the hole lookup of that layout as the texture keeps it (sorted hole keys), as an
//   ordered map of every drawn cell and as a dense array, side by side (ratios over the map);
// - BM_TilesFrameBegin: frame begin of 1000x1000 cells with holes (the draws of every cell).
// Counter allocs_per_sample: heap allocations per colour or bump in any library (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <vector>

#include "ProcessMallocCounter.h"
#include "framework/tests/texture/TexFixtureProbe.h"
#include "maxcompat/textures/TileLayout.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

namespace {

using QUtils::AColor;
using QUtils::ParamItem;
using QUtils::Vector;

struct Scene {
    QUtils::SceneHost host;
    Plugin* uvwgen = nullptr;

    Scene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMax.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_TexFixtures.so");
        host.getRenderer().setThreadCount(1);
        uvwgen = uncountedFixture(host.createPlugin("UVWGenFixture"));
    }
    Plugin* mapped(const char* type) {
        Plugin* p = host.createPlugin(type);
        host.setParam(p, "uvwgen", ParamItem::fromPlugin(uvwgen));
        return p;
    }
    void begin() {
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }
};

QUtils::TextureInterface* colorOf(Plugin* p) {
    return static_cast<QUtils::TextureInterface*>(p->getInterface(QUtils::TextureInterfaceIDs::Texture));
}

// A fresh shading point on a fixed walk over the unit square.
QUtils::QuilContext& point(Scene& scene, int i) {
    QUtils::QuilContext& rc = *scene.host.getRenderer().getShadeContext(0);
    rc.shadeStamp = uint32_t(i + 1);
    rc.shadePointF = Vector(float(i % 97) / 97.0f, float(i % 89) / 89.0f, 0.0f);
    rc.dPdx = Vector(0.001f, 0.0f, 0.0f);
    rc.dPdy = Vector(0.0f, 0.001f, 0.0f);
    return rc;
}

template <class F>
double nsPer(int samples, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < samples; ++i) f(i);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / samples;
}

void BM_GradRamp(benchmark::State& state) {
    const int keys = int(state.range(0)), type = int(state.range(1));
    Scene scene;
    Plugin* ramp = scene.mapped("TexGradRamp");
    std::vector<float> positions;
    std::vector<ParamItem> colors;
    for (int k = 0; k < keys; ++k) {
        const float t = float(k) / float(keys - 1);
        positions.push_back(t);
        colors.push_back(ParamItem::fromAColor(AColor(t, 1.0f - t, 0.5f, 1.0f)));
    }
    scene.host.setParam(ramp, "positions", ParamItem::floatList(positions));
    scene.host.setParam(ramp, "colors", ParamItem::list(colors));
    scene.host.setParam(ramp, "gradient_type", ParamItem::fromInt(type));
    scene.begin();
    QUtils::TextureInterface* tex = colorOf(ramp);
    float sink = tex->getTexColor(point(scene, 0)).color.r;  // first use sizes the per-thread caches
    constexpr int batch = 4096;
    double ns = 0;
    long long batches = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load();
        ns += nsPer(batch, [&](int i) { sink += tex->getTexColor(point(scene, i)).color.r; });
        allocations += gAllocations.load() - before;
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_colour"] = ns / double(batches);
    state.counters["allocs_per_sample"] = double(allocations) / double(batches * batch);
}
BENCHMARK(BM_GradRamp)->ArgsProduct({{2, 16, 64}, {4, 7, 10}})->Unit(benchmark::kMillisecond);

void BM_TilesSample(benchmark::State& state) {
    const float count = float(state.range(0));
    Scene scene;
    Plugin* tiles = scene.mapped("TexTiles");
    scene.host.setParam(tiles, "horizontal_count", ParamItem::fromFloat(count));
    scene.host.setParam(tiles, "vertical_count", ParamItem::fromFloat(count));
    scene.host.setParam(tiles, "horizontal_gap", ParamItem::fromFloat(0.5f));
    scene.host.setParam(tiles, "holes", ParamItem::fromInt(30));
    scene.host.setParam(tiles, "edge_roughness", ParamItem::fromFloat(2.0f));
    scene.host.setParam(tiles, "color_variance", ParamItem::fromFloat(0.2f));
    scene.begin();
    QUtils::TextureInterface* tex = colorOf(tiles);
    float sink = tex->getTexColor(point(scene, 0)).color.r + tex->getTexBumpVector(point(scene, 1)).x;

    // The same layout's holes in the two other table layouts, looked up by the same keys.
    TileSettings settings;
    settings.hCount = settings.vCount = count;
    settings.holes = 30;
    TileLayout layout;
    layout.build(settings);
    const int K = layout.keyStride(), R = layout.rowCount();
    std::map<int32_t, int32_t> ordered;
    std::vector<char> dense(size_t(R + 1) * size_t(K + 1) + 1, 0);
    for (int j = 0; j <= R; ++j)
        for (int i = 0; i <= K; ++i) ordered.emplace(K * j + i, 0);
    for (int32_t key : layout.holeKeys()) {
        ordered[key] = 1;
        dense[size_t(key)] = 1;
    }
    std::vector<int32_t> probes;
    for (int i = 0; i < 4096; ++i) probes.push_back(int32_t((i * 7919) % int(dense.size() + 16)) - 8);
    auto inDense = [&](int32_t key) { return key >= 0 && size_t(key) < dense.size() && dense[size_t(key)]; };
    auto inMap = [&](int32_t key) {
        auto it = ordered.find(key);
        return it != ordered.end() && it->second;
    };

    constexpr int batch = 4096;
    double nsColour = 0, nsBump = 0, nsSorted = 0, nsMap = 0, nsDense = 0;
    long long batches = 0, allocations = 0, found = 0;
    for (auto _ : state) {
        const long long before = gAllocations.load();
        nsColour += nsPer(batch, [&](int i) { sink += tex->getTexColor(point(scene, i)).color.r; });
        nsBump += nsPer(batch, [&](int i) { sink += tex->getTexBumpVector(point(scene, i)).x; });
        allocations += gAllocations.load() - before;
        nsSorted += nsPer(batch, [&](int i) { found += layout.isHole(probes[size_t(i)]); });
        nsMap += nsPer(batch, [&](int i) { found += inMap(probes[size_t(i)]); });
        nsDense += nsPer(batch, [&](int i) { found += inDense(probes[size_t(i)]); });
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    benchmark::DoNotOptimize(found);
    state.counters["ns_colour"] = nsColour / double(batches);
    state.counters["ns_bump"] = nsBump / double(batches);
    state.counters["ns_hole_sorted"] = nsSorted / double(batches);
    state.counters["ns_hole_map"] = nsMap / double(batches);
    state.counters["ns_hole_dense"] = nsDense / double(batches);
    state.counters["ratio_sorted_over_map"] = nsSorted / nsMap;
    state.counters["ratio_dense_over_map"] = nsDense / nsMap;
    state.counters["allocs_per_sample"] = double(allocations) / double(batches * 2 * batch);
}
BENCHMARK(BM_TilesSample)->Arg(4)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_TilesFrameBegin(benchmark::State& state) {
    TileSettings settings;
    settings.hCount = settings.vCount = 1000.0f;
    settings.holes = 30;
    settings.randomShift = 0.1f;
    TileLayout layout;
    for (auto _ : state) {
        layout.build(settings);
        benchmark::DoNotOptimize(layout.holeKeys().data());
    }
    state.counters["cells"] = double(layout.keyStride() + 1) * double(layout.rowCount() + 1);
    state.counters["holes"] = double(layout.holeKeys().size());
}
BENCHMARK(BM_TilesFrameBegin)->Unit(benchmark::kMillisecond);

}  // namespace
