// UVWGenProjection of quil_UVWGenProjection, loaded and driven through the stand-in core's host
// as the renderer drives it: ns per getUVWTransform for each projection type, the perspective
// type through the generator's own pinhole sampler (a "camera_view" set-up that places no
// camera), each beside planar as 1.0 in the same run, on one thread and on every processor.
//
// Counters: ns_<type> and ratio_<type> (over planar) per projection on one thread;
// ns_planar_all and ns_perspective_all per call with every processor calling its own context
// (from render threads started once),
// and scaling_<type> (one-thread ns over all-thread ns: about 1 when nothing is shared);
// allocs_per_sample (heap allocations per call in any library, must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "BenchThreads.h"
#include "ScalingPool.h"
#include "qutils/SceneHost.h"
#include "qutils/SetupForProjection.h"
#include "qutils/TextureInterfaces.h"

#include "BatchTiming.h"
#include "MallocCounter.h"

namespace {

using namespace QUtils;

// Hands the generator no camera, so that it makes its own pinhole sampler.
class EmptyView : public PluginBase, public QuilSetupForProjectionInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == QuilSetupForProjectionInterface::ID ? this : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    void setupSequenceData(QuilSequenceData*) override {}
    void setupFrameData(QuilFrameData*) override {}
};

const struct {
    const char* name;
    int type;
} kTypes[] = {{"planar", 1}, {"spherical", 2}, {"cylindrical", 3}, {"ball", 4},
              {"cubic", 5},  {"triplanar", 6}, {"perspective", 8}};

struct Scene {
    SceneHost host;
    EmptyView view;
    std::vector<UVWGenInterface*> generators;

    explicit Scene(int threads) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_UVWGenProjection.so");
        host.getRenderer().setThreadCount(threads);
        const Transform m(Matrix(Vector(0.8f, 0.3f, -0.2f), Vector(-0.1f, 1.2f, 0.4f), Vector(0.3f, -0.2f, 0.9f)),
                          Vector(0.2f, -0.3f, 0.5f));
        for (const auto& t : kTypes) {
            Plugin* p = host.createPlugin("UVWGenProjection");
            host.setParam(p, "type", ParamItem::fromInt(t.type));
            host.setParam(p, "uvw_transform", ParamItem::fromTransform(m));
            if (t.type == 8) host.setParam(p, "camera_view", ParamItem::fromPlugin(&view));
            generators.push_back(uvwGenOf(p));
        }
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }

    QuilContext& context(int thread) {
        QuilContext& rc = *host.getRenderer().getShadeContext(thread);
        rc.dPdx = Vector(0.01f, 0.0f, 0.0f);
        rc.dPdy = Vector(0.0f, -0.01f, 0.0f);
        rc.rayDir = Vector(0.1f, 0.05f, -1.0f);
        rc.hitDistance = 5.0;
        rc.bumpedNormal = Vector(0.3f, 0.2f, 0.9f);
        return rc;
    }
};

// ns per call over a batch of points in front of the camera.
double timeCalls(UVWGenInterface* generator, QuilContext& rc, int calls, float& sink) {
    bool valid = false;
    return nsPerCall(calls, [&](int i) {
        rc.shadePoint = TracePoint(0.001 * (i & 255) - 0.1, 0.3, -5.0 - 0.001 * (i >> 8));
        const Transform t = generator->getUVWTransform(rc, &valid);
        sink += t.offs.x + t.m.f[0].x;
    });
}

void BM_UVWProjection(benchmark::State& state) {
    const int processors = benchthreads::usableProcessors();
    Scene scene(processors);
    constexpr int batch = 8192;
    const int typeCount = int(sizeof(kTypes) / sizeof(kTypes[0]));
    std::vector<double> ns(typeCount, 0.0);
    double nsPlanarAll = 0.0, nsPerspectiveAll = 0.0;
    long long batches = 0, counted = 0;
    float sink = 0.0f;
    QuilContext& rc = scene.context(0);
    for (auto _ : state) {
        const long before = allocations.load();
        countingAllocations = true;
        for (int t = 0; t < typeCount; ++t) ns[t] += timeCalls(scene.generators[t], rc, batch, sink);
        countingAllocations = false;
        counted += allocations.load() - before;

        // Every processor's render thread (started once) on its own context; the slowest
        // thread's time per call.
        for (int which : {0, typeCount - 1}) {
            std::atomic<double> slowest{0.0};
            scaling::renderThreads().runOnce(processors, [&](int i) {
                float local = 0.0f;
                const double t = timeCalls(scene.generators[which], scene.context(i), batch, local);
                double seen = slowest.load();
                while (t > seen && !slowest.compare_exchange_weak(seen, t)) {
                }
                benchmark::DoNotOptimize(local);
            });
            (which == 0 ? nsPlanarAll : nsPerspectiveAll) += slowest.load();
        }
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    const double n = double(batches);
    for (int t = 0; t < typeCount; ++t) {
        state.counters[std::string("ns_") + kTypes[t].name] = ns[t] / n;
        state.counters[std::string("ratio_") + kTypes[t].name] = ns[t] / ns[0];
    }
    state.counters["ns_planar_all"] = nsPlanarAll / n;
    state.counters["ns_perspective_all"] = nsPerspectiveAll / n;
    state.counters["scaling_planar"] = ns[0] / nsPlanarAll;
    state.counters["scaling_perspective"] = ns[typeCount - 1] / nsPerspectiveAll;
    state.counters["allocs_per_sample"] = double(counted) / double(batches * typeCount * batch);
}
BENCHMARK(BM_UVWProjection)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
