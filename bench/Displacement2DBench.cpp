// 2D displacement: rays through height-field faces over a presampled map (their ray query
// called directly, precision 1 and 8), and through the same surface tessellated at map
// resolution in the mesh core's face tree; and the map's presampling on one and all threads.
//
// Counters: rays/s (items_per_second), hit ratio, heap allocations per ray (allocs_per_ray,
// must be 0). The ratio of the two ray figures is the height field's speed against a mesh of
// the same surface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "BenchThreads.h"
#include "MeshParamFixture.h"
#include "framework/plugin/Allocation.h"
#include "geometry/displaced/DisplacedTri2d.h"
#include "geometry/displaced/DisplacementMap2d.h"
#include "qutils/RayRecord.h"
#include "qutils/ThreadManager.h"

static thread_local long long tAllocations = 0;

static void* countingAllocate(size_t size) {
    ++tAllocations;
    return std::malloc(size);
}

static const bool gCounting = (QUtils::setRawAllocationHook(countingAllocate), true);

namespace {

using QUtils::Vector;

constexpr int kResolution = 256;
constexpr float kAmount = 0.1f;

class WaveSampler : public QUtils::TextureSampler {
public:
    float sample(float u, float v, int) override {
        const float pi2 = 6.2831853f;
        return 0.5f + 0.25f * std::sin(pi2 * 3.0f * u) * std::cos(pi2 * 2.0f * v) + 0.1f * std::sin(pi2 * 17.0f * (u + v));
    }
};

QUtils::ThreadManager& threadManager() {
    static QUtils::ThreadManager manager(benchthreads::usableProcessors());
    return manager;
}

// The unit square as two height-field faces over one map.
struct HeightField {
    WaveSampler sampler;
    QUtils::DisplacementMap2d map;
    QUtils::StaticDisplacedTri2d faces[2];

    explicit HeightField(int precision) {
        QUtils::DisplacementMapSettings s{&sampler, kAmount, 0.0f, 0, 0.0f, precision, kResolution, 0, 1};
        map.init(s, nullptr, &threadManager(), 0);
        map.buildTree(nullptr);
        const Vector corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int f = 0; f < 2; ++f) {
            QUtils::StaticDisplacedTri2d& t = faces[f];
            for (int k = 0; k < 3; ++k) {
                const Vector& c = corners[tris[f][k]];
                t.p[k] = c;
                t.n[k] = Vector(0, 0, 1);
                t.u[k] = c.x * 0.999f;  // one tile: the start node is below the root
                t.v[k] = c.y * 0.999f;
                t.dPdu[k] = Vector(1.0f / 0.999f, 0, 0);
                t.dPdv[k] = Vector(0, 1.0f / 0.999f, 0);
            }
            t.map = &map;
            t.primitiveID = f;
            t.initBounds();
        }
    }
};

// Rays from above towards random points of the square, tilted up to 30 degrees.
struct Ray {
    double origin[3];
    float dir[3];
    float x, y;  // where the ray crosses z = 0
};

const std::vector<Ray>& rays() {
    static const std::vector<Ray> all = [] {
        std::vector<Ray> out(1 << 16);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> where(0.02f, 0.98f), tilt(-0.3f, 0.3f);
        for (Ray& r : out) {
            r.x = where(rng);
            r.y = where(rng);
            r.dir[0] = tilt(rng);
            r.dir[1] = tilt(rng);
            r.dir[2] = -1.0f;
            r.origin[0] = r.x - 2.0 * r.dir[0];
            r.origin[1] = r.y - 2.0 * r.dir[1];
            r.origin[2] = 2.0;
        }
        return out;
    }();
    return all;
}

QUtils::RayRecord record(const Ray& r) {
    QUtils::RayRecord rec;
    rec.origin = QUtils::TracePoint(r.origin[0], r.origin[1], r.origin[2]);
    rec.dir = Vector(r.dir[0], r.dir[1], r.dir[2]);
    return rec;
}

void report(benchmark::State& state, long long hits, long long traced, long long allocations) {
    state.SetItemsProcessed(traced);
    state.counters["hit_ratio"] = benchmark::Counter(double(hits) / double(traced), benchmark::Counter::kAvgThreads);
    state.counters["allocs_per_ray"] =
        benchmark::Counter(double(allocations) / double(traced), benchmark::Counter::kAvgThreads);
}

void heightField(benchmark::State& state, int precision) {
    static std::unique_ptr<HeightField> fields[9];
    static std::mutex lock;
    HeightField* field;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!fields[precision]) fields[precision].reset(new HeightField(precision));
        field = fields[precision].get();
    }
    const std::vector<Ray>& all = rays();
    size_t next = (all.size() / size_t(state.threads())) * size_t(state.thread_index());
    long long hits = 0, traced = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = tAllocations;
        for (int i = 0; i < 256; ++i) {
            const Ray& r = all[next++ & (all.size() - 1)];
            QUtils::RayRecord rec = record(r);
            // Both faces, as a tree over the faces would hand them over.
            hits += field->faces[0].intersect(rec) | field->faces[1].intersect(rec);
        }
        allocations += tAllocations - before;
        traced += 256;
    }
    report(state, hits, traced, allocations);
}

// The same surface as a mesh: one vertex per grid point of the map, two faces per cell.
struct TessellatedMesh {
    meshtest::MeshSource source;
    std::unique_ptr<MeshInfoTime> mesh;

    TessellatedMesh() {
        HeightField field(1);
        const int g = field.map.cells;
        std::vector<Vector> vertices;
        std::vector<int> faces;
        const float step = 1.0f / (0.999f * float(g));
        for (int i = 0; i <= g; ++i)
            for (int j = 0; j <= g; ++j)
                vertices.push_back(Vector(float(j) * step, float(i) * step, field.map.heightAt(j, i)));
        for (int i = 0; i < g; ++i)
            for (int j = 0; j < g; ++j) {
                const int a = i * (g + 1) + j, b = a + 1, c = a + g + 1, d = c + 1;
                faces.insert(faces.end(), {a, b, c, d, c, b});
            }
        source.vertices = meshtest::param(meshtest::Value::vectorList(vertices));
        source.faces = meshtest::param(meshtest::Value::intList(faces));
        mesh = source.make();
        mesh->buildFaceTree(&threadManager());
    }
};

void tessellated(benchmark::State& state) {
    static std::unique_ptr<TessellatedMesh> prepared;
    static std::mutex lock;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!prepared) prepared.reset(new TessellatedMesh);
    }
    const std::vector<Ray>& all = rays();
    size_t next = (all.size() / size_t(state.threads())) * size_t(state.thread_index());
    long long hits = 0, traced = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = tAllocations;
        for (int i = 0; i < 256; ++i) {
            QUtils::RayRecord rec = record(all[next++ & (all.size() - 1)]);
            hits += prepared->mesh->intersectRay(rec, 0);
        }
        allocations += tAllocations - before;
        traced += 256;
    }
    report(state, hits, traced, allocations);
}

void sampling(benchmark::State& state, bool allThreads) {
    WaveSampler sampler;
    for (auto _ : state) {
        QUtils::DisplacementMap2d map;
        QUtils::DisplacementMapSettings s{&sampler, kAmount, 0.0f, 0, 0.0f, 8, kResolution, 0, 0};
        map.init(s, nullptr, allThreads ? &threadManager() : nullptr, allThreads ? 0 : 1);
        benchmark::DoNotOptimize(map.samples);
    }
    state.counters["samples"] = double((kResolution - 1) * (kResolution - 1));
}

}  // namespace

BENCHMARK_CAPTURE(heightField, precision_1, 1)->UseRealTime();
BENCHMARK_CAPTURE(heightField, precision_8, 8)->UseRealTime();
BENCHMARK(tessellated)->UseRealTime();
// Threads(): the benchmark library starts the threads anew for each run and times only their
// loops, not their start-up; a new thread's first-use set-up falls inside its timed loop.
BENCHMARK_CAPTURE(heightField, precision_1, 1)->Threads(4)->UseRealTime();
BENCHMARK(tessellated)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(sampling, one_thread, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(sampling, all_threads, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The min/max tree over the sampled map.
static void treeBuild(benchmark::State& state) {
    WaveSampler sampler;
    QUtils::DisplacementMap2d map;
    QUtils::DisplacementMapSettings s{&sampler, kAmount, 0.0f, 0, 0.0f, 8, kResolution, 0, 0};
    map.init(s, nullptr, nullptr, 1);
    for (auto _ : state) {
        map.buildTree(nullptr);
        state.PauseTiming();
        map.nodes.freeAllLocked();
        state.ResumeTiming();
    }
}
BENCHMARK(treeBuild)->Unit(benchmark::kMillisecond);
