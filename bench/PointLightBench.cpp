// Light samples of the omni, spot and IES lights through their pooled samplers, as the core
// takes them (new sampler, evaluate, give back), on one thread and on all, with the heap
// allocations per sample in the lights' own calls (zero once the pools are warm) and each rate as a ratio to the omni
// light's single-thread rate; and the IES candela lookup alone in modes 0, 1 and 2.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/light/LightInterfaces.h"
#include "lights/point/ies/IESProfile.h"
#include "qutils/LightSampler.h"
#include "qutils/SceneHost.h"
#include "PluginMallocCounter.h"

namespace {

using namespace QUtils;

const int maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));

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
        host.getRenderer().setThreadCount(maxThreads);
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

// Shading points spread under the light; depth 1 selects the IES light's bilinear lookup.
QuilContext shadingPoint(int thread, int i, int depth) {
    QuilContext sc;
    sc.threadIndex = thread;
    sc.shadeIndex = depth;
    sc.hitKind = 1;
    const float x = float((i * 7) % 41 - 20) * 0.1f, y = float((i * 13) % 37 - 18) * 0.1f;
    sc.shadePoint = TracePoint(x, y, 0.0);
    sc.geomNormal = sc.bumpedNormal = Vector(0, 0, 1);
    return sc;
}

// A fixed count of samples on one thread.
double sampleLoop(LightInterface* light, int thread, int count, int depth) {
    double sink = 0.0;
    LightResult result;
    for (int i = 0; i < count; ++i) {
        QuilContext sc = shadingPoint(thread, i, depth);
        mallocCounter::counting = true;
        LightSampler* sampler = light->newLightSampler(sc);
        mallocCounter::counting = false;
        if (sampler) {
            sampler->eval(sc, result, 0);
            sink += result.shaded.r;
            mallocCounter::counting = true;
            light->deleteLightSampler(sc, sampler);
            mallocCounter::counting = false;
        }
    }
    return sink;
}

// Samples per second on the given number of threads over a fixed amount of work per thread.
double samplesPerSecond(LightInterface* light, int threads, int depth, int perThread) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] { benchmark::DoNotOptimize(sampleLoop(light, t, perThread, depth)); });
    for (auto& w : workers)
        w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

void threadCounts(benchmark::internal::Benchmark* b) {
    b->Arg(1);
    if (maxThreads > 1)
        b->Arg(maxThreads);
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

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
