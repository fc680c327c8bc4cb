// Pooled triangles: triangle tests per second for single rays and for 64-ray bundles in one
// run (counters single_tests_per_s, bundle_tests_per_s and bundle_over_single), with the heap
// allocations per test (must be 0). Control-mesh build time over grids of 10^5 and 10^6
// triangles, fitted to O(N).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "geometry/smoothed/ControlMesh.h"
#include "geometry/smoothed/Triangles.h"

using namespace QUtils;

namespace {

// With 64 rays, one pass over the triangles makes 65536 tests per method and iteration.
constexpr int kTriangles = 1024;

// Random small triangles in the unit cube and 64 rays through it: about half the tests hit.
struct TriangleScene {
    StaticTriangleList list;
    // Plain pointers to the triangles in list, in creation order. They are valid until the
    // destructor clears the list, and the vector does not own them.
    std::vector<StaticTriangle*> triangles;
    RayBundle rays;
    double tMin[rayBundleLanes], tMax[rayBundleLanes];
    uint8_t lanes[rayBundleLanes];

    TriangleScene() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), jitter(-0.05f, 0.05f);
        for (int i = 0; i < kTriangles; ++i) {
            StaticTriangle* t = createStaticTriangle(list, nullptr, uint32_t(i));
            const Vector c(unit(rng), unit(rng), unit(rng));
            // The corners give a base 1.4 wide and a height of 1.4 around c. The small z offsets
            // tilt each triangle a little out of the plane facing the rays.
            t->p[0] = c + Vector(-0.7f, -0.7f, jitter(rng));
            t->p[1] = c + Vector(0.7f, -0.7f, jitter(rng));
            t->p[2] = c + Vector(0.0f, 0.7f, jitter(rng));
            triangles.push_back(t);
        }
        // The bundle keeps each coordinate in its own array, and lane i across all arrays is one
        // ray. Rays start at z = -1 and drift by at most 0.05 per unit of z, so no more than 0.1
        // sideways by z = 1.
        for (int i = 0; i < rayBundleLanes; ++i) {
            rays.originX[i] = unit(rng);
            rays.originY[i] = unit(rng);
            rays.originZ[i] = -1.0f;
            rays.dirX[i] = jitter(rng);
            rays.dirY[i] = jitter(rng);
            rays.dirZ[i] = 1.0f;
            rays.time[i] = 0.0f;
            // Triangle ids here run from 0 to 1023, so this value equals none of them.
            rays.skipID[i] = 0xFFFFFFFFu;
            tMin[i] = 0.0;
            tMax[i] = 1e18;
            // Lists every lane in order, so the whole bundle takes part in each test.
            lanes[i] = uint8_t(i);
        }
    }
    ~TriangleScene() { list.clear(); }
};

double secondsOf(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TriangleTests_SingleAndBundle(benchmark::State& state) {
    TriangleScene scene;
    // Copies of the bundle's rays, so both methods test the same origins and directions against
    // the same triangles.
    RayRecord single[rayBundleLanes];
    for (int i = 0; i < rayBundleLanes; ++i) {
        single[i].origin = TracePoint(scene.rays.originX[i], scene.rays.originY[i], scene.rays.originZ[i]);
        single[i].dir = Vector(scene.rays.dirX[i], scene.rays.dirY[i], scene.rays.dirZ[i]);
    }
    HitBundle hits;
    double singleSeconds = 0.0, bundleSeconds = 0.0;
    long long tests = 0, hitCount = 0, allocations = 0;
    for (auto _ : state) {
        const long long allocationsBefore = tAllocations;
        // The hit distance is reset per triangle, so every test is a full test (hit or miss).
        auto start = std::chrono::steady_clock::now();
        for (StaticTriangle* t : scene.triangles)
            for (RayRecord& r : single) {
                r.hitDistance = 1e18;
                hitCount += t->intersect(r);
            }
        singleSeconds += secondsOf(start);
        start = std::chrono::steady_clock::now();
        for (StaticTriangle* t : scene.triangles) {
            // All lanes are reset inside the timed stretch, as the single rays are, so both
            // methods bear this cost.
            for (int i = 0; i < rayBundleLanes; ++i) hits.distance[i] = 1e18;
            t->intersectBundle(scene.rays, hits, scene.tMin, scene.tMax, scene.lanes, rayBundleLanes);
        }
        bundleSeconds += secondsOf(start);
        allocations += tAllocations - allocationsBefore;
        // Counts one method's tests; the totals over both therefore use 2 * tests.
        tests += kTriangles * rayBundleLanes;
    }
    benchmark::DoNotOptimize(hitCount);
    benchmark::DoNotOptimize(hits);
    state.counters["single_tests_per_s"] = double(tests) / singleSeconds;
    state.counters["bundle_tests_per_s"] = double(tests) / bundleSeconds;
    // Both methods make the same number of tests, so the speed ratio is the inverse ratio of
    // times: 8 ms single against 2 ms bundled gives 4.
    state.counters["bundle_over_single"] = singleSeconds / bundleSeconds;
    state.counters["allocations_per_test"] = double(allocations) / double(2 * tests);
    state.SetItemsProcessed(2 * tests);
}
BENCHMARK(BM_TriangleTests_SingleAndBundle);

// A square grid of quads split into triangle pairs along hidden diagonals.
class GridMesh : public MeshInfoProvider {
public:
    // Finds the smallest side whose grid has at least the requested number of triangles: 100000
    // gives side 224 with 100352 triangles, and 1000000 gives side 708 with 1002528.
    explicit GridMesh(int triangles) : side(1) {
        while (2 * side * side < triangles) ++side;
    }
    int numVertices() override { return (side + 1) * (side + 1); }
    // Vertices are computed on request rather than stored. Index i is split into column and row:
    // with side 224 a row has 225 vertices, so vertex 226 lies at (1, 1).
    Vector getVertex(int i) override { return Vector(float(i % (side + 1)), float(i / (side + 1)), 0.0f); }
    int numFaces() override { return 2 * side * side; }
    int getFaceVertex(int f, int k) override {
        // Faces 2q and 2q + 1 are the lower and upper triangle of quad q. With side 224, face 5 is
        // the upper half of quad 2, whose corners are 2, 3, 227 and 228, and it returns 2, 228,
        // 227.
        const int quad = f / 2, x = quad % side, y = quad / side;
        const int v00 = y * (side + 1) + x, v10 = v00 + 1, v01 = v00 + side + 1, v11 = v01 + 1;
        static const int lower[3] = {0, 1, 3}, upper[3] = {0, 3, 2};
        const int corners[4] = {v00, v10, v01, v11};
        return corners[(f % 2 ? upper : lower)[k]];
    }
    // The diagonal v00-v11: edge 2 of the lower triangle, edge 0 of the upper one.
    int isEdgeVisible(int f, int k) override { return f % 2 ? k != 0 : k != 2; }

private:
    int side;
};

void BM_ControlMeshBuild(benchmark::State& state) {
    GridMesh grid(int(state.range(0)));
    ControlMeshSource source;
    // Identity at both ends, so the mesh is built in the grid's own coordinates without motion.
    source.transform.makeIdentity();
    source.nextTransform.makeIdentity();
    source.mesh = &grid;
    ControlMesh mesh;
    VertexSmoothBits bits;
    // The same mesh and bits objects are built into again in each iteration. The time includes the
    // grid's arithmetic for every vertex and face the build asks for.
    for (auto _ : state) benchmark::DoNotOptimize(mesh.build(source, nullptr, &bits));
    // N is the requested count, not the slightly larger number of faces made; the difference is
    // under 0.4 percent at both sizes.
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ControlMeshBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
