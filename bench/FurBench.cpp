// Fur: hairs generated per second (K = 8 and 32), the split-bounds cost of one fur face with 10,
// 100 and 1000 hairs (every hair regenerated per call), and hit set-ups per second with the heap
// allocations per set-up (must be 0). The fur grows on a GeomStaticMesh quad.
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "geometry/hair/plugin/GeomHair.h"
#include "geometry/hair/plugin/GeomHairInstance.h"
#include "geometry/hair/plugin/HairyMeshPrimitive.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

GeomHairPluginDesc& furDesc() {
    static GeomHairPluginDesc desc;
    return desc;
}

// The unit square with fur of K knots and the given hairs per face, compiled for one sample.
struct FurBenchScene {
    SceneHost host;
    GeomHairInstance* instance = nullptr;
    HairyMeshPrimitive<0>* fur = nullptr;
    StaticFurFace face;

    FurBenchScene(int knots, int perFace) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        furDesc().registerPlugin(&host);
        Plugin* mesh = host.createPlugin("GeomStaticMesh");
        const std::vector<Vector> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        host.setParam(mesh, "vertices", ParamItem::vectorList(corners));
        host.setParam(mesh, "faces", ParamItem::intList({0, 1, 2, 0, 2, 3}));
        Plugin* hair = host.createPlugin("GeomHair");
        host.setParam(hair, "mesh", ParamItem::fromPlugin(mesh));
        host.setParam(hair, "hair_knots", ParamItem::fromInt(knots));
        host.setParam(hair, "perFace", ParamItem::fromInt(perFace));
        host.setParam(hair, "length_base", ParamItem::fromFloat(1.0f));
        host.renderBegin();
        host.frameBegin(0.0);
        auto* source = static_cast<StaticGeomSourceInterface*>(hair->getInterface(InterfaceIDs::StaticGeomSource));
        instance = static_cast<GeomHairInstance*>(
            source->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1));
        const TraceTransform identity(1);
        const double time = 0.0;
        instance->compileGeometry(&host.getRenderer(), &identity, &time, 1);
        fur = instance->primitives.staticPrimitive;
        fur->setUpFace(0, 0, face);
    }
    ~FurBenchScene() {
        instance->clearGeometry(&host.getRenderer());
        delete instance;
        host.frameEnd();
        host.renderEnd();
    }
};

void BM_HairsGenerated(benchmark::State& state) {
    const int K = int(state.range(0));
    FurBenchScene scene(K, 1000);
    std::vector<Vector> P(static_cast<size_t>(K)), S(static_cast<size_t>(K)), U(static_cast<size_t>(K));
    long long hairs = 0;
    int h = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.fur->generateHair(int(scene.face.primitiveId), h, scene.face.corners,
                                                         scene.face.cornerNormals, P.data(), S.data(), U.data()));
        h = (h + 1) % 1000;
        ++hairs;
    }
    state.counters["hairs_per_s"] = benchmark::Counter(double(hairs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HairsGenerated)->Arg(8)->Arg(32);

void BM_FurFaceSplit(benchmark::State& state) {
    FurBenchScene scene(8, int(state.range(0)));
    StaticBox lower, upper;
    for (auto _ : state) {
        scene.face.splitBBox(0, 0.5f, lower, upper);
        benchmark::DoNotOptimize(lower);
    }
    state.counters["hairs"] = double(state.range(0));
}
BENCHMARK(BM_FurFaceSplit)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FurHitSetUp(benchmark::State& state) {
    FurBenchScene scene(8, 10);
    // A ray down the middle of the square through the fur: find a hit to set up repeatedly.
    RayRecord ray;
    IntersectionData record;
    bool found = false;
    for (int i = 0; i < 400 && !found; ++i) {
        ray = RayRecord();
        ray.origin = TracePoint(-1.0, double(i) / 400.0, 0.5);
        ray.dir = Vector(1, 0, 0);
        found = scene.host.getRenderer().collector.intersect(ray, record) != 0;
    }
    if (!found) {
        state.SkipWithError("no hair hit");
        return;
    }
    long long setUps = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = tAllocations;
        scene.fur->setupHit(ray, record);
        allocations += tAllocations - before;
        ++setUps;
    }
    benchmark::DoNotOptimize(record);
    state.counters["setups_per_s"] = benchmark::Counter(double(setUps), benchmark::Counter::kIsRate);
    state.counters["allocations_per_setup"] = double(allocations) / double(setUps);
}
BENCHMARK(BM_FurHitSetUp);

}  // namespace
