// The glass BRDFs at a hit: samplers per hit as the core asks for them (newBSDF, which fills the
// pooled sampler, then deleteBSDF) for the clear and the frosted glass, on one thread and on
// all, with the rate as a ratio to the single-thread rate; and frosted refraction samples per
// second (setupContext of one lobe direction) without and with dispersion, the dispersive rate
// also as a ratio to the plain one. Heap allocations per hit and per sample are counted; they
// are zero once the pools and the context stacks are warm.
#include <benchmark/benchmark.h>

#include "BSDFPluginBench.h"
#include "LightBenchSupport.h"
#include "PooledHitRates.h"
#include "materials/brdfs/common/GlassBRDF.h"
#include "materials/brdfs/common/GlossyGlassBRDF.h"

namespace {

using namespace QUtils;
using lightbench::maxThreads;
using lightbench::threadCounts;

const Vector view(0.0f, 0.6f, -0.8f);

// One plug-in with a coloured, partly transparent glass, begun with one pool per thread.
struct BenchGlass : BenchBSDFPlugin {
    BenchGlass(const char* type, int dispersionOn) : BenchBSDFPlugin("BRDFGlass", type) {
        set("color", ParamItem::fromColor(Color(0.9f, 0.95f, 1.0f)));
        set("transparency", ParamItem::fromColor(Color(0.1f, 0.1f, 0.1f)));
        if (dispersionOn) {
            set("dispersion_on", ParamItem::fromInt(1));
            set("dispersion", ParamItem::fromFloat(40.0f));
        }
        begin(maxThreads());
    }
};

BenchGlass& plugin(int which) {
    static BenchGlass clear("BRDFGlass", 0), frosted("BRDFGlassGlossy", 0), dispersive("BRDFGlassGlossy", 1);
    return which == 0 ? clear : which == 1 ? frosted : dispersive;
}

QuilContext hitContext(int thread, int i) {
    QuilContext sc = lightbench::shadingPoint(thread, i);
    sc.rayDir = view;
    sc.bumpedNormal = sc.geomNormal = Vector(0.0f, 0.0f, 1.0f);
    return sc;
}

// --- Samplers per hit -----------------------------------------------------------------------

template <int which>
double hitLoop(int thread, int count, bool) {
    BSDFInterface* bsdfs = plugin(which).bsdfs;
    double sink = 0.0;
    for (int i = 0; i < count; ++i) {
        QuilContext sc = hitContext(thread, i);
        mallocCounter::counting = i > 0;
        auto* s = static_cast<GlassBRDFBase*>(bsdfs->newBSDF(sc, 0));
        sink += s->filterColor.r;
        bsdfs->deleteBSDF(sc, s);
        mallocCounter::counting = false;
    }
    return sink;
}

void BM_PooledClearGlass(benchmark::State& s) { pooledhits::measure<hitLoop<0>>(s, 50000, 100000, false); }
void BM_PooledFrostedGlass(benchmark::State& s) { pooledhits::measure<hitLoop<1>>(s, 50000, 100000, false); }

BENCHMARK(BM_PooledClearGlass)->Apply(threadCounts);
BENCHMARK(BM_PooledFrostedGlass)->Apply(threadCounts);

// --- Frosted refraction samples -------------------------------------------------------------

// count lobe samples of one hit on one thread (the first hit's context stack warm-up is not
// counted).
double sampleLoop(int thread, int count, bool dispersion) {
    BSDFInterface* bsdfs = plugin(dispersion ? 2 : 1).bsdfs;
    QuilContext sc = hitContext(thread, 0);
    auto* s = static_cast<GlossyGlassBRDF*>(static_cast<GlassBRDFBase*>(bsdfs->newBSDF(sc, 0)));
    int out = 0;
    QuilContext* child = s->getNewContext(sc, out, 1);
    double sink = 0.0;
    mallocCounter::counting = true;
    for (int i = 0; i < count; ++i) {
        child->samplingValues[1] = float((i * 37) % 1024) / 1024.0f;
        child->samplingValue2 = float((i * 91) % 977) / 977.0f;
        sink += s->setupContext(sc, *child, (float(i % 4096) + 0.5f) / 4096.0f, 0) + child->rayDir.z;
    }
    mallocCounter::counting = false;
    sc.releaseContext(child);
    bsdfs->deleteBSDF(sc, s);
    return sink;
}

void samples(benchmark::State& state, bool dispersion) {
    const int perThread = 200000;
    const auto rate = [&](int threads) {
        const double seconds =
            lightbench::secondsOnThreads(threads, [=](int t) { return sampleLoop(t, perThread, dispersion); });
        return double(threads) * perThread / seconds;
    };
    static const double plainSingle = [&] {
        const double seconds = lightbench::secondsOnThreads(1, [=](int t) { return sampleLoop(t, perThread, false); });
        return perThread / seconds;
    }();
    const int threads = int(state.range(0));
    rate(threads);  // warm every thread's context stack
    mallocCounter::allocations = 0;
    double r = 0.0;
    for (auto _ : state) r = rate(threads);
    state.counters["samples_per_s"] = r;
    state.counters["vs_plain_1thread"] = r / plainSingle;
    state.counters["allocs_per_sample"] = double(mallocCounter::allocations.load()) /
                                          (double(state.iterations()) * threads * perThread);
}

void BM_FrostedSamples(benchmark::State& s) { samples(s, false); }
void BM_DispersiveSamples(benchmark::State& s) { samples(s, true); }

BENCHMARK(BM_FrostedSamples)->Apply(threadCounts);
BENCHMARK(BM_DispersiveSamples)->Apply(threadCounts);

}  // namespace
