// Smoothed meshes.
//
// expansion/L: one quadrilateral face of a jittered grid expanded and collapsed at level L
// (2 to 5), without displacement and with a constant displacement, timed side by side in each
// iteration: triangles per second of each (plain_tris_per_s, displaced_tris_per_s) and their
// ratio (displaced_vs_plain). The raycaster here records nothing, so the figures are the face's
// own work. Times are the thread's CPU time.
//
// hit_setup: hits on an expanded smoothed grid (through the plug-in and the stand-in raycaster)
// set up again and again (mesh face, weights, smooth shading normal), beside the mesh core's
// shadePoint with an empty shader at the same mesh faces and weights: set-ups per second, the
// ratio to shadePoint (vs_shade_point) and heap allocations per set-up (allocs_per_hit, must be
// 0), counted over the whole process.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include "ProcessMallocCounter.h"
#include "geometry/mesh/MeshInfo.h"
#include "geometry/smoothed/SmoothedFace.h"
#include "geometry/smoothed/plugin/SmoothedMeshInstance.h"
#include "qutils/MeshShader.h"
#include "qutils/QuilContext.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

// CPU time of the calling thread in seconds: ratios stay meaningful on a loaded machine.
double threadSeconds() {
    // Only differences between two calls on the same thread mean anything, as the clock counts
    // that thread's own CPU time.
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Takes children in and out without keeping them.
class NullRaycaster : public OnDemandRaycaster {
public:
    void addPrimitive(int, DynamicPrimitive<StaticBox>* child, GenericPrimitive* parent, int id) override {
        child->owner = parent;
        child->primitiveId = uint32_t(id);
    }
    void addPrimitive(int, DynamicPrimitive<MovingBox>* child, GenericPrimitive* parent, int id) override {
        child->owner = parent;
        child->primitiveId = uint32_t(id);
    }
    void releasePrimitive(int, GenericPrimitive*) override {}
};

// Ignores its inputs and returns a fixed offset through out, so the function itself costs next to
// nothing and the extra time of the displaced face comes from the face's handling of displacement.
class ConstantDisplacement : public StaticSmoothedDisplacementFunc {
public:
    Vector& getDisplacement(Vector& out, int, int, const float*, int, SurfacePointProvider*) override {
        return out = Vector(0, 0, 0.1f);
    }
};

// A 6 x 6 grid of quadrilaterals (two triangles each, diagonal hidden), jittered.
class GridMesh : public MeshInfoProvider {
public:
    // Makes 7 x 7 = 49 vertices and 72 triangles from a fixed seed. Neighbours are one unit apart
    // and each offset is at most 0.2, so along a row x still grows by at least 0.6 and the
    // quadrilaterals do not fold over.
    GridMesh() {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> offset(-0.2f, 0.2f);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) vertices.push_back(Vector(i + offset(random), j + offset(random), offset(random)));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Vertices are stored row by row, n + 1 to a row. Cell (3, 3) has a = 24, b = 25,
                // c = 32 and d = 31, giving triangles (24, 25, 32) and (24, 32, 31).
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
                faces.insert(faces.end(), {a, b, c, a, c, d});
            }
    }
    int numVertices() override { return int(vertices.size()); }
    Vector getVertex(int i) override { return vertices[size_t(i)]; }
    int numFaces() override { return int(faces.size() / 3); }
    int getFaceVertex(int f, int k) override { return faces[size_t(3 * f + k)]; }
    // Edge k runs from corner k to the next one. The diagonal a-c is therefore edge 2 of the even
    // triangle (a, b, c) and edge 0 of the odd one (a, c, d); those two are hidden and the outer
    // edges visible.
    int isEdgeVisible(int f, int k) override { return f % 2 == 0 ? k != 2 : k != 0; }

    static constexpr int n = 6;
    std::vector<Vector> vertices;
    std::vector<int> faces;
};

// Control mesh and smoothing bits shared by both faces under test. The grid is declared before the
// mesh built from it, so it is destroyed after it.
struct ExpansionSetup {
    GridMesh grid;
    ControlMesh mesh;
    VertexSmoothBits bits;
    int quadEdge = -1;
    ExpansionSetup() {
        ControlMeshSource source;
        // Both transforms are the identity, so the mesh does not move and keeps the grid's
        // coordinates.
        source.transform = source.nextTransform = TraceTransform(1);
        source.mesh = &grid;
        mesh.build(source, nullptr, &bits);
        // An inner quadrilateral: its diagonal belongs to cell (3, 3).
        const int f = 2 * (3 * GridMesh::n + 3);
        // f is 42, the triangle (24, 25, 32), and its edge 2 is the hidden diagonal 32-24. A
        // quadrilateral is named by the edge its two triangles share, so this index is later
        // passed as faceIndex together with isQuad.
        quadEdge = mesh.faces[f].e[2];
    }
};

void expansion(benchmark::State& state) {
    // Built on the first call and reused at every level, which keeps the mesh build out of the
    // timings.
    static ExpansionSetup setup;
    const int level = int(state.range(0));
    // The same division on all four sides: level 3 gives 8 segments each. The array and the
    // displacement object are locals that outlive the loops below, so pointers to them stay valid.
    const int counts[4] = {1 << level, 1 << level, 1 << level, 1 << level};
    ConstantDisplacement constant;
    NullRaycaster raycaster;
    StaticSmoothedFace plain, displaced;
    for (StaticSmoothedFace* face : {&plain, &displaced}) {
        SmoothedFaceSetup s;
        s.isQuad = 1;
        s.edgeCounts = counts;
        s.controlMesh = &setup.mesh;
        s.smoothBits = &setup.bits;
        s.faceIndex = setup.quadEdge;
        // The one setting in which the two faces differ; a null pointer means no displacement.
        s.displacement = face == &displaced ? &constant : nullptr;
        face->init(s);
    }
    double plainSeconds = 0.0, displacedSeconds = 0.0;
    long long triangles = 0;
    for (auto _ : state) {
        // The faces take turns within each iteration, so a change in machine speed during the run
        // affects both about equally.
        for (StaticSmoothedFace* face : {&plain, &displaced}) {
            const double start = threadSeconds();
            face->generateChildren(&raycaster, 0);
            // Collapsing returns the face to its starting state, so the next iteration expands it
            // anew. Its cost is part of the measured time.
            face->freeChildren(&raycaster, 0);
            const double s = threadSeconds() - start;
            (face == &plain ? plainSeconds : displacedSeconds) += s;
        }
        // Two triangles for each of the 2^level x 2^level cells: level 3 gives 2 * 64 = 128, level
        // 5 gives 2048. This is the count of one face; each face's time is divided into it
        // separately.
        triangles += 2LL << (2 * level);
    }
    state.counters["plain_tris_per_s"] = double(triangles) / plainSeconds;
    state.counters["displaced_tris_per_s"] = double(triangles) / displacedSeconds;
    // The triangle count cancels out of the ratio of speeds: 2 ms plain against 4 ms displaced
    // gives 0.5, so values below 1 mean displacement is slower.
    state.counters["displaced_vs_plain"] = plainSeconds / displacedSeconds;
}
BENCHMARK(expansion)->DenseRange(2, 5)->Unit(benchmark::kMicrosecond);

// Does nothing when called, so the time of shadePoint is that of its own preparation.
class EmptyShader : public MeshShader {
public:
    void shade(QuilContext&) override {}
};

// Builds a smoothed grid through the plug-ins and keeps rays that hit it. Control goes from
// parameters to renderBegin and frameBegin, then to the instance, its compiled geometry and the
// tracing; each step uses the result of the one before.
struct HitScene {
    SceneHost host;
    StaticGeomSourceInterface* source = nullptr;
    QuilStaticGeometry* instance = nullptr;
    StaticSmoothedMeshPrimitive* primitive = nullptr;
    std::vector<RayRecord> rays;

    HitScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticMesh.so");
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_GeomStaticSmoothedMesh.so");
        Plugin* mesh = host.createPlugin("GeomStaticMesh");
        Plugin* smoothed = host.createPlugin("GeomStaticSmoothedMesh");
        // Leaves primitive null and rays empty, which hit_setup takes as the sign to skip.
        if (!mesh || !smoothed) return;
        GridMesh grid;
        // Packs three edge bits per face and ten faces per integer, rounding up: 72 faces need 8
        // integers. Edge 1 of face 13 is bit 3 * 3 + 1 = 10 of integer 1.
        std::vector<int> visibility(size_t((grid.numFaces() + 9) / 10), 0);
        for (int f = 0; f < grid.numFaces(); ++f)
            for (int k = 0; k < 3; ++k)
                if (grid.isEdgeVisible(f, k)) visibility[size_t(f / 10)] |= 1 << (3 * (f % 10) + k);
        host.setParam(mesh, "vertices", ParamItem::vectorList(grid.vertices));
        host.setParam(mesh, "faces", ParamItem::intList(grid.faces));
        host.setParam(mesh, "edge_visibility", ParamItem::intList(visibility));
        host.setParam(smoothed, "mesh", ParamItem::fromPlugin(mesh));
        host.setParam(smoothed, "use_globals", ParamItem::fromBool(false));
        host.setParam(smoothed, "view_dep", ParamItem::fromInt(0));
        host.setParam(smoothed, "edge_length", ParamItem::fromFloat(0.1f));
        host.renderBegin();
        host.frameBegin(0.0);
        source = static_cast<StaticGeomSourceInterface*>(smoothed->getInterface(InterfaceIDs::StaticGeomSource));
        instance = source->newInstance(nullptr, nullptr, 0, nullptr, nullptr, TraceTransform(1), 0, nullptr, 1);
        const TraceTransform identity(1);
        const double time = 0.0;
        // Compiled for a single time sample, which is why hit_setup reads index 0 of the sample
        // arrays.
        instance->compileGeometry(&host.getRenderer(), &identity, &time, 1);
        // The cast has no run-time check and relies on the instance coming from the smoothed mesh
        // plug-in created above.
        primitive = static_cast<SmoothedMeshInstance*>(instance)->primitives.staticPrimitive;
        std::mt19937 random(9);
        // The grid covers about 0 to 6 with its border shifted by at most 0.2, so origins between
        // 1 and 5 keep the rays well inside it.
        std::uniform_real_distribution<double> at(1.0, 5.0);
        for (int i = 0; i < 512; ++i) {
            RayRecord ray;
            ray.origin = TracePoint(at(random), at(random), 5.0);
            ray.dir = Vector(0, 0, -1);
            // Rays that miss are dropped. Those kept carry the hit that tracing recorded in them,
            // which setupHit reads later, so up to 512 hits remain.
            if (host.getRenderer().collector.traceDynamic(ray)) rays.push_back(ray);
        }
    }
    ~HitScene() {
        if (instance) {
            // Geometry is cleared while the instance still exists and the frame is still open; the
            // instance is deleted next, and the frame and render end last.
            instance->clearGeometry(&host.getRenderer());
            source->deleteInstance(instance);
        }
        host.frameEnd();
        host.renderEnd();
    }
};

HitScene& hitScene() {
    // The library may call the benchmark function several times to settle the iteration count; the
    // static scene is built once for all those calls.
    static HitScene scene;
    return scene;
}

void hit_setup(benchmark::State& state) {
    HitScene& scene = hitScene();
    if (!scene.primitive || scene.rays.empty()) {
        state.SkipWithError("no hits");
        return;
    }
    SmoothedMeshInstance* inst = static_cast<SmoothedMeshInstance*>(scene.instance);
    MeshInfo* mesh = inst->sampleMeshes[0];
    std::vector<HitInfo> infos(scene.rays.size());
    // Fills in the face and weights of each hit beforehand, so that shadePoint below is run at
    // exactly the same points.
    for (size_t i = 0; i < scene.rays.size(); ++i) scene.primitive->setupHit(scene.rays[i], infos[i]);
    QuilContext rc;
    EmptyShader shader;
    // The mesh core's shading of the same points.
    const double baseStart = threadSeconds();
    long long baseCalls = 0;
    // The comparison is measured once per call, ahead of the benchmark loop: 200 rounds over up to
    // 512 hits, or 102400 calls at most.
    for (int round = 0; round < 200; ++round)
        for (const HitInfo& h : infos) {
            mesh->shadePoint(rc, h.faceIndex, Vector(h.bary[0], h.bary[1], h.bary[2]), 1, 0, 0.0,
                             inst->sampleTransforms[0], inst->sampleNormalMatrices[0], &shader, nullptr, 0, nullptr,
                             nullptr);
            ++baseCalls;
        }
    const double baseSeconds = threadSeconds() - baseStart;

    long long setups = 0, allocations = 0;
    double seconds = 0.0;
    HitInfo info;
    for (auto _ : state) {
        // The allocation counter is read outside the timed stretch, before the start and after the
        // end.
        const long long before = gAllocations.load();
        const double start = threadSeconds();
        for (const RayRecord& ray : scene.rays) {
            scene.primitive->setupHit(ray, info);
            benchmark::DoNotOptimize(info.normal);
        }
        seconds += threadSeconds() - start;
        allocations += gAllocations.load() - before;
        setups += static_cast<long long>(scene.rays.size());
    }
    state.SetItemsProcessed(setups);
    state.counters["allocs_per_hit"] = double(allocations) / double(setups);
    // Set-ups per second divided by shadePoint calls per second: 2 million against 4 million gives
    // 0.5, and 1 means equal cost.
    state.counters["vs_shade_point"] = (double(setups) / seconds) / (double(baseCalls) / baseSeconds);
}
BENCHMARK(hit_setup)->Unit(benchmark::kMicrosecond);

}  // namespace
