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

#include "geometry/displaced/DisplacedMeshPrimitive.h"
#include "geometry/displaced/plugin/DisplacedMeshInstance.h"
#include "geometry/mesh/BaseShadeData.h"
#include "qutils/MeshShader.h"
#include "qutils/SceneHost.h"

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

// A GeomDisplacedMesh over an n x n grid of quads on the unit square (2 n^2 faces, map channel 1
// equal to the positions), displaced by the grey ramp 0.5 x + 0.25 with amount 0.1.
class DisplacedScene {
public:
    DisplacedScene(int n, bool twoD, int samples) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticDisplacedMesh.so");
        host.loadLibrary(QUIL_TEST_PLUGIN_DIR "/quil_DisplacementFixtures.so");
        host.getRenderer().setThreadCount(1);
        host.getRenderer().frame.cameraPos = TracePoint(0.5, 0.5, 10.0);
        Plugin* mesh = host.createPlugin("GeomStaticMesh");
        std::vector<Vector> vertices;
        std::vector<int> faces;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) vertices.push_back(Vector(float(i) / n, float(j) / n, 0));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
                faces.insert(faces.end(), {a, b, c, a, c, d});
            }
        host.setParam(mesh, "vertices", ParamItem::vectorList(vertices));
        host.setParam(mesh, "faces", ParamItem::intList(faces));
        host.setParam(mesh, "map_channels", ParamItem::list({ParamItem::list({ParamItem::fromInt(1),
                                                                                ParamItem::vectorList(vertices),
                                                                                ParamItem::intList(faces)})}));
        Plugin* ramp = host.createPlugin("TexDispLinear");
        host.setParam(ramp, "gradient", ParamItem::fromVector(Vector(0.5f, 0, 0)));
        host.setParam(ramp, "offset", ParamItem::fromFloat(0.25f));
        displaced = host.createPlugin("GeomDisplacedMesh");
        host.setParam(displaced, "mesh", ParamItem::fromPlugin(mesh));
        host.setParam(displaced, "displacement_tex_color", ParamItem::fromPlugin(ramp));
        host.setParam(displaced, "displacement_amount", ParamItem::fromFloat(0.1f));
        host.setParam(displaced, "use_globals", ParamItem::fromBool(false));
        host.setParam(displaced, "view_dep", ParamItem::fromInt(0));
        host.setParam(displaced, "edge_length", ParamItem::fromFloat(2.0f / float(n)));
        host.setParam(displaced, "use_bounds", ParamItem::fromBool(true));
        host.setParam(displaced, "displace_2d", ParamItem::fromBool(twoD));
        host.setParam(displaced, "map_channel", ParamItem::fromInt(1));
        host.setParam(displaced, "resolution", ParamItem::fromInt(256));
        host.renderBegin();
        host.frameBegin(0.0);
        source = static_cast<StaticGeomSourceInterface*>(displaced->getInterface(InterfaceIDs::StaticGeomSource));
        geometry = source->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1);
        std::vector<TraceTransform> tms;
        std::vector<double> times;
        for (int s = 0; s < samples; ++s) {
            tms.push_back(TraceTransform(Matrix(1.0f), TracePoint(0, 0, 0.1 * s)));
            times.push_back(samples > 1 ? double(s) / (samples - 1) : 0.0);
        }
        geometry->compileGeometry(&host.getRenderer(), tms.data(), times.data(), samples);
        instance = static_cast<DisplacedMeshInstance*>(geometry);
    }
    ~DisplacedScene() {
        geometry->clearGeometry(&host.getRenderer());
        source->deleteInstance(geometry);
        host.frameEnd();
        host.renderEnd();
    }

    // Rays straight down onto a jittered lattice of points, traced to their hits.
    std::vector<RayRecord> tracedRays(int count) {
        std::vector<RayRecord> rays;
        for (int k = 0; k < count; ++k) {
            RayRecord ray;
            ray.origin = TracePoint(0.05 + 0.9 * ((k * 37) % count) / count, 0.05 + 0.9 * double(k) / count, 3.0);
            ray.dir = Vector(0, 0, -1);
            if (host.getRenderer().collector.traceDynamic(ray)) rays.push_back(ray);
        }
        return rays;
    }

    SceneHost host;
    Plugin* displaced = nullptr;
    StaticGeomSourceInterface* source = nullptr;
    QuilStaticGeometry* geometry = nullptr;
    DisplacedMeshInstance* instance = nullptr;
};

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
