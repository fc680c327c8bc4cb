// Particle leaves: intersection tests per second of static and moving disks and streaks (leaf
// intersect called directly on random rays) and, in the same run, of the pooled triangle test
// on two-triangle quads covering the same disks (counter disk_over_quads: how many times faster
// the disk test is). Box slab tests per second. Every figure comes with the heap allocations
// per test (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "geometry/simple/box/BoxPrimitive.h"
#include "geometry/simple/particles/Disks.h"
#include "geometry/simple/particles/Streaks.h"
#include "geometry/smoothed/Triangles.h"

using namespace QUtils;

namespace {

// Each list holds kLeaves leaves and each pass fires kRays rays at every one, so a list costs 1024
// * 64 = 65536 tests per iteration; the quad list holds two triangles per leaf and costs 131072.
constexpr int kLeaves = 1024;
constexpr int kRays = 64;

double secondsOf(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Leaves of radius 0.05 scattered in the unit cube facing -z, rays up the z axis through it.
struct LeafScene {
    StaticDiskList staticDisks;
    MovingDiskList movingDisks;
    StaticStreakList staticStreaks;
    MovingStreakList movingStreaks;
    StaticTriangleList quads;
    std::vector<RayRecord> rays;

    // The fixed seed repeats the same random sequence in each run. Leaf i of every list is built
    // around the same centre c, so the lists face the same rays at the same places and their times
    // can be compared.
    LeafScene() {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), jitter(-0.01f, 0.01f);
        const float r = 0.05f;
        const Vector facing(0, 0, -1), velocity(0.02f, 0.01f, 0);
        for (int i = 0; i < kLeaves; ++i) {
            const Vector c(unit(rng), unit(rng), unit(rng));
            staticDisks.push()->setup(c, facing, r);
            // Just the centre differs between the two ends of the interval 0 to 1; facing and
            // radius are passed twice unchanged.
            movingDisks.push()->setup(c, c + velocity, facing, facing, r, r, 0.0f, 1.0f);
            staticStreaks.push()->setup(c, velocity, 0.1f, facing, r);
            movingStreaks.push()->setup(c, c + velocity, velocity, velocity, 0.1f, 0.1f, facing, facing, r, r, 0.0f,
                                        1.0f);
            // Corners of a square of side 2r = 0.1 around c in the plane of the disk, so the quad
            // encloses the disk. Its two triangles share the diagonal a-e.
            const Vector a = c + Vector(-r, -r, 0), b = c + Vector(r, -r, 0), e = c + Vector(r, r, 0),
                         f = c + Vector(-r, r, 0);
            // Triangle ids run in pairs: leaf 3 gets 6 and 7.
            StaticTriangle* lower = createStaticTriangle(quads, nullptr, uint32_t(2 * i));
            lower->p[0] = a, lower->p[1] = b, lower->p[2] = e;
            StaticTriangle* upper = createStaticTriangle(quads, nullptr, uint32_t(2 * i + 1));
            upper->p[0] = a, upper->p[1] = e, upper->p[2] = f;
        }
        for (int i = 0; i < kRays; ++i) {
            RayRecord ray;
            // Rays start one unit in front of the cube. With at most 0.01 of sideways drift per
            // unit of z, a ray has moved no more than 0.02 in x or y when it reaches z = 1.
            ray.origin = TracePoint(unit(rng), unit(rng), -1.0);
            ray.dir = Vector(jitter(rng), jitter(rng), 1.0f);
            // The time falls inside the interval 0 to 1 that the moving leaves were set up with.
            ray.time = unit(rng);
            rays.push_back(ray);
        }
    }
    ~LeafScene() {
        staticDisks.clear();
        movingDisks.clear();
        staticStreaks.clear();
        movingStreaks.clear();
        quads.clear();
    }
};

// Seconds spent testing every ray against every leaf of the list (each test a full one).
template <class List>
double timeTests(List& list, std::vector<RayRecord>& rays, long long& hits) {
    const auto start = std::chrono::steady_clock::now();
    for (auto* n = list.head; n; n = n->next)
        for (RayRecord& ray : rays) {
            // A hit left over from the previous leaf would shorten the ray and let later tests end
            // early, so the distance is put back before each test. The reset is part of the
            // measured time for every list alike.
            ray.hitDistance = 1e18;
            hits += n->object.intersect(ray);
        }
    return secondsOf(start);
}

void BM_ParticleLeafTests(benchmark::State& state) {
    LeafScene scene;
    // Slots follow the order of the calls below: static disks, moving disks, static streaks,
    // moving streaks, quads.
    double seconds[5] = {};
    long long tests = 0, hits = 0, allocations = 0;
    for (auto _ : state) {
        const long long before = tAllocations;
        seconds[0] += timeTests(scene.staticDisks, scene.rays, hits);
        seconds[1] += timeTests(scene.movingDisks, scene.rays, hits);
        seconds[2] += timeTests(scene.staticStreaks, scene.rays, hits);
        seconds[3] += timeTests(scene.movingStreaks, scene.rays, hits);
        seconds[4] += timeTests(scene.quads, scene.rays, hits);
        allocations += tAllocations - before;
        // Counts the tests of one list, not of all five; a quad counts once although both its
        // triangles are tested.
        tests += kLeaves * kRays;
    }
    // Using the hit count keeps the compiler from dropping the intersection calls.
    benchmark::DoNotOptimize(hits);
    state.counters["static_disk_tests_per_s"] = double(tests) / seconds[0];
    state.counters["moving_disk_tests_per_s"] = double(tests) / seconds[1];
    state.counters["static_streak_tests_per_s"] = double(tests) / seconds[2];
    state.counters["moving_streak_tests_per_s"] = double(tests) / seconds[3];
    state.counters["quad_tests_per_s"] = double(tests) / seconds[4];  // a quad is two triangle tests
    // Both times cover the same number of leaves and rays, so the count cancels: 6 ms for quads
    // against 2 ms for disks gives 3.
    state.counters["disk_over_quads"] = seconds[4] / seconds[0];
    // Six tests per leaf and ray: four from the disk and streak lists and two from the quad's
    // triangles.
    state.counters["allocations_per_test"] = double(allocations) / double(6 * tests);
    state.SetItemsProcessed(6 * tests);
}
BENCHMARK(BM_ParticleLeafTests);

void BM_BoxSlabTests(benchmark::State& state) {
    BoxPrimitive box;
    // A rotation about z with cosine 0.8 and sine 0.6 (0.64 + 0.36 = 1), so the box is not aligned
    // with the axes.
    const Matrix turn(Vector(0.8f, 0.6f, 0), Vector(-0.6f, 0.8f, 0), Vector(0, 0, 1));
    const TraceTransform toWorld(turn, TracePoint(0.5, 0.5, 0.5));
    // makeInverse works in place, so it is applied to a copy; toWorld is still needed by setup.
    TraceTransform toObject = toWorld;
    toObject.makeInverse();
    box.setup(nullptr, toWorld, toObject, turn, Vector(0.5f, 0.5f, 0.5f), StaticBox(), 0);
    // Built for its rays alone; the leaves are not tested here.
    LeafScene scene;
    long long tests = 0, hits = 0, allocations = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const long long before = tAllocations;
        const auto start = std::chrono::steady_clock::now();
        // The one box is tested kLeaves times per ray, which gives the same 65536 tests per
        // iteration as a leaf list.
        for (int k = 0; k < kLeaves; ++k)
            for (RayRecord& ray : scene.rays) {
                ray.hitDistance = 1e18;
                hits += box.intersect(ray);
            }
        seconds += secondsOf(start);
        allocations += tAllocations - before;
        tests += kLeaves * kRays;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["box_tests_per_s"] = double(tests) / seconds;
    state.counters["allocations_per_test"] = double(allocations) / double(tests);
    state.SetItemsProcessed(tests);
}
BENCHMARK(BM_BoxSlabTests);

}  // namespace
