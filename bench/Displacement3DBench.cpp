// 3D displacement: expansion of a face into displaced grids (displaced vertices per second), and
// ray tests against the micro-triangles of the expanded grids, one ray at a time and in 64-ray
// bundles (tests per second; their ratio is the bundle's gain). Heap allocations per test
// (allocs_per_test) must be 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "framework/plugin/Allocation.h"
#include "geometry/displaced/DisplacedTriangle3d.h"
#include "qutils/SceneCollector.h"

// Drives a displaced face through two stages: the face expands into grids, then each grid into
// micro-triangles. One benchmark times that expansion; the other two trace the same rays against
// one expanded face, built once and shared, so their figures compare like with like. A hook
// installed before main counts heap allocations per thread, and each loop takes the difference
// across its own iteration.
static thread_local long long tAllocations = 0;

// Must take its memory from std::malloc directly: allocating through the hooked path here would
// call back into this function.
static void* countingAllocate(size_t size) {
    ++tAllocations;
    return std::malloc(size);
}

// The comma expression installs the hook during static initialisation; the variable exists only to
// give that call an initialiser.
static const bool gCounting = (QUtils::setRawAllocationHook(countingAllocate), true);

namespace {

using namespace QUtils;

// An analytic displacement; edge rates from world length.
class WaveFunc : public StaticDisplacementFunc {
public:
    // The product of sine and cosine stays within -1 and 1, so the height stays within 0.05 of the
    // plane. getMinDisplacement and getMaxDisplacement state that same range and must change with
    // the amplitude.
    Vector& getDisplacement(Vector& out, int, int, float u, float v, const Vector&) override {
        return out = Vector(0, 0, 0.05f * std::sin(20.0f * u) * std::cos(17.0f * v));
    }
    Vector& getNormal(Vector& out, int, int, float, float) override { return out = Vector(0, 0, 1); }
    float getWaterLevel(int) override { return -1e30f; }
    // An edge of length 1 gives 60 and the diagonal of length 1.414 about 84.9; edges shorter than
    // 1/60 are held at 1.
    float getEdgeRate(const Vector& a, const Vector& b) override { return std::max(1.0f, (a - b).length() * 60.0f); }
    int isAborted() override { return 0; }
    void beginProgress(const char*) override {}
    void endProgress() override {}
    int needsPresampling() override { return 1; }
    Vector& getMinDisplacement(Vector& out) override { return out = Vector(0, 0, -0.05f); }
    Vector& getMaxDisplacement(Vector& out) override { return out = Vector(0, 0, 0.05f); }
    int splitsInFour() override { return 1; }
};

struct Face {
    // Declared before face, which is given its address, so it is constructed earlier and destroyed
    // later.
    WaveFunc func;
    StaticDisplacedTriangle face;
    SceneCollector raycaster;
    Face() {
        const Vector p[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
        const Vector n[3] = {Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, 1)};
        const float rates[3] = {1, 1, 1};
        face.init(&func, p, n, rates, nullptr, 0, 0);
    }
    // Expands the face and every grid piece; displaced vertices made.
    long long expand() {
        face.generateChildren(&raycaster, 0);
        long long vertices = 0;
        // Grids exist only after the face has expanded, hence the order. Vertices are summed grid
        // by grid.
        face.grids.forEach([&](StaticDisplacedSubTriangle& g) {
            g.generateChildren(&raycaster, 0);
            vertices += gridVertexCount(g.grid.resolution);
        });
        return vertices;
    }
    void collapse() { face.freeChildren(&raycaster, 0); }
};

void expansion(benchmark::State& state) {
    Face f;
    long long vertices = 0;
    for (auto _ : state) {
        vertices += f.expand();
        // Collapsing lets the next iteration expand from scratch; pausing keeps its cost out of
        // the vertex rate.
        state.PauseTiming();
        f.collapse();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(vertices);
}

// An expanded face, its micro-triangles and rays towards it.
struct Expanded {
    Face f;
    // Pointers into the grids' own storage, valid only until the face collapses.
    std::vector<StaticGridTriangle*> triangles;
    RayBundle bundle;
    Expanded() {
        f.expand();
        f.face.grids.forEach([&](StaticDisplacedSubTriangle& g) {
            g.triangles.forEach([&](StaticGridTriangle& t) { triangles.push_back(&t); });
        });
        std::mt19937 rng(9);
        // Origins have x + y below 1, so they start above the triangle. Falling from z = 1 to 0
        // shifts a ray by at most 0.05 per axis, so one starting near (0.5, 0.5) can land at
        // (0.55, 0.55), past the slanted edge.
        std::uniform_real_distribution<float> where(0.0f, 0.5f), tilt(-0.05f, 0.05f);
        for (int k = 0; k < rayBundleLanes; ++k) {
            bundle.originX[k] = where(rng);
            bundle.originY[k] = where(rng);
            bundle.originZ[k] = 1.0f;
            bundle.dirX[k] = tilt(rng);
            bundle.dirY[k] = tilt(rng);
            bundle.dirZ[k] = -1.0f;
            bundle.time[k] = 0.0f;
            bundle.skipID[k] = 0xFFFFFFFFu;
        }
    }
    ~Expanded() { f.collapse(); }
};

Expanded& expanded() {
    // Built on the first call, which both callers make before their timed loop.
    static Expanded e;
    return e;
}

void singleRays(benchmark::State& state) {
    Expanded& e = expanded();
    long long tests = 0, allocations = 0;
    size_t next = 0;
    for (auto _ : state) {
        const long long before = tAllocations;
        for (int k = 0; k < rayBundleLanes; ++k) {
            RayRecord ray;
            ray.origin = TracePoint(e.bundle.originX[k], e.bundle.originY[k], e.bundle.originZ[k]);
            ray.dir = Vector(e.bundle.dirX[k], e.bundle.dirY[k], e.bundle.dirZ[k]);
            // A window of 64 triangles that wraps round: with 100 triangles and next at 64 it
            // covers 64 to 99, then 0 to 27. The list must not be empty, as its size is the
            // divisor.
            for (int i = 0; i < 64; ++i) e.triangles[(next + size_t(i)) % e.triangles.size()]->intersect(ray);
        }
        next += 64;
        allocations += tAllocations - before;
        tests += 64 * rayBundleLanes;
    }
    state.SetItemsProcessed(tests);
    state.counters["allocs_per_test"] = double(allocations) / double(tests);
}

void bundles(benchmark::State& state) {
    Expanded& e = expanded();
    HitBundle hits;
    double tmin[rayBundleLanes], tmax[rayBundleLanes];
    uint8_t active[rayBundleLanes];
    for (int k = 0; k < rayBundleLanes; ++k) {
        tmin[k] = 0.0;
        tmax[k] = 1e18;
        // Lists every lane by index; the uint8_t entries limit this to 256 lanes.
        active[k] = uint8_t(k);
    }
    long long tests = 0, allocations = 0;
    size_t next = 0;
    for (auto _ : state) {
        const long long before = tAllocations;
        for (int k = 0; k < rayBundleLanes; ++k) {
            // Reset each iteration so that hits on the previous window of triangles do not carry
            // over.
            hits.distance[k] = 1e18;
            hits.hit[k] = 0;
        }
        for (int i = 0; i < 64; ++i)
            e.triangles[(next + size_t(i)) % e.triangles.size()]->intersectBundle(e.bundle, hits, tmin, tmax, active,
                                                                               rayBundleLanes);
        next += 64;
        allocations += tAllocations - before;
        // One call tests a triangle against every lane, so 64 calls count as many tests as the
        // nested loops of singleRays.
        tests += 64 * rayBundleLanes;
    }
    state.SetItemsProcessed(tests);
    state.counters["allocs_per_test"] = double(allocations) / double(tests);
}

}  // namespace

BENCHMARK(expansion)->Unit(benchmark::kMicrosecond);
BENCHMARK(singleRays);
BENCHMARK(bundles);
