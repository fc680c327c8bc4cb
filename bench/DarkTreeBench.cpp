// The DarkTree material with the stand-in engine: ns per newBSDF of a camera hit (every channel
// asked for) with the heap allocations per hit once the pools and caches are warm (zero), and
// the engine calls per shadow ray when two shadow rays of one ray serial meet the material, with
// the hit cache and without it (every ray a serial of its own), as a ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BatchTiming.h"
#include "PluginMallocCounter.h"
#include "platform/dte_wrapper/DarkTreeTestHook.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

const char* const material =
    "type 4\nchannel 0 0.2 0.4 0.6 linear 1 0 0\nchannel 3 0.5\nchannel 6 0.3\nchannel 9 0.6\nchannel 11 0.5\n"
    "channel 12 1 0 0\nchannel 13 0.4\nchannel 16 1.3\nchannel 17 0.5\nchannel 18 0.2\nchannel 21 0.6 0 0.8\n"
    "channel 22 0.75\n";

// The material loaded for one frame on one render thread, its hit on the plane z = 0.
struct Scene {
    Scene() {
        char name[] = "/tmp/darktree_bench_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            benchmark::DoNotOptimize(write(fd, material, std::string(material).size()));
            close(fd);
        }
        path = name;
        dteTestReset();
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFSimbiont.so");
        Plugin* object = host.createPlugin("BRDFSimbiont");
        bsdfs = static_cast<BSDFInterface*>(PluginBase::getInterface(object, InterfaceIDs::BSDF));
        host.setParam(object, "file", ParamItem::fromString(path.c_str()));
        host.renderBegin();
        host.frameBegin(0.0);
        QuilContext& c = sc();
        c.bumpedNormal = c.geomNormal = c.smoothNormal = Vector(0.0f, 0.0f, 1.0f);
        c.rayDir = Vector(0.0f, 0.6f, -0.8f);
        c.dPdx = Vector(0.01f, 0.0f, 0.0f);
        c.dPdy = Vector(0.0f, 0.01f, 0.0f);
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
        std::remove(path.c_str());
        dteTestReset();
    }
    QuilContext& sc() { return *host.getRenderer().getShadeContext(0); }
    void shade(int serial) {
        QuilContext& c = sc();
        c.raySerial = serial;
        BSDFSampler* bsdf = bsdfs->newBSDF(c, 0);
        bsdfs->deleteBSDF(c, bsdf);
    }

    std::string path;
    SceneHost host;
    BSDFInterface* bsdfs = nullptr;
};

void BM_DarkTreeNewBSDF(benchmark::State& state) {
    Scene scene;
    int serial = 1;
    for (int i = 0; i < 100; ++i) scene.shade(serial++);
    mallocCounter::allocations = 0;
    long hits = 0;
    const int batch = 1000;
    double ns = 0.0;
    for (auto _ : state) {
        mallocCounter::counting = true;
        ns += nsPerCall(batch, [&](int) { scene.shade(serial++); });
        mallocCounter::counting = false;
        hits += batch;
    }
    state.counters["ns_per_newBSDF"] = ns / double(state.iterations());
    state.counters["allocs_per_hit"] = double(mallocCounter::allocations.load()) / double(hits > 0 ? hits : 1);
}
BENCHMARK(BM_DarkTreeNewBSDF);

// Engine calls per shadow ray: two shadow rays per serial, or a serial per ray.
double callsPerShadowRay(Scene& scene, bool shareSerial) {
    scene.sc().rayFlags = QuilContext::RAY_SHADOW;
    dteTestRecord(true);
    const size_t before = dteTestCalls().size();
    const int rays = 200;
    for (int i = 0; i < rays; ++i) scene.shade(shareSerial ? 1000 + i / 2 : 1000 + i);
    const size_t calls = dteTestCalls().size() - before;
    dteTestRecord(false);
    scene.sc().rayFlags = 0;
    return double(calls) / rays;
}

void BM_DarkTreeShadowRayCalls(benchmark::State& state) {
    Scene scene;
    double cached = 0.0, uncached = 0.0;
    for (auto _ : state) {
        cached = callsPerShadowRay(scene, true);
        uncached = callsPerShadowRay(scene, false);
    }
    state.counters["calls_per_shadow_ray_cached"] = cached;
    state.counters["calls_per_shadow_ray_uncached"] = uncached;
    state.counters["ratio_uncached_to_cached"] = uncached / cached;
}
BENCHMARK(BM_DarkTreeShadowRayCalls)->Iterations(3);

}  // namespace
