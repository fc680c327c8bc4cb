// What the area-light benchmarks share: estimators of the irradiance over pi at one shading
// point (the light's own adaptive sampler, and a reference written in each benchmark), their
// variance at equal sample counts, the side-by-side timing of the two, and the heap allocations
// per light sample taken as the core takes it.
#pragma once

#include <chrono>
#include <random>

#include "LightBenchSupport.h"
#include "lights/area/common/PhotoAreaLight.h"
#include "lights/area/common/PhotoAreaLightSampler.h"

namespace lightbench {

// Estimates of the irradiance over pi at one shading point, count samples each.
struct Estimator {
    virtual ~Estimator() {}
    virtual double estimate(std::mt19937& rng, int count) = 0;
};

// The light's own sampler: weight times the mean of colour times cosine.
struct LightEstimator : Estimator {
    LightEstimator(QUtils::PhotoAreaLight* light, QUtils::QuilContext& sc) : light(light), sc(sc) {
        sampler = light->newAdaptiveSampler(sc);
        sampler->prepare(*light, sc, &brdf, nullptr);
        sampler->weight = sampler->initSample(sc, scale);
    }
    ~LightEstimator() override { light->deleteAdaptiveSampler(sc, sampler); }
    double estimate(std::mt19937& rng, int count) override {
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            QUtils::AreaLightSample s;
            if (sampler->samplePoint(sc, uniform(rng), uniform(rng), s))
                sum += double(s.color.g) * s.cosine;
        }
        return double(sampler->weight) * sum / count;
    }
    QUtils::PhotoAreaLight* light;
    QUtils::QuilContext& sc;
    PlainBrdf brdf;
    QUtils::PhotoAreaLightSampler* sampler = nullptr;
    float scale = 1.0f;
};

// Variance of 2000 estimates of samples samples each.
inline double variance(Estimator& e, int samples) {
    std::mt19937 rng(5);
    const int runs = 2000;
    double sum = 0.0, sum2 = 0.0;
    for (int r = 0; r < runs; ++r) {
        const double v = e.estimate(rng, samples);
        sum += v;
        sum2 += v * v;
    }
    const double mean = sum / runs;
    return sum2 / runs - mean * mean;
}

// Per sample: ns of the light's sampling and of the reference, and the variance ratio (light /
// reference) of 16-sample estimates.
inline void compareEstimators(benchmark::State& state, Estimator& light, Estimator& reference) {
    const int count = 200000;
    std::mt19937 rng(1);
    double lightNs = 0.0, referenceNs = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(light.estimate(rng, count));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reference.estimate(rng, count));
        auto t2 = std::chrono::steady_clock::now();
        lightNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / count;
        referenceNs = std::chrono::duration<double, std::nano>(t2 - t1).count() / count;
    }
    state.counters["ns_per_sample"] = lightNs;
    state.counters["uniform_ns_per_sample"] = referenceNs;
    state.counters["variance_vs_uniform"] = variance(light, 16) / variance(reference, 16);
}

// Light samples as the core takes them on thread 0, with the heap allocations per sample.
inline void allocationsPerSample(benchmark::State& state, QUtils::LightInterface* light) {
    const int perThread = 20000;
    QUtils::LightResult result;
    QUtils::QuilContext warm = shadingPoint(0, 0);
    takeSample(light, warm, result, false);
    mallocCounter::allocations = 0;
    for (auto _ : state)
        for (int i = 0; i < perThread; ++i) {
            QUtils::QuilContext sc = shadingPoint(0, i);
            takeSample(light, sc, result);
        }
    state.counters["allocs_per_sample"] =
        double(mallocCounter::allocations.load()) / (double(state.iterations()) * perThread);
}

}  // namespace lightbench
