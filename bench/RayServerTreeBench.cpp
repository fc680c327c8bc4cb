// The ray server's triangle trees on triangle soups of 10^4 and 10^5 triangles (10^6 with
// QUIL_BENCH_LARGE=1), beside the mesh core's face tree over the same triangles (whose own
// benchmark, MeshIntersectBench, sets it beside the reference kernels).
//
// Rows:
//   build/<static|moving|mesh>/<triangles>/threads:<1|all>: triangles built per second
//     (items_per_second, wall time).
//   rays/<static|moving|mesh>/<triangles>: closest-hit rays per second on one thread
//     (moving: at random times over the triangles' motion), the hit ratio and the heap
//     allocations per ray made through operator new (must be 0 for ours).
//   alternating/<triangles>: the static tree and the mesh tree take turns over the same 256 rays,
//     so that both see the same load on a busy machine; static_over_mesh is the static tree's
//     rays per second over the mesh tree's.
//   answers/static/<triangles> (printed once, before the static rays): a hash of every answer of
//     the static tree to the rays under eight query variants (culling, near limit with a skipped
//     id) and of every hit along each ray taken one after another (the fog's interval walk), so
//     that runs of two builds can be compared answer for answer.
// At exit a table gives every figure as a ratio to the mesh tree's in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "MeshBenchScenes.h"
#include "bench/AllocationCounter.h"
#include "qutils/ThreadManager.h"
#include "settings/rayserver/MovingTriangleTree.h"
#include "settings/rayserver/StaticTriangleTree.h"

namespace {

using QUtils::RayServerRay;

QUtils::ThreadManager& threadManager() {
    static QUtils::ThreadManager manager(benchthreads::usableProcessors());
    return manager;
}

std::vector<int> sizes() {
    std::vector<int> out = {10000, 100000};
    const char* large = std::getenv("QUIL_BENCH_LARGE");
    if (large && *large == '1') out.push_back(1000000);
    return out;
}

const meshbench::Geometry& soupOf(int n) {
    static std::map<int, meshbench::Geometry> soups;
    auto it = soups.find(n);
    if (it == soups.end()) it = soups.emplace(n, meshbench::soup(n)).first;
    return it->second;
}

void fillStatic(QUtils::StaticTriangleTree& tree, const meshbench::Geometry& g) {
    for (size_t f = 0; f + 2 < g.faces.size(); f += 3) {
        QUtils::SimpleStaticTriangle t;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) t.v[i][k] = g.vertices[size_t(g.faces[f + size_t(i)])][k];
        t.primitiveId = uint32_t(f / 3 + 1);
        tree.addFace(t);
    }
}

// The same triangles, each sliding by up to 0.05 over the frame.
void fillMoving(QUtils::MovingTriangleTree& tree, const meshbench::Geometry& g) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> move(-0.05f, 0.05f);
    for (size_t f = 0; f + 2 < g.faces.size(); f += 3) {
        QUtils::SimpleMovingTriangle t;
        const float shift[3] = {move(rng), move(rng), move(rng)};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                t.v[0][i][k] = g.vertices[size_t(g.faces[f + size_t(i)])][k];
                t.v[1][i][k] = t.v[0][i][k] + shift[k];
            }
        t.primitiveId = uint32_t(f / 3 + 1);
        tree.addFace(t);
    }
}

const std::vector<RayServerRay>& serverRays() {
    static const std::vector<RayServerRay> all = [] {
        std::vector<RayServerRay> out;
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> time(0.0f, 1.0f);
        for (const meshbench::Ray& r : meshbench::rays()) {
            RayServerRay ray;
            ray.origin = QUtils::TracePoint(r.origin[0], r.origin[1], r.origin[2]);
            ray.dir = QUtils::Vector(r.dir[0], r.dir[1], r.dir[2]);
            for (int k = 0; k < 3; ++k) {
                ray.invDir[k] = std::max(-1e18, std::min(1e18, 1.0 / double(r.dir[k])));
                ray.dirNegative[k] = r.dir[k] < 0.0f;
            }
            ray.time = time(rng);
            out.push_back(ray);
        }
        return out;
    }();
    return all;
}

// Figures by row kind for the closing table: "build/<kind>/<n>/<threads>", "rays/<kind>/<n>".
std::map<std::string, double>& figures() {
    static std::map<std::string, double> all;
    return all;
}

// Prints the ratios at exit. The figures are made before the table, so they outlive it.
struct Table {
    Table() { figures(); }
    ~Table() {
        if (figures().empty()) return;
        std::printf("\nRatios to the mesh tree (above 1: faster than it)\n");
        for (const auto& [key, value] : figures()) {
            const size_t kindStart = key.find('/') + 1, kindEnd = key.find('/', kindStart);
            const std::string kind = key.substr(kindStart, kindEnd - kindStart);
            if (kind == "mesh") continue;
            std::string meshKey = key;
            meshKey.replace(kindStart, kindEnd - kindStart, "mesh");
            const auto mesh = figures().find(meshKey);
            if (mesh != figures().end() && mesh->second > 0.0)
                std::printf("  %-32s %8.3f\n", key.c_str(), value / mesh->second);
        }
    }
} table;

int meshHit(MeshInfoTime& mesh, const RayServerRay& ray) {
    QUtils::RayRecord record;
    record.origin = ray.origin;
    record.dir = ray.dir;
    return mesh.intersectRay(record, 0);
}

// FNV-1a over the bytes of the answers.
struct AnswerHash {
    unsigned long long value = 1469598103934665603ull;
    template <class T>
    void add(const T& field) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&field);
        for (size_t i = 0; i < sizeof(T); ++i) value = (value ^ bytes[i]) * 1099511628211ull;
    }
    void addAnswer(int found, const RayServerRay& ray) {
        add(found);
        add(ray.hitDistance);
        add(ray.hitID);
        add(ray.hitBary);
        add(ray.segmentEnd);
        const auto* triangle = static_cast<const QUtils::SimpleStaticTriangle*>(ray.hitPrimitive);
        add(found ? triangle->primitiveId : 0u);
    }
};

// Every hit along the ray, nearest first: each query starts at the last hit and skips its face.
int walkAllHits(const QUtils::StaticTriangleTree& tree, RayServerRay ray, AnswerHash& hash) {
    int hits = 0;
    for (; hits < 64; ++hits) {
        ray.hitDistance = 1e18;
        ray.hitPrimitive = nullptr;
        const int found = tree.intersect(ray);
        hash.addAnswer(found, ray);
        if (!found) break;
        ray.tmin = ray.hitDistance;
        ray.skipID = ray.hitID;
    }
    return hits;
}

void printStaticAnswers(const QUtils::StaticTriangleTree& tree, int n) {
    static std::map<int, bool> printed;
    if (printed[n]) return;
    printed[n] = true;
    AnswerHash hash;
    long long hits = 0;
    const std::vector<RayServerRay>& rays = serverRays();
    for (size_t i = 0; i < rays.size(); ++i) {
        for (unsigned variant = 0; variant < 8; ++variant) {
            RayServerRay ray = rays[i];
            ray.flags = uint8_t(variant & 3);
            if (variant & 4) {
                ray.tmin = 0.5 + double(i % 7) * 0.3;
                ray.skipID = uint32_t(i % 5000 + 1);
            }
            const int found = tree.intersect(ray);
            hits += found;
            hash.addAnswer(found, ray);
        }
        hits += walkAllHits(tree, rays[i], hash);
    }
    std::printf("answers/static/%d: hash %016llx, %lld hits\n", n, hash.value, hits);
}

template <class Trace>
void traceRays(benchmark::State& state, const std::string& key, Trace&& trace) {
    const std::vector<RayServerRay>& rays = serverRays();
    size_t next = 0;
    long long hits = 0, traced = 0;
    const long long allocationsBefore = tAllocations;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < 256; ++i) hits += trace(rays[next++ & (rays.size() - 1)]);
        traced += 256;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(traced);
    state.counters["hit_ratio"] = double(hits) / double(traced);
    state.counters["allocs_per_ray"] = double(tAllocations - allocationsBefore) / double(traced);
    if (seconds > 0.0) figures()[key] = double(traced) / seconds;
}

// Each tree's time over the same batches of rays, taken in turns.
void alternateRays(benchmark::State& state, const QUtils::StaticTriangleTree& tree, MeshInfoTime& mesh) {
    const std::vector<RayServerRay>& rays = serverRays();
    size_t next = 0;
    long long hits = 0;
    double staticSeconds = 0.0, meshSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = next; i < next + 256; ++i) {
            RayServerRay ray = rays[i & (rays.size() - 1)];
            hits += tree.intersect(ray);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (size_t i = next; i < next + 256; ++i) hits += meshHit(mesh, rays[i & (rays.size() - 1)]);
        const auto end = std::chrono::steady_clock::now();
        next += 256;
        staticSeconds += std::chrono::duration<double>(middle - start).count();
        meshSeconds += std::chrono::duration<double>(end - middle).count();
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(next));
    if (staticSeconds > 0.0) state.counters["static_over_mesh"] = meshSeconds / staticSeconds;
}

template <class Build>
void buildRow(benchmark::State& state, const std::string& key, int n, Build&& build) {
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        build();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    if (seconds > 0.0) figures()[key] = double(state.iterations()) * n / seconds;
}

void registerRows() {
    for (int n : sizes()) {
        const std::string size = std::to_string(n);
        for (const bool all : {false, true}) {
            const std::string threads = all ? "all" : "1";
            QUtils::ThreadManager* manager = all ? &threadManager() : nullptr;
            benchmark::RegisterBenchmark(("build/static/" + size + "/threads:" + threads).c_str(),
                                         [n, manager, size, threads](benchmark::State& state) {
                                             QUtils::StaticTriangleTree tree;
                                             fillStatic(tree, soupOf(n));
                                             buildRow(state, "build/static/" + size + "/" + threads, n,
                                                      [&] { tree.build(nullptr, manager, 1); });
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("build/moving/" + size + "/threads:" + threads).c_str(),
                                         [n, manager, size, threads](benchmark::State& state) {
                                             QUtils::MovingTriangleTree tree;
                                             fillMoving(tree, soupOf(n));
                                             buildRow(state, "build/moving/" + size + "/" + threads, n,
                                                      [&] { tree.buildTree(nullptr, manager); });
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("build/mesh/" + size + "/threads:" + threads).c_str(),
                                         [n, manager, size, threads](benchmark::State& state) {
                                             meshtest::MeshSource source;
                                             auto mesh = meshbench::makeMesh(source, soupOf(n));
                                             buildRow(state, "build/mesh/" + size + "/" + threads, n, [&] {
                                                 mesh->buildFaceTree(manager);
                                                 mesh->releaseFaceTree();
                                             });
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("rays/static/" + size).c_str(), [n, size](benchmark::State& state) {
            QUtils::StaticTriangleTree tree;
            fillStatic(tree, soupOf(n));
            tree.build(nullptr, &threadManager(), 1);
            printStaticAnswers(tree, n);
            traceRays(state, "rays/static/" + size, [&tree](RayServerRay ray) { return tree.intersect(ray); });
        });
        benchmark::RegisterBenchmark(("rays/moving/" + size).c_str(), [n, size](benchmark::State& state) {
            QUtils::MovingTriangleTree tree;
            fillMoving(tree, soupOf(n));
            tree.buildTree(nullptr, &threadManager());
            traceRays(state, "rays/moving/" + size, [&tree](RayServerRay ray) { return tree.intersect(ray); });
        });
        benchmark::RegisterBenchmark(("rays/mesh/" + size).c_str(), [n, size](benchmark::State& state) {
            meshtest::MeshSource source;
            auto mesh = meshbench::makeMesh(source, soupOf(n));
            mesh->buildFaceTree(&threadManager());
            traceRays(state, "rays/mesh/" + size, [&mesh](const RayServerRay& r) { return meshHit(*mesh, r); });
        });
        benchmark::RegisterBenchmark(("alternating/" + size).c_str(), [n](benchmark::State& state) {
            QUtils::StaticTriangleTree tree;
            fillStatic(tree, soupOf(n));
            tree.build(nullptr, &threadManager(), 1);
            meshtest::MeshSource source;
            auto mesh = meshbench::makeMesh(source, soupOf(n));
            mesh->buildFaceTree(&threadManager());
            alternateRays(state, tree, *mesh);
        });
    }
}

const bool registered = (registerRows(), true);

}  // namespace
