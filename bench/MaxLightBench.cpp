// The per-sample work of the package-compatible omni, spot and direct lights:
// - attenuation: the light sampler the core takes per shading point (distance attenuation,
//   beam test and projector factor), new sampler, evaluate, give back;
// - soft shadows: getLightAt with 4 x 4 shadow-shape points (box or sphere) per call.
// Each on one thread and on all, with the rate as a ratio to the same light's one-thread rate
// and the heap allocations per sample over the whole call, the core's spawned contexts included
// (zero once the pools are warm).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "LightBenchSupport.h"
#include "qutils/Samplers.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;
using lightbench::maxThreads;
using lightbench::shadingPoint;
using lightbench::threadCounts;
// Goes both to the plug-in as a parameter and into samplesPerCall, so the reported rates follow
// when it changes.
constexpr int shadowSubdivs = 4;

// One light in a host of its own, with the render and frame held open from construction to
// destruction, so that timed calls contain no set-up.
struct BenchLight {
    BenchLight(const char* plugin, int shadowShape) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMax.so");
        object = host.createPlugin(plugin);
        light = static_cast<LightInterface*>(PluginBase::getInterface(object, LightInterfaceIDs::Light));
        set("transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 5))));
        set("cutoffThreshold", ParamItem::fromFloat(0.0f));
        set("fallsize", ParamItem::fromFloat(std::string(plugin) == "LightDirectMax" ? 4.0f : 1.5f));
        set("hotspot", ParamItem::fromFloat(std::string(plugin) == "LightDirectMax" ? 2.0f : 0.8f));
        set("decay_type", ParamItem::fromInt(2));
        set("far_attenuation", ParamItem::fromBool(true));
        set("far_attenuation_start", ParamItem::fromFloat(4.0f));
        set("far_attenuation_end", ParamItem::fromFloat(20.0f));
        set("shadowShape", ParamItem::fromInt(shadowShape));
        set("shadowRadius", ParamItem::fromFloat(0.5f));
        set("shadowRadius1", ParamItem::fromFloat(0.3f));
        set("shadowRadius2", ParamItem::fromFloat(0.2f));
        set("shadowSubdivs", ParamItem::fromInt(shadowSubdivs));
        // Sized for the largest run, because the same light serves every thread count, the
        // one-thread reference included.
        host.getRenderer().setThreadCount(maxThreads());
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~BenchLight() {
        host.frameEnd();
        host.renderEnd();
    }
    // Skips a parameter that the plug-in does not have, so one list of settings serves all three
    // light types. A mistyped name is therefore dropped without a message.
    void set(const char* name, const ParamItem& value) {
        if (host.getParam(object, name))
            host.setParam(object, name, value);
    }
    SceneHost host;
    Plugin* object = nullptr;
    LightInterface* light = nullptr;
};

// Builds each pair of plug-in and shadow shape on first use and keeps it until the program exits.
// Attenuation and box shadows both ask for shape 0 and so share one light. The map has no lock:
// lightSamples calls this before it starts its threads.
BenchLight& lightNamed(const char* plugin, int shadowShape) {
    static std::map<std::pair<std::string, int>, std::unique_ptr<BenchLight>> lights;
    std::unique_ptr<BenchLight>& slot = lights[{plugin, shadowShape}];
    if (!slot)
        slot.reset(new BenchLight(plugin, shadowShape));
    return *slot;
}

enum Work { ATTENUATION, SOFT_SHADOWS };

// Light samples taken by one thread: one per sampler, shadowSubdivs^2 per getLightAt.
double loop(LightInterface* light, Work work, int thread, int count) {
    double sink = 0.0;
    LightResult result;
    lightbench::PlainBrdf brdf;
    for (int i = 0; i < count; ++i) {
        // A new context per call, with the point moving with i, so the samples do not all fall on
        // one spot.
        QuilContext sc = shadingPoint(thread, i);
        if (work == ATTENUATION) {
            if (lightbench::takeSample(light, sc, result, i > 0)) sink += result.unshadowed.r;
        } else {
            // Counting is on only around getLightAt, so the work of building the context stays out
            // of the figure.
            Color c;
            mallocCounter::counting = i > 0;  // see takeSample
            light->getLightAt(c, sc, brdf, 0);
            mallocCounter::counting = false;
            sink += c.r;
        }
    }
    return sink;
}

// A soft-shadow call counts as 4 * 4 = 16 samples. The rate and the allocation figure both use
// this factor and so stay comparable.
int samplesPerCall(Work work) { return work == ATTENUATION ? 1 : shadowSubdivs * shadowSubdivs; }

// Every thread does perThread calls, so the total work grows with the threads: 4 threads with 5000
// soft-shadow calls make 4 * 5000 * 16 = 320000 samples. Starting the product with a double keeps
// it out of int range limits.
double samplesPerSecond(LightInterface* light, Work work, int threads, int perThread) {
    const double seconds =
        lightbench::secondsOnThreads(threads, [=](int t) { return loop(light, work, t, perThread); });
    return double(threads) * perThread * samplesPerCall(work) / seconds;
}

// The order matters: warm up, take the one-thread reference, clear the allocation count, then
// measure. Clearing earlier would charge the warm-up and the reference to the result.
void lightSamples(benchmark::State& state, const char* plugin, Work work, int shadowShape) {
    LightInterface* light = lightNamed(plugin, shadowShape).light;
    const int threads = int(state.range(0));
    // Fewer calls for soft shadows, since each holds 16 samples: 80000 samples per thread against
    // 50000.
    const int perThread = work == ATTENUATION ? 50000 : 5000;
    samplesPerSecond(light, work, threads, perThread / 10);  // warm every thread's pool
    // Taken anew for each benchmark with the same calls per thread, so vs_1thread compares equal
    // work per thread; perfect scaling would give the thread count.
    const double oneThread = samplesPerSecond(light, work, 1, perThread);
    mallocCounter::allocations = 0;
    // Each iteration overwrites the rate, so the last one is reported, while allocations add up
    // over all iterations; that is why calls includes the iteration count.
    double rate = 0.0;
    for (auto _ : state)
        rate = samplesPerSecond(light, work, threads, perThread);
    const double calls = double(state.iterations()) * threads * perThread;
    state.counters["samples_per_s"] = rate;
    state.counters["vs_1thread"] = rate / oneThread;
    // One allocation in each soft-shadow call would show as 1 / 16 = 0.0625, not as 1.
    state.counters["allocs_per_sample"] = double(mallocCounter::allocations.load()) / (calls * samplesPerCall(work));
}

// The last argument is the shadow shape, 0 for box and 1 for sphere.
void BM_OmniAttenuation(benchmark::State& s) { lightSamples(s, "LightOmniMax", ATTENUATION, 0); }
void BM_SpotAttenuation(benchmark::State& s) { lightSamples(s, "LightSpotMax", ATTENUATION, 0); }
void BM_DirectAttenuation(benchmark::State& s) { lightSamples(s, "LightDirectMax", ATTENUATION, 0); }
void BM_OmniBoxShadows(benchmark::State& s) { lightSamples(s, "LightOmniMax", SOFT_SHADOWS, 0); }
void BM_OmniSphereShadows(benchmark::State& s) { lightSamples(s, "LightOmniMax", SOFT_SHADOWS, 1); }
void BM_SpotBoxShadows(benchmark::State& s) { lightSamples(s, "LightSpotMax", SOFT_SHADOWS, 0); }
void BM_SpotSphereShadows(benchmark::State& s) { lightSamples(s, "LightSpotMax", SOFT_SHADOWS, 1); }
void BM_DirectBoxShadows(benchmark::State& s) { lightSamples(s, "LightDirectMax", SOFT_SHADOWS, 0); }
void BM_DirectSphereShadows(benchmark::State& s) { lightSamples(s, "LightDirectMax", SOFT_SHADOWS, 1); }

// The thread count arrives as state.range(0) and secondsOnThreads runs the threads, so the
// benchmark function itself is entered by one thread.
BENCHMARK(BM_OmniAttenuation)->Apply(threadCounts);
BENCHMARK(BM_SpotAttenuation)->Apply(threadCounts);
BENCHMARK(BM_DirectAttenuation)->Apply(threadCounts);
BENCHMARK(BM_OmniBoxShadows)->Apply(threadCounts);
BENCHMARK(BM_OmniSphereShadows)->Apply(threadCounts);
BENCHMARK(BM_SpotBoxShadows)->Apply(threadCounts);
BENCHMARK(BM_SpotSphereShadows)->Apply(threadCounts);
BENCHMARK(BM_DirectBoxShadows)->Apply(threadCounts);
BENCHMARK(BM_DirectSphereShadows)->Apply(threadCounts);

}  // namespace
