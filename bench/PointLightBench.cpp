// Light samples of the omni, spot and IES lights through their pooled samplers, as the core
// takes them (new sampler, evaluate, give back), on one thread and on all, with the heap
// allocations per sample over the whole call, the core's spawned contexts included (zero once
// the pools are warm), and each rate as a ratio to the omni light's single-thread rate; and the
// IES candela lookup alone in modes 0, 1 and 2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LightBenchSupport.h"
#include "lights/point/ies/IESProfile.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;
using lightbench::maxThreads;
using lightbench::shadingPoint;
using lightbench::threadCounts;

// A narrow type C profile with 10-degree steps: 19 vertical by 37 horizontal angles.
std::string profileFile() {
    static const std::string path = [] {
        std::string text = "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 19 37 1 2 0 0 0\n1 1 100\n";
        for (int v = 0; v <= 180; v += 10)
            text += std::to_string(v) + " ";
        text += "\n";
        for (int h = 0; h <= 360; h += 10)
            text += std::to_string(h) + " ";
        text += "\n";
        for (int h = 0; h <= 360; h += 10)
            for (int v = 0; v <= 180; v += 10)
                text += std::to_string(v < 60 ? 1000 - 10 * v + h : 0) + " ";
        const std::string file = "/tmp/bench_point_lights.ies";
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return file;
    }();
    return path;
}

// One light in a scene of its own, begun with one pool per possible thread.
struct BenchLight {
    BenchLight(const char* library, const char* plugin) {
        host.loadLibrary((std::string(QUIL_PLUGIN_DIR "/quil_") + library + ".so").c_str());
        object = host.createPlugin(plugin);
        light = static_cast<LightInterface*>(PluginBase::getInterface(object, LightInterfaceIDs::Light));
        host.setParam(object, "transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 5))));
        host.setParam(object, "cutoffThreshold", ParamItem::fromFloat(0.0f));
        if (std::string(plugin) == "LightIES")
            host.setParam(object, "ies_file", ParamItem::fromString(profileFile().c_str()));
        if (std::string(plugin) == "LightSpot") {
            host.setParam(object, "penumbraAngle", ParamItem::fromFloat(0.3f));
            host.setParam(object, "barnDoor", ParamItem::fromBool(true));
        }
        host.getRenderer().setThreadCount(maxThreads());
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~BenchLight() {
        host.frameEnd();
        host.renderEnd();
    }
    SceneHost host;
    Plugin* object = nullptr;
    LightInterface* light = nullptr;
};

BenchLight& lightNamed(const char* library, const char* plugin) {
    static std::vector<std::pair<std::string, std::unique_ptr<BenchLight>>> lights;
    for (auto& l : lights)
        if (l.first == plugin)
            return *l.second;
    lights.emplace_back(plugin, std::unique_ptr<BenchLight>(new BenchLight(library, plugin)));
    return *lights.back().second;
}

// A fixed count of samples on one thread; depth 1 selects the IES light's bilinear lookup.
double sampleLoop(LightInterface* light, int thread, int count, int depth) {
    double sink = 0.0;
    LightResult result;
    for (int i = 0; i < count; ++i) {
        QuilContext sc = shadingPoint(thread, i, depth);
        if (lightbench::takeSample(light, sc, result, i > 0)) sink += result.shaded.r;
    }
    return sink;
}

// Samples per second on the given number of threads over a fixed amount of work per thread.
double samplesPerSecond(LightInterface* light, int threads, int depth, int perThread) {
    const double seconds =
        lightbench::secondsOnThreads(threads, [=](int t) { return sampleLoop(light, t, perThread, depth); });
    return double(threads) * perThread / seconds;
}

double omniReference() {
    static const double rate = [] {
        LightInterface* omni = lightNamed("LightOmni", "LightOmni").light;
        samplesPerSecond(omni, 1, 0, 20000);
        return samplesPerSecond(omni, 1, 0, 200000);
    }();
    return rate;
}

void lightSamples(benchmark::State& state, const char* library, const char* plugin, int depth) {
    LightInterface* light = lightNamed(library, plugin).light;
    const int threads = int(state.range(0));
    const int perThread = 20000;
    samplesPerSecond(light, threads, depth, 2000);  // warm every thread's pool
    mallocCounter::allocations = 0;
    double rate = 0.0;
    for (auto _ : state)
        rate = samplesPerSecond(light, threads, depth, perThread);
    const double samples = double(state.iterations()) * threads * perThread;
    state.counters["samples_per_s"] = rate;
    state.counters["vs_omni_1thread"] = rate / omniReference();
    state.counters["allocs_per_sample"] = double(mallocCounter::allocations.load()) / samples;
}

void BM_Omni(benchmark::State& s) { lightSamples(s, "LightOmni", "LightOmni", 0); }
void BM_Spot(benchmark::State& s) { lightSamples(s, "LightSpot", "LightSpot", 0); }
void BM_IES_Smooth(benchmark::State& s) { lightSamples(s, "LightIES", "LightIES", 0); }
void BM_IES_Bilinear(benchmark::State& s) { lightSamples(s, "LightIES", "LightIES", 1); }

BENCHMARK(BM_Omni)->Apply(threadCounts);
BENCHMARK(BM_Spot)->Apply(threadCounts);
BENCHMARK(BM_IES_Smooth)->Apply(threadCounts);
BENCHMARK(BM_IES_Bilinear)->Apply(threadCounts);

// The candela lookup alone, per mode, over directions of the lower hemisphere.
void BM_IESCandela(benchmark::State& state) {
    static IESProfile profile;
    static bool read = [] {
        ErrorRecord* error = profile.read(profileFile().c_str());
        return error == nullptr;
    }();
    if (!read) {
        state.SkipWithError("profile not read");
        return;
    }
    const int mode = int(state.range(0));
    std::vector<Vector> directions;
    for (int i = 0; i < 1024; ++i) {
        const float z = -float(i % 97) / 97.0f, phi = 2.39996323f * float(i);
        const float r = std::sqrt(1.0f - z * z);
        directions.emplace_back(r * std::cos(phi), r * std::sin(phi), z);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(profile.getCandela(directions[i & 1023], mode, false));
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_IESCandela)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
