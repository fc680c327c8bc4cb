// Glossy reflection of the Blinn model: half vectors from the Blinn lobe of exponent n (param)
// over the anisotropic frame, reflected directions with the lobe's probability.
#pragma once

#include "materials/main/core/GlossyReflectionSampler.h"

namespace QUtils {

class BlinnReflectionSampler : public GlossyLobeSampler<BlinnReflectionSampler> {
public:
    // r for (u1, u2) and view d; (n + 1) cos^n theta * 0.5 / |2 h.d|, and 0 when |2 h.d| < 1e-6
    // (a half vector across the ray has no finite probability).
    float sampleLobe(const Vector& d, float u1, float u2, Vector& r) const;
    float probability(const Vector& d, const Vector& r) const;
};

}  // namespace QUtils
