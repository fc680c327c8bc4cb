// The subsurface material's multiple scattering: the tree over the pre-pass samples (build
// time, nodes, memory and a digest of the tree and its answers for 10^4 to 10^6 samples), a
// lookup's cost and error against interpolation_accuracy beside a brute-force dipole sum over
// every sample written here (ratio of times, mean relative error), heap allocations per lookup
// (zero), and the per-frame inversion of the albedo table. The layered material BRDFSSS2Complex: ns per light sample of its
// three layers against BRDFSSS2's sampler alone (ratio), and its per-hit set-up with the heap
// allocations per hit once the pools are warm (zero).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "BSDFPluginBench.h"
#include "MallocCounter.h"
#include "materials/brdfs/sss/IlluminationMap.h"
#include "materials/brdfs/sss/SSSPrepassMap.h"
#include "qutils/IrradianceSample.h"

namespace {

using namespace QUtils;

// A core map holding n samples on a wavy unit square, lit by a smooth field.
class SampleMap : public IrradianceMap {
public:
    explicit SampleMap(int n) : records(size_t(n)) {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (IrradianceSampleRecord& r : records) {
            const float x = unit(random), y = unit(random);
            r = {};
            r.point = Vector(x, y, 0.05f * std::sin(6.0f * x) * std::cos(4.0f * y));
            r.packedIrradiance = encodeIrradiance(Color(1.0f + 0.5f * std::sin(3.0f * x), 1.0f + y, 2.0f - x * y));
        }
    }
    int init(int, const IrradianceMapSettings*, int) override { return 1; }
    Color lookup(QuilContext&, IrradianceSampler&, float, const Color&, int) override { return Color(); }
    void enumSamples(EnumIrradianceSamplesCallback& callback) override {
        for (IrradianceSampleRecord& r : records)
            if (!callback.addSample(&r)) return;
    }
    int getNumSamples() override { return int(records.size()); }
    void finish(int) override {}
    std::vector<IrradianceSampleRecord> records;
};

// Scatter radius about 0.05 units: a few hundred samples of 10^5 within reach.
const float sigmaTr[3] = {20.0f, 30.0f, 45.0f}, zr[3] = {0.02f, 0.014f, 0.009f}, zv[3] = {0.1f, 0.07f, 0.045f},
            albedo[3] = {0.9f, 0.8f, 0.7f};
const DipoleCoefficients coefficients = {sigmaTr, zr, zv, albedo};

Color treeLookup(const IlluminationMap& tree, const Vector& P) {
    Color E, W;
    tree.evalTree(tree.getRoot(), P, E, W, coefficients);
    for (int c = 0; c < 3; ++c)
        if (W[c] > 1e-6f) E[c] /= W[c];
    return E;
}

// Every sample weighed by the dipole profile at its distance.
Color bruteForce(const SampleMap& map, const Vector& P) {
    Color result;
    for (int c = 0; c < 3; ++c) {
        double e = 0.0, w = 0.0;
        for (const IrradianceSampleRecord& r : map.records) {
            const double d2 = (r.point - P).lengthSqr();
            const double dr = std::sqrt(zr[c] * zr[c] + d2), dv = std::sqrt(zv[c] * zv[c] + d2);
            const double R = albedo[c] / 4.0 *
                             (zr[c] * (sigmaTr[c] * dr + 1.0) * std::exp(-sigmaTr[c] * dr) / (dr * dr * dr) +
                              zv[c] * (sigmaTr[c] * dv + 1.0) * std::exp(-sigmaTr[c] * dv) / (dv * dv * dv));
            e += decodeIrradiance(r.packedIrradiance)[c] * R;
            w += R;
        }
        result[c] = float(w > 1e-6 ? e / w : e);
    }
    return result;
}

Vector lookupPoint(int i) {
    const float u = 0.05f + 0.9f * float((i * 37) % 101) / 101.0f, v = 0.05f + 0.9f * float((i * 61) % 103) / 103.0f;
    return Vector(u, v, 0.05f * std::sin(6.0f * u) * std::cos(4.0f * v));
}

// A 32-bit FNV-1a digest of every node in depth-first order (cells, sums, counts) and of the
// answers of a few lookups: two builds that agree bit for bit print the same digest.
class TreeDigest {
public:
    explicit TreeDigest(const IlluminationMap& tree) {
        addNode(tree.getRoot());
        for (int i = 0; i < 64; ++i) {
            const Color answer = treeLookup(tree, lookupPoint(i));
            addFloats(&answer.r, 3);
        }
    }
    uint32_t value = 2166136261u;

private:
    void addBytes(const void* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) value = (value ^ static_cast<const unsigned char*>(bytes)[i]) * 16777619u;
    }
    void addFloats(const float* f, int n) { addBytes(f, sizeof(float) * size_t(n)); }
    void addNode(const IlluminationNode* node) {
        if (!node) return;
        addFloats(&node->positionSum.x, 3);
        addFloats(&node->irradianceSum.r, 3);
        addFloats(&node->boxMin.x, 3);
        addFloats(&node->boxMax.x, 3);
        addFloats(&node->weight, 1);
        addBytes(&node->count, sizeof node->count);
        addNode(node->left);
        addNode(node->right);
    }
};

void BM_SubsurfaceTreeBuild(benchmark::State& state) {
    SampleMap map(int(state.range(0)));
    IlluminationMap tree;
    // The first build of a size also pays for the system's first touch of its fresh pages; the
    // timed builds after it find them mapped, as a render's later frames do.
    const auto firstStart = std::chrono::steady_clock::now();
    tree.build(map, 1.0f);
    const double firstSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstStart).count();
    for (auto _ : state) tree.build(map, 1.0f);
    state.counters["first_build_ms"] = firstSeconds * 1e3;
    state.counters["tree_digest"] = double(TreeDigest(tree).value);
    state.counters["nodes"] = double(tree.getNumNodes());
    state.counters["node_bytes"] = double(tree.getMemoryUsage());
    state.counters["samples"] = double(map.records.size());
}

// ns per lookup, the brute force's ns per lookup over it, and the mean relative error.
void BM_SubsurfaceLookup(benchmark::State& state) {
    static SampleMap map(100000);
    const float accuracy = float(state.range(0)) / 4.0f;
    IlluminationMap tree;
    tree.build(map, accuracy);
    const int points = 64;
    std::vector<Color> exact;
    const auto bruteStart = std::chrono::steady_clock::now();
    for (int i = 0; i < points; ++i) exact.push_back(bruteForce(map, lookupPoint(i)));
    const double bruteNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - bruteStart).count() / points;
    double error = 0.0;
    for (int i = 0; i < points; ++i) {
        const Color got = treeLookup(tree, lookupPoint(i));
        for (int c = 0; c < 3; ++c) error += std::fabs(got[c] - exact[size_t(i)][c]) / exact[size_t(i)][c];
    }
    long calls = 0;
    double sink = 0.0;
    allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        countingAllocations = true;
        for (int i = 0; i < points; ++i) sink += treeLookup(tree, lookupPoint(i)).g;
        countingAllocations = false;
        calls += points;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
    benchmark::DoNotOptimize(sink);
    state.counters["accuracy"] = accuracy;
    state.counters["ns_per_lookup"] = ns;
    state.counters["brute_force_ratio"] = bruteNs / ns;
    state.counters["mean_rel_error"] = error / (3.0 * points);
    state.counters["allocs_per_lookup"] = double(allocations.load()) / double(calls);
}

void BM_SubsurfaceAlbedoTable(benchmark::State& state) {
    SSSPrepassMap profile;
    profile.ior = 1.5f;
    for (auto _ : state) {
        profile.computeAlbedoTable();
        benchmark::DoNotOptimize(profile.albedoTable[64][0]);
    }
}

// A plug-in of quil_BRDFSSS2 with its defaults, begun for one render thread.
struct BenchMaterial : BenchBSDFPlugin {
    explicit BenchMaterial(const char* type) : BenchBSDFPlugin("BRDFSSS2", type) { begin(1); }
};

BenchMaterial& material(int complex) {
    static BenchMaterial alone("BRDFSSS2"), layered("BRDFSSS2Complex");
    return complex ? layered : alone;
}

// A camera hit on the plane z = 0 seen from (0, -6, 8).
void cameraHit(QuilContext& sc) {
    sc.bumpedNormal = sc.geomNormal = sc.smoothNormal = Vector(0.0f, 0.0f, 1.0f);
    sc.rayDir = Vector(0.0f, 0.6f, -0.8f);
    sc.rayOrigin = TracePoint(0.0, -6.0, 8.0);
    sc.hitDistance = 10.0;
    sc.rayFlags = QuilContext::RAY_CAMERA;
}

// ns of one light sample (eval with both parts asked for) at a camera hit.
double lightSampleNs(int complex, int samples) {
    BenchMaterial& m = material(complex);
    QuilContext& sc = *m.host.getRenderer().getShadeContext(0);
    cameraHit(sc);
    BSDFSampler* bsdf = m.bsdfs->newBSDF(sc, 0);
    BRDFSampler* brdf = bsdf->getBRDF(0);
    double sink = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < samples; ++i) {
        const float a = 0.001f * float(i % 500);
        const Vector L = normalize(Vector(std::sin(a), 0.6f, 0.8f));
        Color light(1.0f, 1.0f, 1.0f), raw = light;
        sink += brdf->eval(sc, L, light, raw, 1e18f, 3).g;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sink);
    m.bsdfs->deleteBSDF(sc, bsdf);
    return ns / samples;
}

void BM_SubsurfaceLightSample(benchmark::State& state) {
    const int samples = 100000;
    double layered = 0.0, alone = 0.0;
    for (auto _ : state) {
        layered += lightSampleNs(1, samples);
        alone += lightSampleNs(0, samples);
    }
    const double n = double(state.iterations());
    state.counters["ns_per_sample_complex"] = layered / n;
    state.counters["ns_per_sample_sss2"] = alone / n;
    state.counters["complex_over_sss2"] = layered / alone;
}

// ns per hit of newBSDF (the per-hit set-up), getBRDF and deleteBSDF, and heap allocations per
// hit after the first one warmed the pool.
void BM_SubsurfaceHitSetUp(benchmark::State& state) {
    BenchMaterial& m = material(int(state.range(0)));
    QuilContext& sc = *m.host.getRenderer().getShadeContext(0);
    cameraHit(sc);
    m.bsdfs->deleteBSDF(sc, m.bsdfs->newBSDF(sc, 0));
    const int hits = 10000;
    long calls = 0;
    double sink = 0.0;
    allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        countingAllocations = true;
        for (int i = 0; i < hits; ++i) {
            sc.rayDir = normalize(Vector(0.0001f * float(i % 100), 0.6f, -0.8f));
            BSDFSampler* bsdf = m.bsdfs->newBSDF(sc, 0);
            sink += bsdf->getBRDF(0) != nullptr;
            m.bsdfs->deleteBSDF(sc, bsdf);
        }
        countingAllocations = false;
        calls += hits;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
    benchmark::DoNotOptimize(sink);
    state.counters["complex"] = double(state.range(0));
    state.counters["ns_per_hit"] = ns;
    state.counters["allocs_per_hit"] = double(allocations.load()) / double(calls);
}

BENCHMARK(BM_SubsurfaceTreeBuild)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubsurfaceLookup)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubsurfaceAlbedoTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubsurfaceLightSample)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubsurfaceHitSetUp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
