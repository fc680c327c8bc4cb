// Glossy reflection of the Ward model: half vectors from the Ward lobe of roughness alpha
// (param) over the anisotropic frame, reflected directions with the lobe's probability.
#pragma once

#include "materials/main/core/GlossyReflectionSampler.h"

namespace QUtils {

class WardReflectionSampler : public GlossyReflectionSampler {
public:
    // Writes a reflected direction for u1 and newContext's sampling value 1 into newContext:
    // 1, or 0 when edge handling rejects it.
    float sampleDirection(const QuilContext& context, QuilContext& newContext, float u1, int unused);
    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int handle) override;

    // The lobe sample: r for (u1, u2) and view d, answering its probability (1e18 when
    // alpha * max(-(d.a), r.a) < 1e-6, a the frame's normal axis).
    float sampleLobe(const Vector& d, float u1, float u2, Vector& r) const;
    // The probability of a given reflected direction r (edge handling's mirrored samples).
    float probability(const Vector& d, const Vector& r) const;
};

}  // namespace QUtils
