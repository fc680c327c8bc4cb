// Glossy refraction (every reflection model): directions from a Phong lobe of exponent
// `exponent` around the refracted direction. A direction on the reflection side of testNormal
// is rejected. Besides the traced colours it sums the alpha that each traced ray brings back
// (alphaSum), from which the layered BRDF tells how much light passes the surface.
//
// The layered BRDF hands it no normal frame: sampling needs only the lobe frame.
#pragma once

#include "materials/main/core/ColorSumSampler.h"

namespace QUtils {

class PhongRefractionSampler : public ColorSumSampler {
public:
    Color alphaSum;
    float exponent = 0.0f;
    // Non-zero: a sampled ray carries its own density; 0: the parent's (refraction that affects
    // shadows keeps the path's density).
    float useOwnProbability = 0.0f;
    // The lobe frame: two tangents and the lobe's centre.
    Vector lobeU, lobeV, center;
    Vector testNormal;

    // The lobe direction r for u1 and spawned's sampling value 1. False when r lies on the
    // reflection side of testNormal; otherwise spawned's direction differentials are cleared and
    // its ray probability written ((n + 1) u1^(n/(n + 1)), or the parent's when
    // useOwnProbability is 0). The refraction layer and sample share it.
    bool sampleDirection(const QuilContext& sc, QuilContext& spawned, float u1, Vector& r) const;
    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int handle) override;
    // Scales both sums.
    void multResult(float k) override;
};

}  // namespace QUtils
