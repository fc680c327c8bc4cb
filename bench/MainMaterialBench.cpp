// BSDFs of the main material per hit as the core asks for them: newBSDF (the pooled element
// filled from constant textures and options) and deleteBSDF, on one thread and on all, with the
// rate as a ratio to the single-thread rate and the heap allocations per hit (zero once the pools
// are warm); and beside it the same per-hit work with an element made by new and deleted, as a
// ratio to the pooled rate. Then the per-hit set-up of the layered BRDF as the core drives it
// (initHit, then getBRDF for the front side) for the four reflection models side by side, sharp
// and glossy with Fresnel on, as ns per hit, the ratio to the Phong class and the heap
// allocations per hit (zero).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "LightBenchSupport.h"
#include "materials/main/core/LayeredBRDF.h"
#include "qutils/LightManager.h"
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

// One material per reflection model and lobe (sharp: glossiness 1; glossy: 0.7) with Fresnel,
// reflection and refraction, in one scene with a light manager.
struct SideSetupMaterials {
    SideSetupMaterials() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFQuilMtl.so");
        host.getRenderer().sequence.defaultLightManager = &lights;
        for (int type = 0; type < 4; ++type)
            for (int glossy = 0; glossy < 2; ++glossy) {
                const std::string name = "mtl" + std::to_string(type) + std::to_string(glossy);
                Plugin* object = host.createPlugin("BRDFQuilMtl", name.c_str());
                bsdfs[type][glossy] = static_cast<BSDFInterface*>(PluginBase::getInterface(object, InterfaceIDs::BSDF));
                const float g = glossy ? 0.7f : 1.0f;
                host.setParam(object, "brdf_type", ParamItem::fromInt(type));
                host.setParam(object, "diffuse", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
                host.setParam(object, "reflect", ParamItem::fromColor(Color(0.8f, 0.8f, 0.8f)));
                host.setParam(object, "refract", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
                host.setParam(object, "refract_ior", ParamItem::fromFloat(1.5f));
                host.setParam(object, "fresnel", ParamItem::fromBool(true));
                host.setParam(object, "reflect_glossiness", ParamItem::fromFloat(g));
                host.setParam(object, "refract_glossiness", ParamItem::fromFloat(g));
            }
        host.getRenderer().setThreadCount(1);
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~SideSetupMaterials() {
        host.frameEnd();
        host.renderEnd();
    }
    SceneHost host;
    DefaultGlobalLightManager lights;
    BSDFInterface* bsdfs[4][2] = {};
};

SideSetupMaterials& sideSetupMaterials() {
    static SideSetupMaterials m;
    return m;
}

// ns per initHit and getBRDF(0) of one pooled element over count hits; allocations counted.
double setupNanoseconds(int type, int glossy, int count) {
    SideSetupMaterials& m = sideSetupMaterials();
    QuilContext sc = lightbench::shadingPoint(0, 0);
    sc.renderer = &m.host.getRenderer();
    sc.rayDir = normalize(Vector(0.3f, 0.2f, -1.0f));
    auto* bsdf = static_cast<LayeredBRDFBase*>(m.bsdfs[type][glossy]->newBSDF(sc, 0));
    double sink = 0.0;
    mallocCounter::counting = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        bsdf->initHit(sc);
        if (bsdf->getBRDF(0)) sink += bsdf->fresnelCoeff;
    }
    const auto end = std::chrono::steady_clock::now();
    mallocCounter::counting = false;
    m.bsdfs[type][glossy]->deleteBSDF(sc, bsdf);
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double, std::nano>(end - start).count() / count;
}

// The Phong class's time, taken once per lobe after a warm-up.
double phongNanoseconds(int glossy) {
    static const double ns[2] = {[] {
                                     setupNanoseconds(0, 0, 20000);
                                     return setupNanoseconds(0, 0, 400000);
                                 }(),
                                 [] {
                                     setupNanoseconds(0, 1, 20000);
                                     return setupNanoseconds(0, 1, 400000);
                                 }()};
    return ns[glossy];
}

void BM_SideSetup(benchmark::State& state) {
    const int type = int(state.range(0)), glossy = int(state.range(1));
    const int perIteration = 100000;
    setupNanoseconds(type, glossy, 1000);  // warm
    const double phong = phongNanoseconds(glossy);
    mallocCounter::allocations = 0;
    double ns = 0.0;
    for (auto _ : state) ns = setupNanoseconds(type, glossy, perIteration);
    state.counters["ns_per_hit"] = ns;
    state.counters["vs_phong"] = ns / phong;
    state.counters["allocs_per_hit"] =
        double(mallocCounter::allocations.load()) / (double(state.iterations()) * perIteration);
    static const char* const models[] = {"Phong", "Blinn", "Ward", "TheQuil"};
    state.SetLabel(std::string(models[type]) + (glossy ? " glossy" : " sharp"));
}

BENCHMARK(BM_SideSetup)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

}  // namespace
