// Mesh face-tree build and single-ray closest-hit queries over generated meshes (a tessellated
// sphere and a triangle soup) with incoherent rays, on one thread and on all threads. When
// the Embree 3 kernels are installed, the same meshes and rays run through them side by side
// as a reference figure.
//
// Counters: rays/s (items_per_second), heap allocations per ray (allocs_per_ray, must be 0),
// build time (the benchmark's own time). Default meshes have about 100,000 faces; set
// QUIL_BENCH_LARGE=1 to add meshes of about 1,000,000 faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MeshParamFixture.h"
#include "bench/AllocationCounter.h"
#include "framework/plugin/Allocation.h"
#include "qutils/RayRecord.h"
#include "qutils/ThreadManager.h"

#ifdef QUIL_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

using QUtils::Vector;

struct Geometry {
    std::vector<Vector> vertices;
    std::vector<int> faces;
};

// Latitude-longitude sphere of radius 1: 2 * rings * segments faces.
Geometry sphere(int rings, int segments) {
    Geometry g;
    const double pi = 3.14159265358979;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double theta = pi * i / rings, phi = 2.0 * pi * j / segments;
            g.vertices.push_back(Vector(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                        float(std::cos(theta))));
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = i * segments + j, b = i * segments + (j + 1) % segments;
            g.faces.insert(g.faces.end(), {a, a + segments, b, b, a + segments, b + segments});
        }
    return g;
}

// Triangles of edge about 2.5 / cbrt(count) scattered through [-1, 1]^3.
Geometry soup(int count) {
    Geometry g;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> where(-1.0f, 1.0f), offset(-1.0f, 1.0f);
    const float size = 2.5f / std::cbrt(float(count));
    for (int i = 0; i < count; ++i) {
        const Vector c(where(rng), where(rng), where(rng));
        for (int k = 0; k < 3; ++k) g.vertices.push_back(c + Vector(offset(rng), offset(rng), offset(rng)) * size);
        g.faces.insert(g.faces.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    return g;
}

// Incoherent rays: from random points on a sphere of radius 3 toward random points of the
// box [-1, 1]^3.
struct Ray {
    double origin[3];
    float dir[3];
};

const std::vector<Ray>& rays() {
    static const std::vector<Ray> all = [] {
        std::vector<Ray> out(1 << 18);
        std::mt19937 rng(5);
        std::normal_distribution<double> gauss;
        std::uniform_real_distribution<double> inside(-1.0, 1.0);
        for (Ray& r : out) {
            double o[3] = {gauss(rng), gauss(rng), gauss(rng)};
            const double scale = 3.0 / std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
            for (int k = 0; k < 3; ++k) {
                r.origin[k] = o[k] * scale;
                r.dir[k] = float(inside(rng) - r.origin[k]);
            }
        }
        return out;
    }();
    return all;
}

struct NamedGeometry {
    std::string name;
    Geometry geometry;
};

const std::vector<NamedGeometry>& geometries() {
    static const std::vector<NamedGeometry> all = [] {
        std::vector<NamedGeometry> out;
        out.push_back({"sphere_100k", sphere(250, 200)});
        out.push_back({"soup_100k", soup(100000)});
        const char* large = std::getenv("QUIL_BENCH_LARGE");
        if (large && *large == '1') {
            out.push_back({"sphere_1M", sphere(800, 625)});
            out.push_back({"soup_1M", soup(1000000)});
        }
        return out;
    }();
    return all;
}

QUtils::ThreadManager& threadManager() {
    static QUtils::ThreadManager manager(QUtils::ThreadManager::getProcessorCount());
    return manager;
}

// One set-up mesh per geometry, its face tree built once, shared by the query benchmarks.
struct PreparedMesh {
    meshtest::MeshSource source;
    std::unique_ptr<MeshInfoTime> mesh;
};

std::unique_ptr<MeshInfoTime> makeMesh(meshtest::MeshSource& source, const Geometry& g) {
    source.vertices = meshtest::param(meshtest::Value::vectorList(g.vertices));
    source.faces = meshtest::param(meshtest::Value::intList(g.faces));
    return source.make();
}

MeshInfo& preparedMesh(size_t index) {
    static std::map<size_t, std::unique_ptr<PreparedMesh>> meshes;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<PreparedMesh>& slot = meshes[index];
    if (!slot) {
        slot.reset(new PreparedMesh);
        slot->mesh = makeMesh(slot->source, geometries()[index].geometry);
        slot->mesh->buildFaceTree(&threadManager());
    }
    return *slot->mesh;
}

void buildTree(benchmark::State& state, size_t index, bool allThreads) {
    meshtest::MeshSource source;
    auto mesh = makeMesh(source, geometries()[index].geometry);
    for (auto _ : state) {
        mesh->buildFaceTree(allThreads ? &threadManager() : nullptr);
        state.PauseTiming();
        mesh->releaseFaceTree();
        state.ResumeTiming();
    }
    state.counters["faces"] = double(mesh->getNumFaces());
}

void intersect(benchmark::State& state, size_t index) {
    MeshInfo& mesh = preparedMesh(index);
    const std::vector<Ray>& all = rays();
    // Each thread walks its own stretch of the rays.
    size_t next = (all.size() / size_t(state.threads())) * size_t(state.thread_index());
    long long hits = 0, traced = 0;
    const long long allocationsBefore = tAllocations;
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            const Ray& r = all[next++ & (all.size() - 1)];
            QUtils::RayRecord record;
            record.origin = QUtils::TracePoint(r.origin[0], r.origin[1], r.origin[2]);
            record.dir = Vector(r.dir[0], r.dir[1], r.dir[2]);
            hits += mesh.intersectRay(record, 0);
        }
        traced += 256;
    }
    const long long allocations = tAllocations - allocationsBefore;
    state.SetItemsProcessed(traced);
    state.counters["hit_ratio"] = benchmark::Counter(double(hits) / double(traced), benchmark::Counter::kAvgThreads);
    state.counters["allocs_per_ray"] =
        benchmark::Counter(double(allocations) / double(traced), benchmark::Counter::kAvgThreads);
}

#ifdef QUIL_BENCH_EMBREE
// The reference kernels: a scene of one triangle geometry over the same vertices and faces.
struct EmbreeScene {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;

    EmbreeScene(const Geometry& g, bool allThreads) {
        device = rtcNewDevice(allThreads ? "" : "threads=1");
        scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        float* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), g.vertices.size()));
        for (size_t i = 0; i < g.vertices.size(); ++i)
            for (int k = 0; k < 3; ++k) v[3 * i + k] = g.vertices[i][k];
        unsigned* f = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), g.faces.size() / 3));
        for (size_t i = 0; i < g.faces.size(); ++i) f[i] = unsigned(g.faces[i]);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
    }
    void commit() { rtcCommitScene(scene); }
    ~EmbreeScene() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
};

void embreeBuild(benchmark::State& state, size_t index, bool allThreads) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<EmbreeScene> scene(new EmbreeScene(geometries()[index].geometry, allThreads));
        state.ResumeTiming();
        scene->commit();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

EmbreeScene& preparedEmbree(size_t index) {
    static std::map<size_t, std::unique_ptr<EmbreeScene>> scenes;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<EmbreeScene>& slot = scenes[index];
    if (!slot) {
        slot.reset(new EmbreeScene(geometries()[index].geometry, true));
        slot->commit();
    }
    return *slot;
}

void embreeIntersect(benchmark::State& state, size_t index) {
    EmbreeScene& scene = preparedEmbree(index);
    const std::vector<Ray>& all = rays();
    size_t next = (all.size() / size_t(state.threads())) * size_t(state.thread_index());
    long long hits = 0, traced = 0;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) {
            const Ray& r = all[next++ & (all.size() - 1)];
            RTCRayHit rh;
            rh.ray.org_x = float(r.origin[0]);
            rh.ray.org_y = float(r.origin[1]);
            rh.ray.org_z = float(r.origin[2]);
            rh.ray.dir_x = r.dir[0];
            rh.ray.dir_y = r.dir[1];
            rh.ray.dir_z = r.dir[2];
            rh.ray.tnear = 0.0f;
            rh.ray.tfar = 1e30f;
            rh.ray.mask = 0xFFFFFFFFu;
            rh.ray.time = 0.0f;
            rh.ray.flags = 0;
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene.scene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
        traced += 256;
    }
    state.SetItemsProcessed(traced);
    state.counters["hit_ratio"] = benchmark::Counter(double(hits) / double(traced), benchmark::Counter::kAvgThreads);
}
#endif

int registerAll() {
    const int allThreads = int(std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 1);
    for (size_t i = 0; i < geometries().size(); ++i) {
        const std::string& name = geometries()[i].name;
        benchmark::RegisterBenchmark(("build/" + name + "/1_thread").c_str(), buildTree, i, false)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
        benchmark::RegisterBenchmark(("build/" + name + "/all_threads").c_str(), buildTree, i, true)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
        benchmark::RegisterBenchmark(("intersect/" + name).c_str(), intersect, i)
            ->Threads(1)->Threads(allThreads)->UseRealTime()->MinTime(0.3);
#ifdef QUIL_BENCH_EMBREE
        benchmark::RegisterBenchmark(("embree_build/" + name + "/1_thread").c_str(), embreeBuild, i, false)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
        benchmark::RegisterBenchmark(("embree_build/" + name + "/all_threads").c_str(), embreeBuild, i, true)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
        benchmark::RegisterBenchmark(("embree_intersect/" + name).c_str(), embreeIntersect, i)
            ->Threads(1)->Threads(allThreads)->UseRealTime()->MinTime(0.3);
#endif
    }
    return 0;
}

const int registered = registerAll();

}  // namespace
