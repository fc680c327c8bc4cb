// BSDFs of the main material per hit as the core asks for them: newBSDF (the pooled element
// filled from constant textures and options) and deleteBSDF, on one thread and on all, with the
// rate as a ratio to the single-thread rate and the heap allocations per hit (zero once the pools
// are warm); and beside it the same per-hit work with an element made by new and deleted, as a
// ratio to the pooled rate.
#include <benchmark/benchmark.h>

#include <memory>

#include "LightBenchSupport.h"
#include "materials/main/core/LayeredBRDF.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;
using lightbench::maxThreads;
using lightbench::threadCounts;

// The material with constant colour and float textures, begun with one pool per thread.
struct BenchMaterial {
    BenchMaterial() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFQuilMtl.so");
        object = host.createPlugin("BRDFQuilMtl");
        bsdfs = static_cast<BSDFInterface*>(PluginBase::getInterface(object, InterfaceIDs::BSDF));
        host.setParam(object, "diffuse", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        host.setParam(object, "reflect", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        host.setParam(object, "refract", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        host.setParam(object, "reflect_glossiness", ParamItem::fromFloat(0.8f));
        host.setParam(object, "opacity", ParamItem::fromFloat(0.9f));
        host.setParam(object, "fog_color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        host.getRenderer().setThreadCount(maxThreads());
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~BenchMaterial() {
        host.frameEnd();
        host.renderEnd();
    }
    SceneHost host;
    Plugin* object = nullptr;
    BSDFInterface* bsdfs = nullptr;
};

BenchMaterial& material() {
    static BenchMaterial m;
    return m;
}

// A fixed count of hits on one thread; withNew adds an element made by new that takes the
// record. The first hit is not counted: a new thread's first touch of the library's
// thread-local storage allocates once.
double hitLoop(int thread, int count, bool withNew) {
    BSDFInterface* bsdfs = material().bsdfs;
    QuilContext sc = lightbench::shadingPoint(thread, 0);
    sc.rayDir = Vector(0.0f, 0.6f, -0.8f);
    double sink = 0.0;
    for (int i = 0; i < count; ++i) {
        mallocCounter::counting = i > 0;
        auto* bsdf = static_cast<LayeredBRDFBase*>(bsdfs->newBSDF(sc, 0));
        if (withNew) {
            auto* element = new PoolElement<BlinnBRDF>;
            element->params = bsdf->params;
            sink += element->params.diffuseColor.r;
            delete element;
        }
        sink += bsdf->params.reflectionColor.g;
        bsdfs->deleteBSDF(sc, bsdf);
        mallocCounter::counting = false;
    }
    return sink;
}

double hitsPerSecond(int threads, int perThread, bool withNew) {
    const double seconds =
        lightbench::secondsOnThreads(threads, [=](int t) { return hitLoop(t, perThread, withNew); });
    return double(threads) * perThread / seconds;
}

double singleThreadRate() {
    static const double rate = [] {
        hitsPerSecond(1, 20000, false);
        return hitsPerSecond(1, 200000, false);
    }();
    return rate;
}

void hits(benchmark::State& state, bool withNew) {
    const int threads = int(state.range(0));
    const int perThread = 100000;
    hitsPerSecond(threads, 2000, withNew);  // warm every thread's pool
    mallocCounter::allocations = 0;
    double rate = 0.0;
    for (auto _ : state) rate = hitsPerSecond(threads, perThread, withNew);
    const double count = double(state.iterations()) * threads * perThread;
    state.counters["hits_per_s"] = rate;
    state.counters[withNew ? "vs_pooled_1thread" : "vs_1thread"] = rate / singleThreadRate();
    state.counters["allocs_per_hit"] = double(mallocCounter::allocations.load()) / count;
}

void BM_PooledBSDF(benchmark::State& s) { hits(s, false); }
void BM_BSDFWithNewElement(benchmark::State& s) { hits(s, true); }

BENCHMARK(BM_PooledBSDF)->Apply(threadCounts);
BENCHMARK(BM_BSDFWithNewElement)->Apply(threadCounts);

}  // namespace
