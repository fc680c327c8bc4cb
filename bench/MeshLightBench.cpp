// The mesh light on grids of 10^3 to 10^6 faces: light samples through its pooled samplers as
// the core takes them (face search, point, cached texel) in ns per sample with the heap
// allocations per sample (zero once the pools are warm); the cut-off test per shading point
// beside a brute-force face-distance test written here (ratio); and the 256 x 256 texture
// cache build on one thread and on all (ratio). The light is compiled in from its object
// library so that the benchmark reaches its cut-off and cache build directly; the mesh comes
// from the built GeomStaticMesh library.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "LightBenchSupport.h"
#include "lights/area/mesh/MeshLight.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace QUtils;
using lightbench::maxThreads;
using lightbench::shadingPoint;

class BenchMeshLightDesc : public UserPluginDesc<MeshLight> {
public:
    BenchMeshLightDesc() : UserPluginDesc<MeshLight>(2026121489, "BenchLightMesh", &params, {}) {}
    MeshLightParams params;
};

// A procedural colour from the hit point: a little work per evaluation, as light textures do.
class WaveTexture : public PluginBase, public TextureInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::Texture ? static_cast<TextureInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext& rc) override {
        const float x = float(rc.shadePoint.x), y = float(rc.shadePoint.y);
        return AColor(0.5f + 0.5f * std::sin(x * 7.0f) * std::cos(y * 5.0f), 0.5f, 0.5f + 0.25f * std::sin(x + y), 1.0f);
    }
    void getTexColorBounds(AColor&, AColor&) override {}
};

// A grid of k x k squares (2 k^2 faces) over [-2, 2]^2 at z = 5, facing down.
void gridMesh(int faces, std::vector<Vector>& vertices, std::vector<int>& indices) {
    const int k = std::max(1, int(std::lround(std::sqrt(faces / 2.0))));
    const float step = 4.0f / float(k);
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i) vertices.push_back(Vector(-2.0f + i * step, -2.0f + j * step, 5.0f));
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            const int a = j * (k + 1) + i, b = a + 1, c = a + k + 1, d = c + 1;
            indices.insert(indices.end(), {a, c, d, a, d, b});
        }
}

struct BenchMeshLight {
    BenchMeshLight(int faces, int threads, bool textured) {
        desc.registerPlugin(&host);
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        mesh = host.createPlugin("GeomStaticMesh");
        gridMesh(faces, vertices, indices);
        host.setParam(mesh, "vertices", ParamItem::vectorList(vertices));
        host.setParam(mesh, "faces", ParamItem::intList(indices));
        light = static_cast<MeshLight*>(host.createPlugin("BenchLightMesh"));
        host.setParam(light, "geometry", ParamItem::fromPlugin(mesh));
        host.setParam(light, "cutoffThreshold", ParamItem::fromFloat(0.0f));
        if (textured) {
            host.setParam(light, "tex", ParamItem::fromPlugin(&texture));
            host.setParam(light, "use_tex", ParamItem::fromBool(true));
        }
        host.getRenderer().setThreadCount(threads);
        host.renderBegin();
        host.frameBegin(0.0);
        static_cast<GeomGenInterface*>(light->getInterface(InterfaceIDs::GeomGen))->compileGeometry(&host.getRenderer());
    }
    ~BenchMeshLight() {
        static_cast<GeomGenInterface*>(light->getInterface(InterfaceIDs::GeomGen))->clearGeometry(&host.getRenderer());
        host.frameEnd();
        host.renderEnd();
    }
    LightInterface* lightPart() { return static_cast<LightInterface*>(light->getInterface(LightInterfaceIDs::Light)); }

    BenchMeshLightDesc desc;
    SceneHost host;
    WaveTexture texture;
    Plugin* mesh = nullptr;
    MeshLight* light = nullptr;
    std::vector<Vector> vertices;
    std::vector<int> indices;
};

void faceCounts(benchmark::internal::Benchmark* b) {
    for (int faces : {1000, 10000, 100000, 1000000}) b->Arg(faces);
    b->Unit(benchmark::kNanosecond)->Iterations(1);
}

void BM_MeshLightSample(benchmark::State& state) {
    BenchMeshLight scene(int(state.range(0)), 1, true);
    LightInterface* light = scene.lightPart();
    constexpr int count = 200000;
    LightResult result;
    for (int i = 0; i < 1000; ++i) {
        QuilContext sc = shadingPoint(0, i);
        sc.renderer = &scene.host.getRenderer();
        lightbench::takeSample(light, sc, result, false);
    }
    mallocCounter::allocations = 0;
    double seconds = 0.0, sink = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            QuilContext sc = shadingPoint(0, i);
            sc.renderer = &scene.host.getRenderer();
            if (lightbench::takeSample(light, sc, result)) sink += result.shaded.r;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["ns_per_sample"] = seconds * 1e9 / count;
    state.counters["allocs_per_sample"] = double(mallocCounter::allocations.load()) / count;
}

BENCHMARK(BM_MeshLightSample)->Apply(faceCounts);

// The brute-force reference: every face's vertices and edges against the reach.
bool bruteNear(const std::vector<Vector>& v, const std::vector<int>& f, const Vector& p, double r2) {
    for (size_t i = 0; i < f.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            const Vector a = v[size_t(f[i + size_t(k)])], e = v[size_t(f[i + size_t((k + 1) % 3)])] - a;
            const Vector q = p - a;
            if (double(q.lengthSqr()) < r2) return true;
            const double t = double(dot(q, e)) / double(dot(e, e));
            if (t > 0.0 && t < 1.0 && double((q - e * float(t)).lengthSqr()) < r2) return true;
        }
    return false;
}

void BM_MeshLightCutOff(benchmark::State& state) {
    BenchMeshLight scene(int(state.range(0)), 1, false);
    const MeshLightAtTime& sample = *scene.light->timeSample(0);
    // Points 2.2 below the grid (near) and beside it (most of them far), against a reach of 2.5.
    std::vector<Vector> points;
    for (int i = 0; i < 2000; ++i)
        points.push_back(Vector(float((i * 37) % 200) * 0.1f - 10.0f, float((i * 61) % 200) * 0.1f - 10.0f, 2.8f));
    const double r2 = 2.5 * 2.5;
    double treeSeconds = 0.0, bruteSeconds = 0.0;
    int agree = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::vector<bool> tree;
        for (const Vector& p : points) tree.push_back(sample.anyFaceWithin(p, r2));
        treeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const size_t bruteCount = state.range(0) > 100000 ? 20 : points.size();  // the brute force is slow
        start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < bruteCount; ++i) agree += bruteNear(scene.vertices, scene.indices, points[i], r2) == tree[i];
        bruteSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(bruteCount) *
                       double(points.size());
    }
    state.counters["ns_per_point"] = treeSeconds * 1e9 / double(points.size());
    state.counters["brute_ns_per_point"] = bruteSeconds * 1e9 / double(points.size());
    state.counters["speedup_vs_brute"] = bruteSeconds / treeSeconds;
    state.counters["agreeing"] = agree;
}

BENCHMARK(BM_MeshLightCutOff)->Apply(faceCounts);

// Seconds for one 256 x 256 cache build of the textured light on `threads` render threads.
double cacheBuildSeconds(int threads) {
    BenchMeshLight scene(20000, threads, true);
    const auto start = std::chrono::steady_clock::now();
    scene.light->prepareFrame(&scene.host.getRenderer());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MeshLightCacheBuild(benchmark::State& state) {
    double one = 0.0, all = 0.0;
    for (auto _ : state) {
        one = cacheBuildSeconds(1);
        all = cacheBuildSeconds(maxThreads());
    }
    state.counters["ms_one_thread"] = one * 1e3;
    state.counters["ms_all_threads"] = all * 1e3;
    state.counters["speedup"] = one / all;
}

BENCHMARK(BM_MeshLightCacheBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
