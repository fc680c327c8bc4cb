// Direction sampling of the main material per sample: the Ward, Blinn and Phong policies'
// sampleDirection (lobe, edge handling, differentials and ray written into a spawned context)
// and theQuilSampleDir followed by theQuilPdf of its direction, each timed in the same run as a
// cosine-weighted hemisphere sample written here (the cheapest useful direction sampler).
//
// Counters: ns_per_dir, ns_cosine, ratio (lobe over cosine), allocs_per_dir (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "materials/main/core/BlinnReflectionSampler.h"
#include "materials/main/core/PhongReflectionSampler.h"
#include "materials/main/core/ShadingMath.h"
#include "materials/main/core/TheQuilModel.h"
#include "materials/main/core/WardReflectionSampler.h"
#include "qutils/QuilContext.h"

#include "ProcessMallocCounter.h"

namespace {

using namespace QUtils;

constexpr int samples = 4096;

struct BenchHit {
    BenchHit() : frame(frameFromNormal(normal)), inverse(frame) {
        invertMatrix(inverse);
        sc.rayDir = normalize(Vector(0.4f, 0.1f, -0.9f));
        sc.dDdx = Vector(0.01f, 0.0f, 0.0f);
        sc.dDdy = Vector(0.0f, 0.01f, 0.0f);
        spawned = sc.newSpawnContext(2, Color(1.0f, 1.0f, 1.0f), 0x9002, normal);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < samples; ++i) u.push_back({unit(random), unit(random)});
    }
    ~BenchHit() { sc.releaseContext(spawned); }

    template <class Policy>
    void setUp(Policy& policy, float param) {
        policy.param = param;
        policy.frame = &frame;
        policy.inverseFrame = &inverse;
        policy.normal = policy.gnormal = normal;
        policy.viewSign = -1.0f;
        policy.fixDarkEdges = 1;
    }

    Vector normal = normalize(Vector(0.1f, 0.2f, 1.0f));
    Matrix frame, inverse;
    QuilContext sc;
    QuilContext* spawned;
    std::vector<std::pair<float, float>> u;
};

BenchHit& hit() {
    static BenchHit h;
    return h;
}

// Nanoseconds per sample of one pass over the sample values; the pass's heap allocations are
// added to allocations.
template <class Sample>
double nsPerSample(Sample sample, double& sink, long long& allocations) {
    const long long before = gAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& uv : hit().u) sink += sample(uv.first, uv.second);
    const auto end = std::chrono::steady_clock::now();
    allocations += gAllocations.load() - before;
    return std::chrono::duration<double, std::nano>(end - start).count() / samples;
}

double cosineSample(float u1, float u2) {
    const BenchHit& h = hit();
    const float phi = 6.2831855f * u2, s = std::sqrt(1.0f - u1);
    const Vector r = h.frame * Vector(s * std::cos(phi), s * std::sin(phi), std::sqrt(u1));
    return r.x + 2.0f * std::sqrt(u1);
}

void BM_Direction(benchmark::State& state) {
    BenchHit& h = hit();
    WardReflectionSampler ward;
    BlinnReflectionSampler blinn;
    PhongReflectionSampler phong;
    h.setUp(ward, 0.05f);
    h.setUp(blinn, 40.0f);
    h.setUp(phong, 40.0f);
    phong.frame = phong.inverseFrame = &h.frame;  // the stretch of an isotropic hit: its frame
    phong.reflectDir = mirrorAbout(h.sc.rayDir, h.normal);
    phong.lobeU = h.frame[0];
    phong.lobeV = normalize(cross(phong.reflectDir, h.frame[0]));
    const int which = int(state.range(0));
    auto lobe = [&](float u1, float u2) -> double {
        h.spawned->samplingValues[1] = u2;
        switch (which) {
            case 0: return ward.sampleDirection(h.sc, *h.spawned, u1, 0) + h.spawned->rayProbability;
            case 1: return blinn.sampleDirection(h.sc, *h.spawned, u1, 0) + h.spawned->rayProbability;
            case 2: return phong.sampleDirection(h.sc, *h.spawned, u1, 0) + h.spawned->rayProbability;
            default: {
                float density;
                const Vector r = theQuilSampleDir(u1, u2, 0.6f, h.sc.rayDir, h.frame, density, h.inverse);
                return density + theQuilPdf(r, 0.6f, h.sc.rayDir, h.frame, h.inverse);
            }
        }
    };
    double sink = 0.0, ns = 0.0, reference = 0.0;
    long long allocations = 0;
    for (auto _ : state) {
        reference += nsPerSample(cosineSample, sink, allocations);
        ns += nsPerSample(lobe, sink, allocations);
    }
    benchmark::DoNotOptimize(sink);
    const double runs = double(state.iterations());
    state.counters["ns_per_dir"] = ns / runs;
    state.counters["ns_cosine"] = reference / runs;
    state.counters["ratio"] = ns / reference;
    state.counters["allocs_per_dir"] = double(allocations) / (runs * 2 * samples);
}

}  // namespace

BENCHMARK(BM_Direction)->ArgName("ward0_blinn1_phong2_own3")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
