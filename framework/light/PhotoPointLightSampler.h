// The light sampler of a point light for one shading point, taken from the light's
// per-render-thread pool and driven by the core's LightSampler::eval.
#pragma once

#include "qutils/LightSampler.h"
#include "qutils/Types.h"

namespace QUtils {

class PhotoPointLight;

class PhotoPointLightSampler : public LightSampler {
public:
    // Binds the sampler to the light at the shading point (filter, colour, shadow colour).
    void bind(PhotoPointLight* owner, QuilContext& sc);

    int getNumSamples(const QuilContext&) override { return 0; }
    QuilContext* sampleLight(QuilContext& sc, BRDFSampler* brdf, int* sampleHandle, unsigned* flagsWord) override;
    float lightDirection(QuilContext& sc, QuilContext& spawned, float u) override;
    void shadeLight(QuilContext& spawned, LightResult& result) override;
    float getSolidAngleFactor(const QuilContext& sc, const Vector& dir) override;

private:
    PhotoPointLight* light = nullptr;
    unsigned flags = 0;
    Color filter;
    Color color;
    Color shadowColor;
    TracePoint shadowOrigin;
    Vector lightDir;
};

}  // namespace QUtils
