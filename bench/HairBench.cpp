// Hair segments: ribbon tests per second over a million pooled static segments, single rays and
// 64-ray bundles in one run (counters single_tests_per_s, bundle_tests_per_s, bundle_over_single),
// the same for moving segments at the rays' times, and the heap allocations per ray (must be 0).
// Each iteration tests every ray against the next window of segments, so the segment's data
// stays in the cache from the second ray on; the cold row visits the segments in a shuffled
// order instead, one ray each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <type_traits>
#include <vector>

#include "AllocationCounter.h"
#include "geometry/hair/HairPrimitives.h"

using namespace QUtils;

namespace {

constexpr int kKnots = 9;  // 8 segments a strand
constexpr int kStrands = 125000;
constexpr int kWindow = 16384;

class BenchGenerator : public HairGeneratorBase {
public:
    int getNumSides() override { return 4; }
    int getDefaultNumKnots() override { return kKnots; }
    void getSideTables(float*& c, float*& s) override { c = s = nullptr; }
    int useFlatNormals() override { return 0; }
};

// Strands standing in the unit square, rays going up through it: many tests hit.
template <class Strand, class Segment>
struct HairScene {
    BenchGenerator generator;
    SubPrimitiveList<Strand> strands;
    std::vector<Vector> P, U, V, dP, dU, dV;
    std::vector<Segment*> segments;
    OnDemandRaycaster raycaster;
    RayBundle rays;
    double tMin[rayBundleLanes], tMax[rayBundleLanes];
    uint8_t lanes[rayBundleLanes];
    RayRecord single[rayBundleLanes];

    HairScene() {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), jitter(-0.02f, 0.02f);
        const size_t n = size_t(kStrands) * kKnots;
        P.resize(n);
        U.resize(n);
        V.resize(n);
        dP.assign(n, Vector(0.0f, 0.01f, 0.0f));
        dU.assign(n, Vector());
        dV.assign(n, Vector());
        for (int s = 0; s < kStrands; ++s) {
            const float x = unit(rng), z = unit(rng);
            for (int k = 0; k < kKnots; ++k) {
                const size_t i = size_t(s) * kKnots + size_t(k);
                P[i] = Vector(x + jitter(rng), float(k) / kKnots, z + jitter(rng));
                U[i] = Vector(0.01f, 0.0f, 0.0f);
                V[i] = Vector(0.0f, 0.0f, 0.01f);
            }
            Strand* strand = strands.push();
            strand->primitiveId = uint32_t(s);
            strand->generator = &generator;
            const size_t o = size_t(s) * kKnots;
            strand->positions = &P[o];
            strand->uAxes = &U[o];
            strand->vAxes = &V[o];
            if constexpr (std::is_same<Strand, MovingHairStrand>::value) {
                strand->t0 = 0.0f;
                strand->t1 = 1.0f;
                strand->positionVelocities = &dP[o];
                strand->uAxisVelocities = &dU[o];
                strand->vAxisVelocities = &dV[o];
            }
            strand->generateChildren(&raycaster, 0);
            strand->segments.forEach([&](Segment& seg) { segments.push_back(&seg); });
        }
        for (int i = 0; i < rayBundleLanes; ++i) {
            rays.originX[i] = unit(rng);
            rays.originY[i] = unit(rng);
            rays.originZ[i] = -1.0f;
            rays.dirX[i] = jitter(rng);
            rays.dirY[i] = jitter(rng);
            rays.dirZ[i] = 1.0f;
            rays.time[i] = unit(rng);
            rays.skipID[i] = 0xFFFFFFFFu;
            tMin[i] = 0.0;
            tMax[i] = 1e18;
            lanes[i] = uint8_t(i);
            single[i].origin = TracePoint(rays.originX[i], rays.originY[i], rays.originZ[i]);
            single[i].dir = Vector(rays.dirX[i], rays.dirY[i], rays.dirZ[i]);
            single[i].time = rays.time[i];
        }
    }
    ~HairScene() {
        strands.forEach([](Strand& s) { s.segments.clear(); });
        strands.clear();
    }
};

double secondsOf(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StaticSegments_SingleAndBundle(benchmark::State& state) {
    static HairScene<StaticHairStrand, StaticHairSegmentLine> scene;
    HitBundle hits;
    double singleSeconds = 0.0, bundleSeconds = 0.0;
    long long tests = 0, hitCount = 0, allocations = 0;
    size_t next = 0;
    for (auto _ : state) {
        const size_t first = next;
        next = (next + kWindow) % (scene.segments.size() - kWindow);
        const long long before = tAllocations;
        auto start = std::chrono::steady_clock::now();
        for (size_t s = first; s < first + kWindow; ++s)
            for (RayRecord& r : scene.single) {
                r.hitDistance = 1e18;
                hitCount += scene.segments[s]->intersect(r) != 0;
            }
        singleSeconds += secondsOf(start);
        start = std::chrono::steady_clock::now();
        for (size_t s = first; s < first + kWindow; ++s) {
            for (int i = 0; i < rayBundleLanes; ++i) hits.distance[i] = 1e18;
            scene.segments[s]->intersectBundle(scene.rays, hits, scene.tMin, scene.tMax, scene.lanes, rayBundleLanes);
        }
        bundleSeconds += secondsOf(start);
        allocations += tAllocations - before;
        tests += kWindow * rayBundleLanes;
    }
    benchmark::DoNotOptimize(hitCount);
    benchmark::DoNotOptimize(hits);
    state.counters["segments"] = double(scene.segments.size());
    state.counters["single_tests_per_s"] = double(tests) / singleSeconds;
    state.counters["bundle_tests_per_s"] = double(tests) / bundleSeconds;
    state.counters["bundle_over_single"] = singleSeconds / bundleSeconds;
    state.counters["hit_fraction"] = double(hitCount) / double(tests);
    state.counters["allocations_per_ray"] = double(allocations) / double(2 * tests);
}
BENCHMARK(BM_StaticSegments_SingleAndBundle)->Unit(benchmark::kMillisecond);

void BM_MovingSegments_Single(benchmark::State& state) {
    static HairScene<MovingHairStrand, MovingHairSegmentLine> scene;
    double seconds = 0.0;
    long long tests = 0, hitCount = 0, allocations = 0;
    size_t next = 0;
    for (auto _ : state) {
        const size_t first = next;
        next = (next + kWindow) % (scene.segments.size() - kWindow);
        const long long before = tAllocations;
        const auto start = std::chrono::steady_clock::now();
        for (size_t s = first; s < first + kWindow; ++s)
            for (RayRecord& r : scene.single) {
                r.hitDistance = 1e18;
                hitCount += scene.segments[s]->intersect(r) != 0;
            }
        seconds += secondsOf(start);
        allocations += tAllocations - before;
        tests += kWindow * rayBundleLanes;
    }
    benchmark::DoNotOptimize(hitCount);
    state.counters["moving_tests_per_s"] = double(tests) / seconds;
    state.counters["allocations_per_ray"] = double(allocations) / double(tests);
}
BENCHMARK(BM_MovingSegments_Single)->Unit(benchmark::kMillisecond);

// Cold tests: one ray per segment, the segments visited in a shuffled order over the whole
// million, so that each test reads data that is not in the cache (as a ray walking a large
// tree does). Counter cold_tests_per_s; hits are counted so that nothing is skipped.
void BM_StaticSegments_Cold(benchmark::State& state) {
    static HairScene<StaticHairStrand, StaticHairSegmentLine> scene;
    static const std::vector<uint32_t> order = [] {
        std::vector<uint32_t> o(scene.segments.size());
        for (size_t i = 0; i < o.size(); ++i) o[i] = uint32_t(i);
        std::shuffle(o.begin(), o.end(), std::mt19937(5));
        return o;
    }();
    double seconds = 0.0;
    long long tests = 0, hitCount = 0;
    size_t next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kWindow * 8; ++i, next = (next + 1) % order.size()) {
            RayRecord& r = scene.single[next % rayBundleLanes];
            r.hitDistance = 1e18;
            hitCount += scene.segments[order[next]]->intersect(r) != 0;
        }
        seconds += secondsOf(start);
        tests += kWindow * 8;
    }
    benchmark::DoNotOptimize(hitCount);
    state.counters["cold_tests_per_s"] = double(tests) / seconds;
}
BENCHMARK(BM_StaticSegments_Cold)->Unit(benchmark::kMillisecond);

}  // namespace
