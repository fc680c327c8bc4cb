// Builds over a flat fan of thin wedges that all share one corner (3 x 10^3, 10^4 and
// 3 x 10^4 wedges; 10^5 too with QUIL_BENCH_LARGE=1, whose trees take about 5 GB (static) and
// 10 GB (mesh)): the wedges lie densely around the shared corner, so leaves of a few dozen
// wedges must be small there and each wedge reaches many of them. The ray server's static
// triangle tree with the server's defaults (split mode 0, 40 levels) beside the mesh face tree
// over the same triangles.
//
// Rows: build/<static|mesh>/fan/<wedges>/threads:<1|all>: wedges built per second (wall
// time) and the tree's memory in MB. The static rows also give the tree's references, nodes
// and leaves per wedge and its depth, so that growth with the fan's size shows apart from the
// machine's speed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "intersect/IntersectFixtures.h"
#include "qutils/ThreadManager.h"
#include "settings/rayserver/StaticTriangleTree.h"
#include "settings/rayserver/tests/RayServerFixtures.h"

namespace {

QUtils::ThreadManager& threadManager() {
    static QUtils::ThreadManager manager(benchthreads::usableProcessors());
    return manager;
}

// The ray-server tests' fan of n wedges in the plane z = 0.5 around (0.5, 0.5), out to radius
// 0.45.
const std::vector<QUtils::SimpleStaticTriangle>& fanOf(int n) {
    static std::map<int, std::vector<QUtils::SimpleStaticTriangle>> fans;
    auto it = fans.find(n);
    if (it == fans.end()) it = fans.emplace(n, rstest::fan(n)).first;
    return it->second;
}

// The same wedges as a mesh, three corners of its own to each.
intersecttest::Geometry meshOf(const std::vector<QUtils::SimpleStaticTriangle>& triangles) {
    intersecttest::Geometry g;
    for (const QUtils::SimpleStaticTriangle& t : triangles)
        for (const auto& corner : t.v) {
            g.faces.push_back(static_cast<int>(g.vertices.size()));
            g.vertices.push_back(QUtils::Vector(corner[0], corner[1], corner[2]));
        }
    return g;
}

std::vector<int> sizes() {
    std::vector<int> out = {3000, 10000, 30000};
    const char* large = std::getenv("QUIL_BENCH_LARGE");
    if (large && *large == '1') out.push_back(100000);
    return out;
}

template <class Build>
void buildRow(benchmark::State& state, int n, Build&& build) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        build();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void registerRows() {
    for (const int n : sizes()) {
        for (const bool all : {false, true}) {
            const std::string suffix = "/fan/" + std::to_string(n) + "/threads:" + (all ? "all" : "1");
            QUtils::ThreadManager* manager = all ? &threadManager() : nullptr;
            benchmark::RegisterBenchmark(("build/static" + suffix).c_str(), [n, manager](benchmark::State& state) {
                QUtils::StaticTriangleTree tree;
                tree.setParams(QUtils::RayServerParams());
                for (const QUtils::SimpleStaticTriangle& t : fanOf(n)) tree.addFace(t);
                buildRow(state, n, [&] { tree.build(nullptr, manager, 1); });
                state.counters["refs_per_wedge"] = double(tree.faceRefs.countLocked()) / n;
                state.counters["nodes_per_wedge"] = double(tree.nodes.countLocked()) / n;
                state.counters["leaves_per_wedge"] = double(tree.numLeaves) / n;
                state.counters["depth"] = tree.maxNodeDepth;
                state.counters["MB"] = double(tree.getMemoryUsage()) / 1048576.0;
            })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("build/mesh" + suffix).c_str(), [n, manager](benchmark::State& state) {
                meshtest::MeshSource source;
                auto mesh = intersecttest::makeMesh(source, meshOf(fanOf(n)));
                uint64_t bytes = 0;
                buildRow(state, n, [&] {
                    mesh->buildFaceTree(manager);
                    bytes = mesh->faceTreeHeldBytes();
                    mesh->releaseFaceTree();
                });
                state.counters["MB"] = double(bytes) / 1048576.0;
            })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

const bool registered = (registerRows(), true);

}  // namespace
