// GeomDisplacedMesh loaded from the built plug-in folder over a grid mesh and a sloped texture:
// hit set-ups per second (3D with the displaced normal, 2D with the height-field normals), each
// as a ratio to the mesh core's shadePoint at the same undisplaced face points, with the heap
// allocations per set-up (0 expected); and the expansion time of a mesh of about 10^5 faces,
// static and moving, 3D and 2D.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "DisplacedBenchScene.h"
#include "geometry/displaced/DisplacedMeshPrimitive.h"
#include "geometry/mesh/BaseShadeData.h"
#include "qutils/MeshShader.h"

extern "C" void* __libc_malloc(size_t size);

namespace {

// Counted only while a thread is inside a hit set-up.
thread_local bool insideSetUp = false;
std::atomic<long> allocations{0};

}  // namespace

// Every malloc of the program and of the plug-ins it loads passes here.
extern "C" void* malloc(size_t size) {
    if (insideSetUp) allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {

using namespace QUtils;
using displacedbench::DisplacedScene;

class NoShader : public MeshShader {
public:
    void shade(QuilContext&) override {}
};

// The mesh core's set-up of the context at the same undisplaced face points, per second.
double shadePointsPerSecond(DisplacedScene& scene, const std::vector<IntersectionData>& hits) {
    DisplacedMeshInstance* inst = scene.instance;
    QuilContext* rc = scene.host.getRenderer().getShadeContext(0);
    NoShader shader;
    const int rounds = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const IntersectionData& hit : hits) {
            BaseMeshShadeData<0> data(0, inst);
            inst->sampleMeshes[0]->shadePoint(*rc, hit.faceIndex, Vector(hit.bary[0], hit.bary[1], hit.bary[2]), 1,
                                              0x20001, 0.0, inst->sampleTransforms[0], inst->sampleNormalMatrices[0],
                                              &shader, data.asQuilShadeData(), 0, nullptr, nullptr);
            rc->releaseContext(rc);
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(rounds) * double(hits.size()) / seconds;
}

void hitSetUps(benchmark::State& state, bool twoD) {
    DisplacedScene scene(64, twoD, 1);
    GeometryGenerator* prim = twoD ? static_cast<GeometryGenerator*>(scene.instance->staticPrimitive2d)
                                   : scene.instance->staticPrimitive;
    const std::vector<RayRecord> rays = scene.tracedRays(1024);
    std::vector<IntersectionData> records(rays.size());
    for (size_t i = 0; i < rays.size(); ++i) prim->setupHit(rays[i], records[i]);  // warm
    allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        insideSetUp = true;
        for (size_t i = 0; i < rays.size(); ++i) prim->setupHit(rays[i], records[i]);
        insideSetUp = false;
        benchmark::DoNotOptimize(records.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double setUps = double(state.iterations()) * double(rays.size());
    const double rate = setUps / seconds;
    state.counters["setups_per_s"] = rate;
    state.counters["vs_shadePoint"] = rate / shadePointsPerSecond(scene, records);
    state.counters["allocs_per_setup"] = double(allocations.load()) / setUps;
    state.counters["rays_hit"] = double(rays.size());
}

void BM_HitSetUp3D(benchmark::State& state) { hitSetUps(state, false); }
void BM_HitSetUp2D(benchmark::State& state) { hitSetUps(state, true); }

// Expansion of the registered primitive of a 2 x 224^2 = 100352-face mesh (and its collapse,
// not timed).
void expansion(benchmark::State& state, bool twoD, int samples) {
    DisplacedScene scene(224, twoD, samples);
    DisplacedMeshInstance* inst = scene.instance;
    DynamicPrimitive<StaticBox>* fixed = twoD ? static_cast<DynamicPrimitive<StaticBox>*>(inst->staticPrimitive2d)
                                              : inst->staticPrimitive;
    DynamicPrimitive<MovingBox>* moving =
        samples > 1 ? (twoD ? static_cast<DynamicPrimitive<MovingBox>*>(inst->movingPrimitives2d[0])
                            : inst->movingPrimitives[0])
                    : nullptr;
    SceneCollector& raycaster = scene.host.getRenderer().collector;
    int bytes = 0;
    for (auto _ : state) {
        bytes = moving ? moving->generateChildren(&raycaster, 0) : fixed->generateChildren(&raycaster, 0);
        state.PauseTiming();
        if (moving)
            moving->freeChildren(&raycaster, 0);
        else
            fixed->freeChildren(&raycaster, 0);
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}

void BM_Expand3D(benchmark::State& state) { expansion(state, false, 1); }
void BM_Expand3DMoving(benchmark::State& state) { expansion(state, false, 2); }
void BM_Expand2D(benchmark::State& state) { expansion(state, true, 1); }
void BM_Expand2DMoving(benchmark::State& state) { expansion(state, true, 2); }

BENCHMARK(BM_HitSetUp3D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitSetUp2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand3D)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Expand3DMoving)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Expand2D)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Expand2DMoving)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
