// Glossy reflection of the Phong model: directions from the Phong lobe of exponent n (param)
// around the mirror direction, over a lobe frame that the anisotropic stretch has bent; frame
// and inverseFrame are the layered BRDF's stretch and its inverse. The weight of a sample is
// always 1 (0 only when edge handling rejects its direction).
#pragma once

#include "materials/main/core/GlossyReflectionSampler.h"

namespace QUtils {

class PhongReflectionSampler : public GlossyLobeSampler<PhongReflectionSampler> {
public:
    // The lobe frame: the stretched tangents around the mirror direction, and the mirror
    // direction itself.
    Vector lobeU, lobeV, reflectDir;

    // r for (u1, u2), whatever the view; (n + 1) u1^(n/(n + 1)).
    float sampleLobe(const Vector& d, float u1, float u2, Vector& r) const;
    // (n + 1) c^n with c the unstretched r against the mirror direction; 0 below c = 1e-6.
    float probability(const Vector& d, const Vector& r) const;
};

}  // namespace QUtils
