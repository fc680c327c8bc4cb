// The directional light's sampler for one shading point: the integrand of the core's adaptive
// sampler over the light's disc, and the core's light sampler, with the channel accumulators.
#pragma once

#include "lights/point/mayadirect/LightDirectSurface.h"
#include "qutils/LightSampler.h"
#include "qutils/LightingSettings.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"

namespace QUtils {

class MayaDirectLight;

// The render's lighting settings, or their defaults when the context carries none.
inline const LightingSettings& lightingOf(const QuilContext& sc) {
    return sc.lighting ? *sc.lighting : LightingSettings::defaults();
}

class SoftShadowSampler : public AdaptiveColorSampler, public LightSampler {
public:
    // The light evaluated for the shading point.
    struct State {
        TraceTransform frame;
        Color lightColor;
        Color shadowColor;
    };

    // Binds the sampler to the light at the shading point (state, direction, shadow origin,
    // cleared accumulators).
    void init(MayaDirectLight* owner, QuilContext& sc);

    // 0 without soft shadows; else shadowSubdivs squared within one shading call's bound
    // (SampleCount.h), 0 on rays of the no-soft-shadow type that do not keep them.
    int getNumSamples(const QuilContext& sc) override;
    QuilContext* sampleLight(QuilContext& sc, BRDFSampler* brdf, int* sampleHandle, unsigned* flagsWord) override;
    float lightDirection(QuilContext& sc, QuilContext& spawned, float u) override;
    void shadeLight(QuilContext& spawned, LightResult& result) override;
    float getSolidAngleFactor(const QuilContext&, const Vector&) override { return 1e18f; }

    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int sampleHandle) override;
    void multResult(float weight) override;

    const Color& rawResult() const { return rawSum; }
    const Color& diffuseResult() const { return diffuseSum; }
    const Color& specularResult() const { return specularSum; }

    static constexpr int SAMPLE_HANDLE = int(0x975821A2u);

private:
    float direction(const QuilContext& sc, QuilContext& spawned, float u);

    TracePoint shadowOrigin;
    MayaDirectLight* light = nullptr;
    BRDFSampler* brdf = nullptr;
    State state;
    Vector dir;
    unsigned flags = 0;
    LightDirectSurface surface;
    bool splitContributions = false;
    Color rawSum, diffuseSum, specularSum;
};

}  // namespace QUtils
