// The ray server's triangle trees on triangle soups of 10^4 and 10^5 triangles (10^6 with
// QUIL_BENCH_LARGE=1), beside the mesh core's trees over the same triangles: its face tree for
// the static one (its own benchmark, MeshIntersectBench, sets that beside the reference
// kernels), its motion-blur tree (a mesh pair) for the moving one, on the same motion.
//
// Rows:
//   build/<static|moving|mesh|mesh_motion>/<triangles>/threads:<1|all>: triangles built per
//     second (items_per_second, wall time).
//   rays/<static|moving|mesh|mesh_motion>/<triangles>: closest-hit rays per second on one
//     thread (moving trees: at random times over the triangles' motion), the hit ratio and the
//     heap allocations per ray made through operator new (must be 0 for ours).
//   alternating/<triangles>: the static tree and the mesh tree take turns over the same 256 rays,
//     so that both see the same load on a busy machine; static_over_mesh is the static tree's
//     rays per second over the mesh tree's. Each batch of rays is copied out of the ray list
//     (70 MB) before either tree runs, and the tree that goes first changes from batch to batch:
//     otherwise the first would wait on the list's memory for both.
//   answers/static/<triangles> (printed once, before the static rays): a hash of every answer of
//     the static tree to the rays under eight query variants (culling, near limit with a skipped
//     id) and of every hit along each ray taken one after another (the fog's interval walk), so
//     that runs of two builds can be compared answer for answer.
// The moving tree's ray rows first check that both of its leaf tests give the same answers
// (every hit field, at many times), and fail otherwise.
// At exit a table gives each of our figures as a ratio to the mesh core tree's in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "MeshBenchScenes.h"
#include "bench/AllocationCounter.h"
#include "geometry/mesh/MovingMeshInfo.h"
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

// The soup's triangles at the end of the frame: each slid by up to 0.05 on every axis.
const meshbench::Geometry& slidSoupOf(int n) {
    static std::map<int, meshbench::Geometry> soups;
    auto it = soups.find(n);
    if (it != soups.end()) return it->second;
    meshbench::Geometry g = soupOf(n);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> move(-0.05f, 0.05f);
    for (size_t f = 0; f + 2 < g.faces.size(); f += 3) {
        const float shift[3] = {move(rng), move(rng), move(rng)};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) g.vertices[size_t(g.faces[f + size_t(i)])][k] += shift[k];
    }
    return soups.emplace(n, std::move(g)).first->second;
}

// The soup's triangles moving from where they are to where slidSoupOf has them.
void fillMoving(QUtils::MovingTriangleTree& tree, int n) {
    const meshbench::Geometry& start = soupOf(n);
    const meshbench::Geometry& end = slidSoupOf(n);
    for (size_t f = 0; f + 2 < start.faces.size(); f += 3) {
        QUtils::SimpleMovingTriangle t;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                const size_t vertex = size_t(start.faces[f + size_t(i)]);
                t.v[0][i][k] = start.vertices[vertex][k];
                t.v[1][i][k] = end.vertices[vertex][k];
            }
        t.primitiveId = uint32_t(f / 3 + 1);
        tree.addFace(t);
    }
}

// The same motion as a mesh pair: the soup at the start and slid at the end.
struct MovingSoupMesh {
    meshtest::MeshSource startSource, endSource;
    std::unique_ptr<MeshInfoTime> start, end;
    std::unique_ptr<DefMovingMeshInfo> pair;

    explicit MovingSoupMesh(int n)
        : start(meshbench::makeMesh(startSource, soupOf(n))),
          end(meshbench::makeMesh(endSource, slidSoupOf(n))),
          pair(new DefMovingMeshInfo(start.get(), end.get())) {}
};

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

// A digest of the moving tree's answers: every hit field of a set of rays, each traced at its
// own time and at the frame's start, middle and end, with the culling modes and a skipped face
// in turn.
template <class Intersect>
uint64_t movingAnswers(Intersect&& intersect) {
    const std::vector<RayServerRay>& rays = serverRays();
    AnswerHash digest;
    for (size_t i = 0; i < rays.size(); i += 16) {
        for (const float time : {rays[i].time, 0.0f, 0.5f, 1.0f}) {
            RayServerRay ray = rays[i];
            ray.time = time;
            ray.flags = uint8_t(i / 16 % 3);
            if (i % 7 == 0) ray.skipID = uint32_t(i % 1000 + 1);
            const int found = intersect(ray);
            const auto* hit = static_cast<const QUtils::GeometryGenerator*>(ray.hitPrimitive);
            const uint32_t id = hit ? hit->primitiveId : 0;
            digest.add(found);
            digest.add(ray.hitDistance);
            digest.add(ray.hitBary);
            digest.add(ray.hitID);
            digest.add(id);
            digest.add(ray.nodeVisits);
            digest.add(ray.segmentEnd);
        }
    }
    return digest.value;
}

// Figures by row kind for the closing table: "build/<kind>/<n>/<threads>", "rays/<kind>/<n>".
std::map<std::string, double>& figures() {
    static std::map<std::string, double> all;
    return all;
}

// The mesh core's tree each of ours is set beside: the face tree for the static one, the
// motion-blur tree for the moving one.
const char* referenceKind(const std::string& kind) {
    if (kind == "static") return "mesh";
    if (kind == "moving") return "mesh_motion";
    return nullptr;
}

// Prints the ratios at exit. The figures are made before the table, so they outlive it.
struct Table {
    Table() { figures(); }
    ~Table() {
        if (figures().empty()) return;
        std::printf("\nRatios to the mesh core's trees (above 1: faster than it)\n");
        for (const auto& [key, value] : figures()) {
            const size_t kindStart = key.find('/') + 1, kindEnd = key.find('/', kindStart);
            const char* reference = referenceKind(key.substr(kindStart, kindEnd - kindStart));
            if (!reference) continue;
            std::string referenceKey = key;
            referenceKey.replace(kindStart, kindEnd - kindStart, reference);
            const auto found = figures().find(referenceKey);
            if (found != figures().end() && found->second > 0.0)
                std::printf("  %-32s %8.3f\n", key.c_str(), value / found->second);
        }
    }
} table;

int meshHit(MeshInfoTime& mesh, const RayServerRay& ray) {
    QUtils::RayRecord record;
    record.origin = ray.origin;
    record.dir = ray.dir;
    return mesh.intersectRay(record, 0);
}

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

// Each tree's time over the same batches of rays, taken in turns, the first in turn too.
void alternateRays(benchmark::State& state, const QUtils::StaticTriangleTree& tree, MeshInfoTime& mesh) {
    const std::vector<RayServerRay>& rays = serverRays();
    std::vector<RayServerRay> batch(256);
    long long hits = 0;
    double staticSeconds = 0.0, meshSeconds = 0.0;
    auto timeStatic = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (const RayServerRay& queued : batch) {
            RayServerRay ray = queued;
            hits += tree.intersect(ray);
        }
        staticSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    auto timeMesh = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (const RayServerRay& ray : batch) hits += meshHit(mesh, ray);
        meshSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    size_t next = 0;
    bool staticFirst = true;
    for (auto _ : state) {
        for (RayServerRay& ray : batch) ray = rays[next++ & (rays.size() - 1)];
        if (staticFirst) {
            timeStatic();
            timeMesh();
        } else {
            timeMesh();
            timeStatic();
        }
        staticFirst = !staticFirst;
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
                                             fillMoving(tree, n);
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
            benchmark::RegisterBenchmark(("build/mesh_motion/" + size + "/threads:" + threads).c_str(),
                                         [n, manager, size, threads](benchmark::State& state) {
                                             MovingSoupMesh mesh(n);
                                             buildRow(state, "build/mesh_motion/" + size + "/" + threads, n, [&] {
                                                 mesh.pair->buildMotionTree(manager);
                                                 mesh.pair->releaseMotionTree();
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
            fillMoving(tree, n);
            tree.buildTree(nullptr, &threadManager());
            const uint64_t answers = movingAnswers([&tree](RayServerRay& ray) { return tree.intersect(ray); });
            if (answers != movingAnswers([&tree](RayServerRay& ray) { return tree.intersectPortable(ray); })) {
                state.SkipWithError("the moving tree's answers differ from its one-triangle-at-a-time test's");
                return;
            }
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
        benchmark::RegisterBenchmark(("rays/mesh_motion/" + size).c_str(), [n, size](benchmark::State& state) {
            MovingSoupMesh mesh(n);
            mesh.pair->buildMotionTree(&threadManager());
            traceRays(state, "rays/mesh_motion/" + size, [&mesh](const RayServerRay& r) {
                QUtils::RayRecord record;
                record.origin = r.origin;
                record.dir = r.dir;
                return mesh.pair->intersectMovingRay(record, 0, r.time);
            });
            mesh.pair->releaseMotionTree();
        });
    }
}

const bool registered = (registerRows(), true);

}  // namespace
