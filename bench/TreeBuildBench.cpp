// Face-tree builds over random triangles, on the calling thread and on the thread manager.
#include <benchmark/benchmark.h>

#include "geometry/mesh/SDTree.h"
#include "geometry/mesh/tests/trees/RandomTriangles.h"
#include "qutils/ThreadManager.h"

namespace {

typedef treetest::TestFace BenchFace;
typedef QUtils::SDTree<BenchFace, 1000, 1000> BenchTree;

// Triangles whose corners lie within one unit of the first, spread over a cube of 100 units.
const treetest::Faces& randomTriangles(int n) {
    static treetest::Faces faces;
    if (static_cast<int>(faces.size()) != n) faces = treetest::randomFaces(n, 100.0f, 1.0f, 1);
    return faces;
}

void buildTree(benchmark::State& state, QUtils::ThreadManager* manager) {
    const treetest::Faces& faces = randomTriangles(static_cast<int>(state.range(0)));
    BenchTree tree;
    for (const BenchFace& f : faces) tree.addFace(f);
    for (auto _ : state) {
        tree.build(nullptr, manager);
        benchmark::DoNotOptimize(tree.root);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SDTreeBuildSingleThread(benchmark::State& state) { buildTree(state, nullptr); }

void BM_SDTreeBuildThreaded(benchmark::State& state) {
    QUtils::ThreadManager manager;
    buildTree(state, &manager);
}

}  // namespace

BENCHMARK(BM_SDTreeBuildSingleThread)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SDTreeBuildThreaded)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
