// Face-tree builds over random triangles, on the calling thread and on the thread manager.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "geometry/mesh/SDTree.h"
#include "qutils/ThreadManager.h"

namespace {

struct BenchFace {
    float c[3][3];

    void getCorners(void*, float corners[3][3]) const {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) corners[i][k] = c[i][k];
    }
    void getCornerAndEdges(void*, float corner[3], float edge1[3], float edge2[3]) const {
        for (int k = 0; k < 3; ++k) {
            corner[k] = c[0][k];
            edge1[k] = c[1][k] - c[0][k];
            edge2[k] = c[2][k] - c[0][k];
        }
    }
};

typedef QUtils::SDTree<BenchFace, 1000, 1000> BenchTree;

const std::vector<BenchFace>& randomTriangles(int n) {
    static std::vector<BenchFace> faces;
    if (static_cast<int>(faces.size()) != n) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> place(0.0f, 100.0f), offset(-1.0f, 1.0f);
        faces.resize(n);
        for (BenchFace& f : faces) {
            float base[3] = {place(rng), place(rng), place(rng)};
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) f.c[j][k] = base[k] + (j ? offset(rng) : 0.0f);
        }
    }
    return faces;
}

void buildTree(benchmark::State& state, QUtils::ThreadManager* manager) {
    const std::vector<BenchFace>& faces = randomTriangles(static_cast<int>(state.range(0)));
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
