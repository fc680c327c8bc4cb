// Hair segments: ribbon tests per second over a million pooled static segments, single rays and
// 64-ray bundles in one run (counters single_tests_per_s, bundle_tests_per_s, bundle_over_single),
// the same for moving segments at the rays' times, and the heap allocations per ray (must be 0).
// Each iteration tests every ray against the next window of segments, so the segment's data
// stays in the cache from the second ray on; the cold row visits the segments in a shuffled
// order instead, one ray each.
//
// Traced rays: the same rays through the ray server's primitive tree over hair strands (expanded
// into segments when a ray first reaches them) and, where the Embree 3 kernels are installed,
// through their flat and round linear curves on the same segments with the same radii (a
// reference figure only; the product never links them). Counters rays_per_s for ours and, with
// the reference, flat_rays_per_s, round_rays_per_s, ours_over_flat and ours_over_round, all
// from one run; hit fractions tell that the rays meet the hair alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <type_traits>
#include <vector>

#include "AllocationCounter.h"
#include "HairBenchScene.h"

#ifdef QUIL_BENCH_EMBREE
#include "ReferenceRays.h"
#endif

using namespace QUtils;
using namespace hairbench;

namespace {

constexpr int kStrands = 125000;
constexpr int kWindow = 16384;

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
            Strand* strand = pushStrand(strands, generator, s, P, U, V);
            const size_t o = size_t(s) * kKnots;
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

#ifdef QUIL_BENCH_EMBREE
// The same segments as curves of one geometry: vertex (x, y, z, radius) per knot, a segment
// per pair of consecutive knots of a strand.
struct ReferenceCurves {
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = rtcNewScene(device);

    ReferenceCurves(const TracedHair& hair, RTCGeometryType type) {
        RTCGeometry geometry = rtcNewGeometry(device, type);
        const size_t n = hair.P.size();
        float* v = static_cast<float*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, 4 * sizeof(float), n));
        for (size_t i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k) v[4 * i + size_t(k)] = hair.P[i][k];
            v[4 * i + 3] = std::sqrt(ribbon::radiusSqr(hair.U[i], hair.V[i]));
        }
        const size_t segments = size_t(kTracedStrands) * (kKnots - 1);
        unsigned* first = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT, sizeof(unsigned), segments));
        for (size_t s = 0, i = 0; s < size_t(kTracedStrands); ++s)
            for (int k = 0; k + 1 < kKnots; ++k) first[i++] = unsigned(s * kKnots + size_t(k));
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    ~ReferenceCurves() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    long long trace(const std::vector<RayRecord>& rays) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        long long hits = 0;
        for (const RayRecord& r : rays) {
            RTCRayHit rh = referenceRay(float(r.origin.x), float(r.origin.y), float(r.origin.z), r.dir.x, r.dir.y, r.dir.z);
            rtcIntersect1(scene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
        return hits;
    }
};
#endif

void BM_TracedRays(benchmark::State& state) {
    static TracedHair hair;
#ifdef QUIL_BENCH_EMBREE
    static ReferenceCurves flat(hair, RTC_GEOMETRY_TYPE_FLAT_LINEAR_CURVE);
    static ReferenceCurves round(hair, RTC_GEOMETRY_TYPE_ROUND_LINEAR_CURVE);
    double flatSeconds = 0.0, roundSeconds = 0.0;
    long long flatHits = 0, roundHits = 0;
#endif
    double seconds = 0.0;
    long long rays = 0, hits = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        hits += hair.trace();
        seconds += secondsOf(start);
#ifdef QUIL_BENCH_EMBREE
        start = std::chrono::steady_clock::now();
        flatHits += flat.trace(hair.rays);
        flatSeconds += secondsOf(start);
        start = std::chrono::steady_clock::now();
        roundHits += round.trace(hair.rays);
        roundSeconds += secondsOf(start);
#endif
        rays += kTracedRays;
    }
    state.counters["segments"] = double(kTracedStrands) * (kKnots - 1);
    state.counters["rays_per_s"] = double(rays) / seconds;
    state.counters["hit_fraction"] = double(hits) / double(rays);
#ifdef QUIL_BENCH_EMBREE
    state.counters["flat_rays_per_s"] = double(rays) / flatSeconds;
    state.counters["round_rays_per_s"] = double(rays) / roundSeconds;
    state.counters["ours_over_flat"] = flatSeconds / seconds;
    state.counters["ours_over_round"] = roundSeconds / seconds;
    state.counters["flat_hit_fraction"] = double(flatHits) / double(rays);
    state.counters["round_hit_fraction"] = double(roundHits) / double(rays);
#endif
}
BENCHMARK(BM_TracedRays)->Unit(benchmark::kMillisecond);

}  // namespace
