// BSDFs of the main material per hit as the core asks for them: newBSDF (the pooled element
// filled from constant textures and options) and deleteBSDF, on one thread and on all, with the
// rate as a ratio to the single-thread rate and the heap allocations per hit (zero once the pools
// are warm); and beside it the same per-hit work with an element made by new and deleted, as a
// ratio to the pooled rate. Then the per-hit set-up of the layered BRDF as the core drives it
// (initHit, then getBRDF for the front side) for the four reflection models side by side, sharp
// and glossy with Fresnel on, as ns per hit, the ratio to the Phong class and the heap
// allocations per hit (zero). Then the light evaluation (eval for diffuse and specular) of the
// four classes beside a plain Lambert plus normalised Blinn evaluation written here, as ns per
// light sample and the ratio to it, and traceForward with scripted traces at depth 0 (sharp and
// glossy), as ns per hit; heap allocations per light sample and per hit (zero).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "BSDFPluginBench.h"
#include "LightBenchSupport.h"
#include "PooledHitRates.h"
#include "materials/main/core/LayeredBRDF.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/LightManager.h"
#include "qutils/MaterialServices.h"
#include "qutils/MaterialSettings.h"
#include "qutils/RenderChannels.h"

namespace {

using namespace QUtils;
using lightbench::maxThreads;
using lightbench::threadCounts;

// The material with constant colour and float textures, begun with one pool per thread.
struct BenchMaterial : BenchBSDFPlugin {
    BenchMaterial() : BenchBSDFPlugin("BRDFQuilMtl", "BRDFQuilMtl") {
        set("diffuse", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        set("reflect", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        set("refract", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        set("reflect_glossiness", ParamItem::fromFloat(0.8f));
        set("opacity", ParamItem::fromFloat(0.9f));
        set("fog_color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
        begin(maxThreads());
    }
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

void hits(benchmark::State& state, bool withNew) {
    pooledhits::measure<hitLoop>(state, 100000, 200000, withNew);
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

// Light directions around the upper hemisphere that the evaluations cycle through.
constexpr int numLightDirs = 64;
struct LightDirs {
    LightDirs() {
        for (int i = 0; i < numLightDirs; ++i) {
            const float c = 0.05f + 0.9f * float(i) / numLightDirs, phi = 2.3999632f * float(i);
            const float s = std::sqrt(1.0f - c * c);
            dirs[i] = Vector(s * std::cos(phi), s * std::sin(phi), c);
        }
    }
    Vector dirs[numLightDirs];
};
const LightDirs lightDirs;

// The baseline: Lambert plus a normalised Blinn lobe of exponent n for light l, view v, normal
// up, with the same power-heuristic weight as the material's highlight.
Color lambertBlinn(const Color& diffuse, const Color& specular, float n, const Vector& l, const Vector& v,
                   float probLight) {
    const float c = std::max(0.0f, l.z);
    const Vector h = normalize(l - v);
    float d = std::pow(std::max(0.0f, h.z), n) * (n + 1.0f) * 0.125f / std::max(1e-6f, -dot(h, v));
    d *= probLight * probLight / (4.0f * d * d + probLight * probLight);
    return diffuse * c + specular * d;
}

// ns per light sample of count evaluations (type < 0: the baseline); allocations counted.
double evalNanoseconds(int type, int count) {
    SideSetupMaterials& m = sideSetupMaterials();
    QuilContext sc = lightbench::shadingPoint(0, 0);
    sc.renderer = &m.host.getRenderer();
    sc.rayDir = normalize(Vector(0.3f, 0.2f, -1.0f));
    auto* bsdf = static_cast<LayeredBRDFBase*>(m.bsdfs[type < 0 ? 1 : type][1]->newBSDF(sc, 0));
    BRDFSampler* brdf = bsdf->getBRDF(0);
    const float exponent = phongExponent(0.7f);
    Color sink;
    mallocCounter::counting = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const Vector& l = lightDirs.dirs[i % numLightDirs];
        Color light(1.0f, 1.0f, 1.0f), raw = light;
        sink += type < 0 ? lambertBlinn(bsdf->params.diffuseWeight, bsdf->params.reflectWeight, exponent, l, sc.rayDir, 4.0f)
                         : brdf->eval(sc, l, light, raw, 4.0f, 3);
    }
    const auto end = std::chrono::steady_clock::now();
    mallocCounter::counting = false;
    m.bsdfs[type < 0 ? 1 : type][1]->deleteBSDF(sc, bsdf);
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double, std::nano>(end - start).count() / count;
}

void BM_LightEval(benchmark::State& state) {
    const int type = int(state.range(0));
    const int perIteration = 200000;
    evalNanoseconds(type, 2000);  // warm
    // The baseline's best of three runs, so one slow run on a shared machine does not set it.
    static const double baseline = [] {
        double best = evalNanoseconds(-1, 20000);
        for (int run = 0; run < 3; ++run) best = std::min(best, evalNanoseconds(-1, 200000));
        return best;
    }();
    mallocCounter::allocations = 0;
    double ns = 0.0;
    for (auto _ : state) ns = evalNanoseconds(type, perIteration);
    state.counters["ns_per_light_sample"] = ns;
    state.counters["vs_lambert_blinn"] = ns / baseline;
    state.counters["allocs_per_light_sample"] =
        double(mallocCounter::allocations.load()) / (double(state.iterations()) * perIteration);
    static const char* const models[] = {"Lambert + Blinn", "Phong", "Blinn", "Ward", "TheQuil"};
    state.SetLabel(models[type + 1]);
}

BENCHMARK(BM_LightEval)->DenseRange(-1, 3);

// A channel writer that only sums what it is given, so writes cost what a real one's would.
class SummingWriter : public ChannelWriter {
public:
    void writeColor(int, const Color& value) override { sum += value; }
    void writeFloats(int, const float* values, int count) override {
        for (int i = 0; i < count; ++i) sum.r += values[i];
    }
    Color sum;
};

// A scene that answers every traced ray with one colour, without a lock.
class ConstantScene : public TraceScript {
public:
    TraceAnswer trace(const QuilContext&) override { return answer; }
    TraceAnswer answer;
};

// ns per hit of newBSDF, getBRDF(0), traceForward at depth 0 and deleteBSDF over count hits.
double traceNanoseconds(int type, int glossy, int count) {
    SideSetupMaterials& m = sideSetupMaterials();
    static MaterialSettings settings;
    static const bool registered = [&] {
        for (int alias : {102, 103, 118, 119, 120, 121, 131}) settings.setChannelAlias(alias, alias - 100);
        m.host.getRenderer().sequence.addInterface(&settings, 0);
        return true;
    }();
    (void)registered;
    ConstantScene scene;
    scene.answer.color = Color(0.5f, 0.6f, 0.7f);
    scene.answer.hitKind = 1;
    scene.answer.distance = 3.0;
    SummingWriter writer;
    QuilContext sc = lightbench::shadingPoint(0, 0);
    sc.renderer = &m.host.getRenderer();
    sc.rayDir = normalize(Vector(0.3f, 0.2f, -1.0f));
    sc.traceScript = &scene;
    sc.channelWriter = &writer;
    BSDFInterface* bsdfs = m.bsdfs[type][glossy];
    mallocCounter::counting = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        BSDFSampler* bsdf = bsdfs->newBSDF(sc, 0);
        bsdf->traceBSDFForward(sc, 1);
        bsdfs->deleteBSDF(sc, bsdf);
    }
    const auto end = std::chrono::steady_clock::now();
    mallocCounter::counting = false;
    benchmark::DoNotOptimize(writer.sum);
    return std::chrono::duration<double, std::nano>(end - start).count() / count;
}

void BM_TraceForward(benchmark::State& state) {
    const int type = int(state.range(0)), glossy = int(state.range(1));
    const int perIteration = 2000;
    traceNanoseconds(type, glossy, 100);  // warm: the thread's spawn stack grows once
    mallocCounter::allocations = 0;
    double ns = 0.0;
    for (auto _ : state) ns = traceNanoseconds(type, glossy, perIteration);
    state.counters["ns_per_hit"] = ns;
    state.counters["allocs_per_hit"] =
        double(mallocCounter::allocations.load()) / (double(state.iterations()) * perIteration);
    static const char* const models[] = {"Phong", "Blinn", "Ward", "TheQuil"};
    state.SetLabel(std::string(models[type]) + (glossy ? " glossy" : " sharp"));
}

BENCHMARK(BM_TraceForward)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

}  // namespace
