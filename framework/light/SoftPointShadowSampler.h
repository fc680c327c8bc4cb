// One getShadowedLight evaluation of a point light: the integrand of the core's adaptive
// sampler over points of the light's emitter, with the per-channel accumulators.
#pragma once

#include "qutils/Samplers.h"
#include "qutils/Types.h"

namespace QUtils {

class PhotoPointLight;

class SoftPointShadowSampler : public AdaptiveColorSampler {
public:
    // lightColor and shadow are the light's colours at the shading point (they do not change
    // from sample to sample, so they are found once).
    SoftPointShadowSampler(QuilContext& sc, BRDFSampler& brdf, PhotoPointLight& light, const Color& filter,
                           const void* extra, unsigned flags, const Color& lightColor, const Color& shadow);

    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int sampleHandle) override;
    void multResult(float weight) override;

    const Color& rawResult() const { return raw; }
    const Color& diffuseResult() const { return diffuse; }
    const Color& specularResult() const { return specular; }

private:
    Color transmission(const QuilContext& sc, QuilContext& spawned, const Vector& d, float length, float weight);
    Color evalSeparately(const QuilContext& sc, const Vector& h, const Color& shaded, const Color& unshadowed,
                         unsigned fl);

    TracePoint shadowOrigin;
    Vector lightDir;
    PhotoPointLight* light;
    BRDFSampler* brdf;
    Color filter;
    const void* extra;
    unsigned flags;
    Color raw, diffuse, specular;
    Color lightColor, shadowColor;
    bool hasRaw, hasDiffuse, hasSpecular;
};

}  // namespace QUtils
