// Glossy reflection of the Phong model: directions from the Phong lobe of exponent n (param)
// around the mirror direction, over a lobe frame that the anisotropic stretch has bent; frame
// and inverseFrame are the layered BRDF's stretch and its inverse.
#pragma once

#include "materials/main/core/GlossyReflectionSampler.h"

namespace QUtils {

class PhongReflectionSampler : public GlossyReflectionSampler {
public:
    // The lobe frame: the stretched tangents around the mirror direction, and the mirror
    // direction itself.
    Vector lobeU, lobeV, reflectDir;

    // As WardReflectionSampler::sampleDirection, with the Phong lobe.
    float sampleDirection(const QuilContext& context, QuilContext& newContext, float u1, int unused);
    // The sample's weight is always 1 (0 only when edge handling rejects the direction).
    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int handle) override;

    // The lobe sample: r for (u1, u2), answering (n + 1) u1^(n/(n + 1)).
    float sampleLobe(float u1, float u2, Vector& r) const;
    // The probability of a given reflected direction r (edge handling's mirrored samples).
    float probability(const Vector& r) const;
};

}  // namespace QUtils
