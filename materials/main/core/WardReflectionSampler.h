// Glossy reflection of the Ward model: half vectors from the Ward lobe of roughness alpha
// (param) over the anisotropic frame, reflected directions with the lobe's probability.
#pragma once

#include "materials/main/core/GlossyReflectionSampler.h"

namespace QUtils {

class WardReflectionSampler : public GlossyLobeSampler<WardReflectionSampler> {
public:
    // r for (u1, u2) and view d; (1 - u1) / (2 v) with v = alpha * max(-(d.a), r.a), a the
    // frame's normal axis, or 1e18 when v < 1e-6.
    float sampleLobe(const Vector& d, float u1, float u2, Vector& r) const;
    float probability(const Vector& d, const Vector& r) const;
};

}  // namespace QUtils
