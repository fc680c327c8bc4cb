// Sampler bases of the core that lights drive: the BRDF sampler of a shading point, the
// adaptive colour sampler with the core's sampling loop, and ray-differential set-up.
#pragma once

#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

// The BRDF of one shading point as lights see it.
class BRDFSampler {
public:
    virtual ~BRDFSampler() {}
    // Light arriving from direction dir (unit, toward the light) with shaded colour
    // lightColor and unshadowed colour rawColor, reflected toward the viewer. probLight is
    // the light's sampling probability (1e18: an emitter without extent); flags 1 asks for
    // the diffuse part, 2 for the specular part, 3 for both.
    virtual Color eval(const QuilContext& sc, const Vector& dir, const Color& lightColor,
                       const Color& rawColor, float probLight, int flags) = 0;
    // Scales whatever the BRDF accumulated for lighting since the last call.
    virtual void multiplyLight(float factor) = 0;
};

// An integrand that the core's adaptive sampler evaluates sample by sample.
class AdaptiveColorSampler {
public:
    virtual ~AdaptiveColorSampler() {}
    // One sample at sampling value u (the second value is the spawned context's dimension 1).
    virtual void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u,
                        int sampleHandle) = 0;
    // Scales what the sampler accumulated besides its results.
    virtual void multResult(float weight) = 0;
};

// The core's adaptive sampling loop. The stand-in is deterministic: it takes max(n, 1)
// stratified samples. Sample i of count m passes u = (i + 0.5) / m and leaves v in the
// spawned context's sampling value 1: when m is a square k * k, (u, v) are the centres of a
// k x k grid (u = (i mod k + 0.5) / k, v = (i div k + 0.5) / k); otherwise v is the base-2
// radical inverse of i. total = the mean of the samples; multResult(1 / m) is called once.
QUIL_API void adaptiveSample(Color& total, AdaptiveColorSampler& sampler, const QuilContext& sc,
                             QuilContext& spawned, int n, int sampleHandle);

// The stand-in core's scene for shadow rays: tests script what a traced ray meets.
class ShadowOccluder {
public:
    virtual ~ShadowOccluder() {}
    // Opacity (per component, 1 = opaque) that the spawned context's ray accumulates.
    virtual Color opacity(const QuilContext& ray) = 0;
};

// Sets the ray differentials of a spawned ray toward dir (the stand-in records the direction,
// kind and spread in the spawned context).
QUIL_API void setReflectDerivs(const QuilContext& sc, QuilContext& spawned, const Vector& dir,
                               int kind, float spread);

}  // namespace QUtils
