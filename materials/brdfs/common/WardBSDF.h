// The glossy sampler with Ward's anisotropic model: BlinnBSDF with the four model operations
// replaced. Its exponents are roughnesses a = (1 - g)^2 (0 for glossiness 1: a mirror whose
// density is 1e18).
#pragma once

#include "materials/brdfs/common/BlinnBSDF.h"

namespace QUtils {

class WardBSDF : public BlinnBSDF {
public:
    Vector sampleDirection(float u, float v, const Vector& in, float& density) override;
    float hilightValue(const Vector& l, const Vector& in) override;
    float sampleDensity(const Vector& l, const Vector& in) override;
    float exponentFromGlossiness(float g) override { return (1.0f - g) * (1.0f - g); }

private:
    // exp(-tan^2 of the half vector's lobe angle / a) / (2 m a), m = max(l.N, -in.N); 0 where
    // m or the half vector's lobe height falls below its threshold.
    float wardValue(const Vector& l, const Vector& in, float a, float minM) const;
};

}  // namespace QUtils
