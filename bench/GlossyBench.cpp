// The glossy BRDFs at a hit: ns per eval (one light sample's highlight) and per sampleDirection
// of the Blinn and Ward samplers; and samplers per hit as the core asks for them (newBSDF, which
// fills the pooled sampler, then deleteBSDF) on one thread and on all, with the rate as a ratio
// to the single-thread rate, beside the same work with a sampler made by new and deleted (as a
// ratio to the pooled rate). Heap allocations per hit and per sample are counted; they are zero
// once the pools are warm.
#include <benchmark/benchmark.h>

#include "BSDFPluginBench.h"
#include "LightBenchSupport.h"
#include "PooledHitRates.h"
#include "materials/brdfs/common/BlinnBSDF.h"

namespace {

using namespace QUtils;
using lightbench::maxThreads;
using lightbench::threadCounts;

const Vector view(0.0f, 0.6f, -0.8f);

// One plug-in of each type with a textured colour, anisotropy and soft edges, begun with one
// pool per thread.
struct BenchGlossy : BenchBSDFPlugin {
    explicit BenchGlossy(const char* type) : BenchBSDFPlugin("BRDFBlinn", type) {
        set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        set("transparency", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        set("reflectionGlossiness_tex", ParamItem::fromFloat(0.7f));
        set("anisotropy", ParamItem::fromFloat(0.4f));
        set("anisotropy_rotation", ParamItem::fromFloat(0.1f));
        set("soften_edge", ParamItem::fromFloat(0.1f));
        begin(maxThreads());
    }
};

BenchGlossy& plugin(bool ward) {
    static BenchGlossy blinn("BRDFBlinn"), wardPlugin("BRDFWard");
    return ward ? wardPlugin : blinn;
}

QuilContext hitContext(int thread, int i) {
    QuilContext sc = lightbench::shadingPoint(thread, i);
    sc.rayDir = view;
    return sc;
}

// --- The sampler's operations ----------------------------------------------------------------

void samplerOperation(benchmark::State& state, bool ward, bool sampling) {
    BenchGlossy& g = plugin(ward);
    QuilContext sc = hitContext(0, 0);
    auto* s = static_cast<BlinnBSDF*>(g.bsdfs->newBSDF(sc, 0));
    const int n = 4096;
    double sink = 0.0;
    long calls = 0;
    mallocCounter::allocations = 0;
    for (auto _ : state) {
        mallocCounter::counting = true;
        for (int i = 0; i < n; ++i) {
            const float u = (float(i) + 0.5f) / float(n), v = float((i * 37) % n) / float(n);
            if (sampling) {
                float density = 0.0f;
                sink += s->sampleDirection(u, v, view, density).z + density;
            } else {
                const Vector l = normalize(Vector(u - 0.5f, v, 1.0f));
                Color light(1.0f, 1.0f, 1.0f), raw(1.0f, 1.0f, 1.0f);
                sink += s->eval(sc, l, light, raw, 1.0f, 2).g;
            }
        }
        mallocCounter::counting = false;
        calls += n;
    }
    benchmark::DoNotOptimize(sink);
    g.bsdfs->deleteBSDF(sc, s);
    state.counters["ns_per_call"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_call"] = double(mallocCounter::allocations.load()) / double(calls);
}

void BM_BlinnEval(benchmark::State& s) { samplerOperation(s, false, false); }
void BM_WardEval(benchmark::State& s) { samplerOperation(s, true, false); }
void BM_BlinnSampleDirection(benchmark::State& s) { samplerOperation(s, false, true); }
void BM_WardSampleDirection(benchmark::State& s) { samplerOperation(s, true, true); }

BENCHMARK(BM_BlinnEval)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_WardEval)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BlinnSampleDirection)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_WardSampleDirection)->Unit(benchmark::kNanosecond);

// --- Samplers per hit -----------------------------------------------------------------------

// A fixed count of hits on one thread; withNew adds a sampler made by new that takes the
// pooled one's values. The first hit is not counted: a new thread's first touch of the
// library's thread-local storage allocates once.
double hitLoop(int thread, int count, bool withNew) {
    BSDFInterface* bsdfs = plugin(false).bsdfs;
    double sink = 0.0;
    for (int i = 0; i < count; ++i) {
        QuilContext sc = hitContext(thread, i);
        mallocCounter::counting = i > 0;
        auto* s = static_cast<BlinnBSDF*>(bsdfs->newBSDF(sc, 0));
        if (withNew) {
            auto* heap = new BlinnBSDF(*s);
            sink += heap->filterColor.r;
            delete heap;
        }
        sink += s->reflectExponent;
        bsdfs->deleteBSDF(sc, s);
        mallocCounter::counting = false;
    }
    return sink;
}

void hits(benchmark::State& state, bool withNew) {
    pooledhits::measure<hitLoop>(state, 50000, 100000, withNew);
}

void BM_PooledGlossyBSDF(benchmark::State& s) { hits(s, false); }
void BM_GlossyBSDFWithNewSampler(benchmark::State& s) { hits(s, true); }

BENCHMARK(BM_PooledGlossyBSDF)->Apply(threadCounts);
BENCHMARK(BM_GlossyBSDFWithNewSampler)->Apply(threadCounts);

}  // namespace
