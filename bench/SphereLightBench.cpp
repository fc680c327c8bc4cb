// The sphere light: nanoseconds per sample and the variance of the irradiance estimate at equal
// sample counts of its cone sampling, beside uniform sampling of the sphere's area written here;
// the light's samples as the core takes them, with the heap allocations per sample; and the
// tessellation of its render geometry at 20 and 200 segments.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "AreaLightBenchSupport.h"
#include "qutils/SceneCollector.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;
using lightbench::shadingPoint;

const Vector centre(0.0f, 0.0f, 5.0f);
constexpr float radius = 1.5f;

// A sphere of radius 1.5 five above the shading points.
struct BenchSphere {
    explicit BenchSphere(int segments = 20) {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_LightSphere.so");
        object = host.createPlugin("LightSphere");
        light = static_cast<LightInterface*>(PluginBase::getInterface(object, LightInterfaceIDs::Light));
        if (!light)
            return;
        host.setParam(object, "transform", ParamItem::fromTransform(Transform(Matrix(1.0f), centre)));
        host.setParam(object, "radius", ParamItem::fromFloat(radius));
        host.setParam(object, "sphere_segments", ParamItem::fromInt(segments));
        host.setParam(object, "cutoffThreshold", ParamItem::fromFloat(0.0f));
        host.getRenderer().setThreadCount(lightbench::maxThreads());
        host.renderBegin();
        host.frameBegin(0.0);
    }
    ~BenchSphere() {
        host.frameEnd();
        host.renderEnd();
    }
    PhotoAreaLight* area() { return static_cast<PhotoAreaLight*>(object); }

    SceneHost host;
    Plugin* object = nullptr;
    LightInterface* light = nullptr;
};

// Uniform points of the whole sphere: area * cos(light) * cos(surface) / (pi d^2) where the
// point faces the shading point (the far half gives nothing).
struct UniformAreaEstimator : lightbench::Estimator {
    explicit UniformAreaEstimator(const QuilContext& sc) : x(sc.shadePoint.toVector()), n(sc.geomNormal) {}
    double estimate(std::mt19937& rng, int count) override {
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        const double area = 4.0 * 3.14159265 * radius * radius;
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            const float z = 1.0f - 2.0f * uniform(rng), phi = 6.2831855f * uniform(rng);
            const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
            const Vector normal(ring * std::cos(phi), ring * std::sin(phi), z);
            const Vector d = centre + normal * radius - x;
            const float d2 = dot(d, d), len = std::sqrt(d2);
            const float cosLight = -dot(d, normal) / len, cosSurface = dot(d, n) / len;
            if (cosLight > 0.0f && cosSurface > 0.0f)
                sum += cosLight * cosSurface / (3.14159265 * d2);
        }
        return area * sum / count;
    }
    Vector x, n;
};

// Per sample: ns of the cone sampling and of uniform area sampling, and the variance ratio
// (light / uniform) of 16-sample estimates, at a point off to the side of the sphere.
void BM_SphereSampling(benchmark::State& state) {
    BenchSphere scene;
    if (!scene.light) {
        state.SkipWithError("LightSphere not loaded");
        return;
    }
    QuilContext sc = shadingPoint(0, 3);
    sc.shadePoint = TracePoint(2.5, 0.7, 0.0);
    lightbench::LightEstimator light(scene.area(), sc);
    UniformAreaEstimator uniform(sc);
    lightbench::compareEstimators(state, light, uniform);
}

BENCHMARK(BM_SphereSampling)->Unit(benchmark::kMillisecond)->Iterations(3);

// Light samples as the core takes them, with the heap allocations per sample.
void BM_SphereLightSamples(benchmark::State& state) {
    BenchSphere scene;
    if (!scene.light) {
        state.SkipWithError("LightSphere not loaded");
        return;
    }
    lightbench::allocationsPerSample(state, scene.light);
}

BENCHMARK(BM_SphereLightSamples)->Unit(benchmark::kMillisecond)->Iterations(3);

// The render geometry of a static sphere (its triangles and GPU mesh) at the segment count.
void BM_SphereTessellation(benchmark::State& state) {
    BenchSphere scene(int(state.range(0)));
    auto* geometry = static_cast<GeomGenInterface*>(PluginBase::getInterface(scene.object, InterfaceIDs::GeomGen));
    if (!geometry) {
        state.SkipWithError("LightSphere not loaded");
        return;
    }
    SceneCollector& collector = scene.host.getRenderer().collector;
    double ms = 0.0;
    for (auto _ : state) {
        collector.reset();
        const auto start = std::chrono::steady_clock::now();
        geometry->compileGeometry(&scene.host.getRenderer());
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        geometry->clearGeometry(&scene.host.getRenderer());
    }
    state.counters["triangles"] = double(collector.getTriangles().size());
    state.counters["ms_per_tessellation"] = ms;
}

BENCHMARK(BM_SphereTessellation)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
