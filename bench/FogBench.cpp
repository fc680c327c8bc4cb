// Environment fog hot paths: shading a segment (uniform fog, the stepped march with four
// texture samples, the single-sample march), the gizmo's interval and fade-distance queries on
// a closed mesh of 10^4 triangles, and what they are measured against.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "FogBenchScene.h"
#include "ProcessMallocCounter.h"
#include "volumes/fog/GizmoMesh.h"

#ifdef QUIL_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

using namespace QUtils;

using fogbench::FogKind;

// Times the shading of one fog segment in three set-ups, then interval and fade-distance queries
// on a triangle sphere beside other ways of answering them. Shading repeats sampleSegment on
// thread 0's context of a scene that must have begun. The mesh benchmarks share one sphere and one
// gizmo, each built on first use and then kept, so set-up stays outside the timed loops. Query
// lists come from fixed seeds, which gives both sides of a comparison the same inputs.
void shadeSegments(benchmark::State& state, FogKind kind) {
    fogbench::SegmentScene scene(kind, 1);
    scene.begin();
    QuilVolume* volume = scene.volume;
    QuilContext& sc = scene.segmentContext(0);
    volume->sampleSegment(sc);  // grows the thread's context stack once
    // Read after the warm-up call, so the one-time stack growth stays out of allocs/call.
    const long long before = gAllocations.load();
    for (auto _ : state) {
        volume->sampleSegment(sc);
        benchmark::DoNotOptimize(sc.mtlResult.color);
    }
    state.counters["allocs/call"] = double(gAllocations.load() - before) / double(state.iterations());
    state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The kind changes only the fog's parameters: Uniform attaches no density texture, Stepped
// attaches it with 4 subdivs, SingleSample with 1.
void BM_ShadeUniformFog(benchmark::State& state) { shadeSegments(state, FogKind::Uniform); }
void BM_ShadeSteppedMarch(benchmark::State& state) { shadeSegments(state, FogKind::Stepped); }
void BM_ShadeSingleSampleMarch(benchmark::State& state) { shadeSegments(state, FogKind::SingleSample); }
BENCHMARK(BM_ShadeUniformFog);
BENCHMARK(BM_ShadeSteppedMarch);
BENCHMARK(BM_ShadeSingleSampleMarch);

// A closed unit sphere of 50 x 100 quads (10^4 triangles, those at the poles degenerate).
struct Sphere {
    std::vector<Vector> vertices;
    std::vector<unsigned> faces;
    Sphere() {
        const int rings = 50, segments = 100;
        const double pi = 3.14159265358979323846;
        for (int i = 0; i <= rings; ++i)
            for (int j = 0; j < segments; ++j) {
                // phi stops one step short of a full turn, and the faces close the seam by
                // wrapping. At i = 0 the 100 vertices of the ring coincide at the pole.
                const double theta = pi * i / rings, phi = 2 * pi * j / segments;
                vertices.emplace_back(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                      float(std::cos(theta)));
            }
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j) {
                // The modulo joins the last column to the first: for i = 0, j = 99, a = 99, b = 0,
                // c = 199 and d = 100, giving triangles (99, 199, 100) and (99, 100, 0). Without
                // it b would land on the next ring.
                const unsigned a = i * segments + j, b = i * segments + (j + 1) % segments;
                const unsigned c = a + segments, d = b + segments;
                faces.insert(faces.end(), {a, c, d, a, d, b});
            }
    }
};

const Sphere& sphere() {
    static Sphere s;
    return s;
}

fog::GizmoMesh& sphereGizmo() {
    // The lambda runs on the first call only. The mesh is never deleted, so the returned reference
    // holds until the process exits.
    static fog::GizmoMesh* mesh = [] {
        auto* m = new fog::GizmoMesh;
        const Sphere& s = sphere();
        // Triangles are numbered from 1: f = 0 gets 1 and the last, f = 29997, gets 10000.
        for (size_t f = 0; f < s.faces.size(); f += 3)
            m->addTriangle(s.vertices[s.faces[f]], s.vertices[s.faces[f + 1]], s.vertices[s.faces[f + 2]],
                           int(f / 3) + 1);
        m->build(nullptr, 1);
        return m;
    }();
    return *mesh;
}

// Segments between random points of the sphere of radius 2 around the gizmo.
std::vector<std::pair<Vector, Vector>> segments(int n) {
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    auto onShell = [&] {
        // Three independent normal draws have no preferred direction, so normalizing them spreads
        // the points evenly over the shell.
        const Vector v(normal(random), normal(random), normal(random));
        return normalize(v) * 2.0f;
    };
    std::vector<std::pair<Vector, Vector>> out;
    // The first point lies at radius 2 and the second at 0.6, so each segment starts outside the
    // unit sphere and ends inside it.
    for (int i = 0; i < n; ++i) out.emplace_back(onShell(), onShell() * 0.3f);
    return out;
}

void BM_GizmoIntervals(benchmark::State& state) {
    fog::GizmoMesh& mesh = sphereGizmo();
    const auto queries = segments(1024);
    fog::GizmoInterval records[256];
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index because 1024 is a power of two; the list size and the mask must
        // change together.
        const auto& q = queries[i++ & 1023];
        benchmark::DoNotOptimize(mesh.getIntervals(0, q.first, q.second, records, 256, nullptr));
    }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GizmoIntervals);

#ifdef QUIL_BENCH_EMBREE
// Embree 3 on the same triangles, every hit along each segment collected by restarting the ray
// beyond the last hit.
void BM_EmbreeAllHits(benchmark::State& state) {
    const Sphere& s = sphere();
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, s.vertices.size()));
    for (size_t i = 0; i < s.vertices.size(); ++i)
        for (int k = 0; k < 3; ++k) v[3 * i + k] = s.vertices[i][k];
    auto* f = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, s.faces.size() / 3));
    std::copy(s.faces.begin(), s.faces.end(), f);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    // The scene has to be committed after the geometry is attached and before the first ray is
    // traced.
    rtcCommitScene(scene);
    const auto queries = segments(1024);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    size_t i = 0;
    for (auto _ : state) {
        const auto& q = queries[i++ & 1023];
        const Vector span = q.second - q.first;
        const float length = span.length();
        // With a unit direction, tnear and tfar are distances, so a tfar of length ends the ray at
        // the second point.
        const Vector d = span / length;
        int hits = 0;
        float tnear = 0.0f;
        for (;;) {
            // The ray is rebuilt on each pass because a hit overwrites tfar with its distance.
            RTCRayHit rh{};
            rh.ray.org_x = q.first.x, rh.ray.org_y = q.first.y, rh.ray.org_z = q.first.z;
            rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
            rh.ray.tnear = tnear;
            rh.ray.tfar = length;
            rh.ray.mask = 0xFFFFFFFFu;
            // A miss leaves geomID untouched, so this preset value is what ends the loop.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &rh);
            if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) break;
            ++hits;
            // Steps past the hit just found so that it is not reported again. Between 1 and 2
            // floats lie about 1.2e-7 apart, so 1e-6 moves tnear by roughly eight of them.
            tnear = rh.ray.tfar + 1e-6f;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_EmbreeAllHits);
#endif

std::vector<Vector> fadePoints(int n) {
    std::mt19937 random(5);
    // The cube reaches beyond the unit sphere, so points fall both inside and outside it.
    std::uniform_real_distribution<float> coordinate(-1.3f, 1.3f);
    std::vector<Vector> out;
    for (int i = 0; i < n; ++i) out.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    return out;
}

void BM_GizmoFadeDistance(benchmark::State& state) {
    fog::GizmoMesh& mesh = sphereGizmo();
    const auto points = fadePoints(1024);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(mesh.getFadeDistance(points[i++ & 1023], 0.25f));
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GizmoFadeDistance);

// The exact distance from p to triangle abc (closest point by regions).
float triangleDistance(const Vector& p, const Vector& a, const Vector& b, const Vector& c) {
    const Vector ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    // Both projections fall behind a, so the corner a is closest.
    if (d1 <= 0 && d2 <= 0) return ap.length();
    const Vector bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return bp.length();
    const float vc = d1 * d4 - d3 * d2;
    // vc is the unscaled weight of c; at or below zero, p projects onto or beyond edge ab. With a
    // = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.5,-1,0), d1 = 0.5, d3 = -0.5 and vc = -1, so
    // the closest point is halfway along ab and the distance is 1. A pole triangle whose c equals
    // a has vc = 0 and ends here at the latest, before the division by va + vb + vc.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return (p - (a + ab * (d1 / (d1 - d3)))).length();
    const Vector cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return cp.length();
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return (p - (a + ac * (d2 / (d2 - d6)))).length();
    const float va = d3 * d6 - d5 * d4;
    // d4 - d3 and d5 - d6 are the projections onto bc measured from b and from c; their sum is the
    // squared length of bc.
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).length();
    const float denom = 1.0f / (va + vb + vc);
    return (p - (a + ab * (vb * denom) + ac * (vc * denom))).length();
}

void BM_BruteForceFadeDistance(benchmark::State& state) {
    const Sphere& s = sphere();
    const auto points = fadePoints(1024);
    size_t i = 0;
    for (auto _ : state) {
        const Vector& p = points[i++ & 1023];
        // Starting at 0.25 caps the result at the same distance that is passed to getFadeDistance.
        float best = 0.25f;
        for (size_t f = 0; f < s.faces.size(); f += 3)
            best = std::min(best, triangleDistance(p, s.vertices[s.faces[f]], s.vertices[s.faces[f + 1]],
                                                   s.vertices[s.faces[f + 2]]));
        benchmark::DoNotOptimize(best);
    }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BruteForceFadeDistance);

}  // namespace
