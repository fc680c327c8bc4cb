// The rectangle light: nanoseconds per sample and the variance of the irradiance estimate at
// equal sample counts of its solid-angle sampling (untextured) and its texture-importance
// sampling, beside uniform sampling of the rectangle's area written here; the light's samples
// as the core takes them, with the heap allocations per sample; and the 512 x 512 importance
// table's build on one and on all threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "AreaLightBenchSupport.h"
#include "qutils/MappedSurface.h"
#include "qutils/SceneHost.h"
#include "qutils/TextureInterfaces.h"

namespace {

using namespace QUtils;
using lightbench::maxThreads;
using lightbench::shadingPoint;

// A smooth light texture of the mapped coordinates.
class BenchTexture : public PluginBase, public TextureInterface {
public:
    PluginInterface* getInterface(InterfaceID id) override {
        return id == TextureInterfaceIDs::Texture ? static_cast<TextureInterface*>(this) : PluginBase::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext& rc) override {
        auto* mapped = static_cast<MappedSurface*>(PluginBase::getInterface(rc.shadeData, MappedSurfaceID));
        const Vector uvw = mapped ? mapped->getUVW(rc, 0) : Vector();
        const float g = 0.55f + 0.45f * std::sin(9.0f * uvw.x) * std::cos(5.0f * uvw.y);
        return AColor(Color(g, g, g), 1.0f);
    }
    void getTexColorBounds(AColor&, AColor&) override {}
};

// A 2 x 1 rectangle 5 above the shading points, facing them.
struct BenchRect {
    explicit BenchRect(bool textured, int resolution = 64, int threads = maxThreads()) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_LightRectangle.so");
        object = host.createPlugin("LightRectangle");
        light = static_cast<LightInterface*>(PluginBase::getInterface(object, LightInterfaceIDs::Light));
        if (!light)
            return;
        host.setParam(object, "transform", ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(0, 0, 5))));
        host.setParam(object, "u_size", ParamItem::fromFloat(1.0f));
        host.setParam(object, "v_size", ParamItem::fromFloat(0.5f));
        host.setParam(object, "cutoffThreshold", ParamItem::fromFloat(0.0f));
        host.setParam(object, "use_rect_tex", ParamItem::fromBool(textured));
        host.setParam(object, "rect_tex", ParamItem::fromPlugin(&texture));
        host.setParam(object, "tex_resolution", ParamItem::fromInt(resolution));
        host.getRenderer().setThreadCount(threads);
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~BenchRect() {
        host.frameEnd();
        host.renderEnd();
    }
    PhotoAreaLight* area() { return static_cast<PhotoAreaLight*>(object); }

    BenchTexture texture;
    SceneHost host;
    Plugin* object = nullptr;
    LightInterface* light = nullptr;
};

// Uniform points of the rectangle: area * cos(light) * cos(surface) / (pi d^2), times the
// texture's value at the point when textured (the same texture, evaluated here directly).
struct UniformAreaEstimator : lightbench::Estimator {
    UniformAreaEstimator(const QuilContext& sc, bool textured) : x(sc.shadePoint.toVector()), textured(textured) {}
    double estimate(std::mt19937& rng, int count) override {
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            const float a = uniform(rng), b = uniform(rng);
            const Vector q(2.0f * a - 1.0f, b - 0.5f, 5.0f);
            const Vector d = q - x;
            const float d2 = dot(d, d), cosine = d.z / std::sqrt(d2);
            const float g = textured ? 0.55f + 0.45f * std::sin(9.0f * (1.0f - a)) * std::cos(5.0f * b) : 1.0f;
            sum += g * 2.0 * cosine * cosine / (3.14159265 * d2);
        }
        return sum / count;
    }
    Vector x;
    bool textured;
};

// Per sample: ns of the light's sampling and of uniform area sampling, and the variance ratio
// (light / uniform) of 16-sample estimates, at a point off to the side of the light.
void BM_RectangleSampling(benchmark::State& state) {
    const bool textured = state.range(0) != 0;
    BenchRect scene(textured);
    if (!scene.light) {
        state.SkipWithError("LightRectangle not loaded");
        return;
    }
    QuilContext sc = shadingPoint(0, 3);
    sc.shadePoint = TracePoint(1.5, 0.7, 0.0);
    lightbench::LightEstimator light(scene.area(), sc);
    UniformAreaEstimator uniform(sc, textured);
    lightbench::compareEstimators(state, light, uniform);
}

BENCHMARK(BM_RectangleSampling)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Light samples as the core takes them, with the heap allocations per sample.
void BM_RectangleLightSamples(benchmark::State& state) {
    BenchRect scene(state.range(0) != 0);
    if (!scene.light) {
        state.SkipWithError("LightRectangle not loaded");
        return;
    }
    lightbench::allocationsPerSample(state, scene.light);
}

BENCHMARK(BM_RectangleLightSamples)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 512 x 512 table, built at each frame begin, on one thread and on all.
double tableBuildSeconds(int threads) {
    BenchRect scene(true, 512, threads);
    double best = 1e30;
    for (int frame = 0; frame < 3; ++frame) {
        scene.host.frameEnd();
        const auto start = std::chrono::steady_clock::now();
        scene.host.frameBegin(0.0);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_RectangleTableBuild(benchmark::State& state) {
    double one = 0.0, all = 0.0;
    for (auto _ : state) {
        one = tableBuildSeconds(1);
        all = tableBuildSeconds(maxThreads());
    }
    state.counters["ms_one_thread"] = one * 1e3;
    state.counters["ms_all_threads"] = all * 1e3;
    state.counters["speedup"] = one / all;
}

BENCHMARK(BM_RectangleTableBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
