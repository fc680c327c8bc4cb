// Maya placement and cached textures of quil_TexMaya, loaded and driven through the stand-in
// core's host as the renderer drives them, measured side by side in one run:
// - UVWGenMayaPlace2dTexture's getUVW answered from its per-thread cache (the same shading point
//   asked again) against a computed transform (a new shading point each call);
// - a computed transform with six-level UV noise against one without;
// - TexMayaContrast answered from its cache against computed.
//
// Counters: ns_uvw_cached, ns_uvw_computed, ratio_uvw (computed over cached), ns_uvw_noise,
// ratio_noise (with noise over without), ns_contrast_cached, ns_contrast_computed,
// ratio_contrast (computed over cached), allocs_per_sample (heap allocations per call in any
// library, must be 0).
#include <benchmark/benchmark.h>

#include "qutils/MappedSurface.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

#include "BatchTiming.h"
#include "MallocCounter.h"

namespace {

using QUtils::AColor;
using QUtils::ParamItem;

// A surface whose map channel is a fixed, non-trivial transform.
class Surface : public PluginBase, public QUtils::MappedSurface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == QUtils::MappedSurfaceID ? static_cast<QUtils::MappedSurface*>(this) : nullptr;
    }
    QUtils::Transform getUVWTransform(const QUtils::QuilContext&, int) override {
        return QUtils::Transform(QUtils::Matrix(QUtils::Vector(0.5f, 0.1f, 0.0f), QUtils::Vector(-0.1f, 0.5f, 0.0f),
                                                QUtils::Vector(0.0f, 0.0f, 1.0f)),
                                 QUtils::Vector(0.3f, 0.7f, 0.0f));
    }
};

struct Scene {
    QUtils::SceneHost host;
    Plugin* place = nullptr;
    Plugin* noisy = nullptr;
    Plugin* contrast = nullptr;

    Plugin* placement() {
        Plugin* p = host.createPlugin("UVWGenMayaPlace2dTexture");
        host.setParam(p, "coverage_u", ParamItem::fromFloat(0.8f));
        host.setParam(p, "repeat_u", ParamItem::fromFloat(3.0f));
        host.setParam(p, "repeat_v", ParamItem::fromFloat(2.0f));
        host.setParam(p, "rotate_frame", ParamItem::fromFloat(0.3f));
        host.setParam(p, "rotate_uv", ParamItem::fromFloat(0.2f));
        host.setParam(p, "stagger", ParamItem::fromBool(true));
        return p;
    }

    Scene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexMaya.so");
        host.getRenderer().setThreadCount(1);
        place = placement();
        noisy = placement();
        host.setParam(noisy, "noise_u", ParamItem::fromFloat(0.1f));
        host.setParam(noisy, "noise_v", ParamItem::fromFloat(0.1f));
        contrast = host.createPlugin("TexMayaContrast");
        host.setParam(contrast, "value", ParamItem::fromAColor({0.2f, 0.5f, 0.7f, 1.0f}));
        host.setParam(contrast, "contrast", ParamItem::fromAColor({3.0f, 2.0f, 1.5f, 1.0f}));
        host.setParam(contrast, "bias", ParamItem::fromAColor({0.4f, 0.5f, 0.6f, 1.0f}));
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~Scene() {
        host.frameEnd();
        host.renderEnd();
    }
};

void BM_MayaPlacement(benchmark::State& state) {
    Scene scene;
    Surface surface;
    QUtils::QuilContext& rc = *scene.host.getRenderer().getShadeContext(0);
    rc.shadeData = &surface;
    rc.shadePoint = QUtils::TracePoint(0.25, 0.5, 0.0);
    QUtils::UVWGenInterface* place = QUtils::uvwGenOf(scene.place);
    QUtils::UVWGenInterface* noisy = QUtils::uvwGenOf(scene.noisy);
    QUtils::TextureInterface* contrast = QUtils::colorTextureOf(scene.contrast);
    constexpr int batch = 4096;
    double nsCached = 0, nsComputed = 0, nsNoise = 0, nsContrastCached = 0, nsContrastComputed = 0;
    long long batches = 0;
    long counted = 0;
    float sink = 0;
    bool valid = false;
    // The first call at a cache slot grows the thread's table: set-up, not per sample.
    place->getUVW(rc, &valid);
    noisy->getUVW(rc, &valid);
    contrast->getTexColor(rc);
    for (auto _ : state) {
        const long before = allocations.load();
        countingAllocations = true;
        place->getUVW(rc, &valid);
        nsCached += nsPerCall(batch, [&](int) { sink += place->getUVW(rc, &valid).x; });
        nsComputed += nsPerCall(batch, [&](int) {
            ++rc.shadeStamp;
            sink += place->getUVW(rc, &valid).x;
        });
        nsNoise += nsPerCall(batch, [&](int) {
            ++rc.shadeStamp;
            sink += noisy->getUVW(rc, &valid).x;
        });
        contrast->getTexColor(rc);
        nsContrastCached += nsPerCall(batch, [&](int) { sink += contrast->getTexColor(rc).color.r; });
        nsContrastComputed += nsPerCall(batch, [&](int) {
            ++rc.shadeStamp;
            sink += contrast->getTexColor(rc).color.r;
        });
        countingAllocations = false;
        counted += allocations.load() - before;
        ++batches;
    }
    benchmark::DoNotOptimize(sink);
    const double n = double(batches);
    state.counters["ns_uvw_cached"] = nsCached / n;
    state.counters["ns_uvw_computed"] = nsComputed / n;
    state.counters["ratio_uvw"] = nsComputed / nsCached;
    state.counters["ns_uvw_noise"] = nsNoise / n;
    state.counters["ratio_noise"] = nsNoise / nsComputed;
    state.counters["ns_contrast_cached"] = nsContrastCached / n;
    state.counters["ns_contrast_computed"] = nsContrastComputed / n;
    state.counters["ratio_contrast"] = nsContrastComputed / nsContrastCached;
    state.counters["allocs_per_sample"] = double(counted) / double(batches * (5 * batch + 2));
}
BENCHMARK(BM_MayaPlacement)->Unit(benchmark::kMillisecond);

}  // namespace
