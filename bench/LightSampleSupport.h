// Light samples as the core takes them, for benchmarks: shading points under a light at
// (0, 0, 5), a BRDF that reflects the shaded light, and one sample through the light's pooled
// sampler.
#pragma once

#include "framework/light/LightInterfaces.h"
#include "qutils/LightSampler.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace lightbench {

// Shading point i of a thread: spread over the plane z = 0 facing up; depth is the shade index.
inline QUtils::QuilContext shadingPoint(int thread, int i, int depth = 0) {
    QUtils::QuilContext sc;
    sc.threadIndex = thread;
    sc.shadeIndex = depth;
    sc.hitKind = 1;
    const float x = float((i * 7) % 41 - 20) * 0.1f, y = float((i * 13) % 37 - 18) * 0.1f;
    sc.shadePoint = QUtils::TracePoint(x, y, 0.0);
    sc.geomNormal = sc.bumpedNormal = QUtils::Vector(0, 0, 1);
    return sc;
}

class PlainBrdf : public QUtils::BRDFSampler {
public:
    QUtils::Color eval(const QUtils::QuilContext&, const QUtils::Vector&, QUtils::Color& shaded, QUtils::Color&,
                       float, int) override {
        return shaded;
    }
    void multiplyLight(float) override {}
};

// New sampler, evaluate, give back; false when the light gives no sampler.
inline bool sampleLight(QUtils::LightInterface* light, QUtils::QuilContext& sc, QUtils::LightResult& result) {
    PlainBrdf brdf;
    QUtils::LightSampler* sampler = light->newLightSampler(sc);
    if (!sampler) return false;
    sampler->eval(sc, brdf, result, 0);
    light->deleteLightSampler(sc, sampler);
    return true;
}

}  // namespace lightbench
