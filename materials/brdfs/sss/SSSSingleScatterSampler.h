// The integrand of ray-traced single scattering: one distance along the refracted ray per
// sample, drawn from the exponential density of the smallest extinction (so one distance
// serves all three channels), lit through the phase function from both sides.
#pragma once

#include "materials/brdfs/sss/PhaseFunctionBRDF.h"

namespace QUtils {

class SSSSingleScatterSampler : public AdaptiveColorSampler {
public:
    SSSSingleScatterSampler(const float* sigmaT, const PhaseFunctionBRDF& phase, float thickness)
        : sigmaT(sigmaT), phase(phase), thickness(thickness) {}

    // The distance -ln(u)/sigma_min; black beyond the thickness, for a weight below 0.001 and
    // when the smallest extinction is 0 (no distance can be drawn).
    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int sampleHandle) override;
    void multResult(float) override {}

    // The distance of sample value u and the per-channel weight T / (sigma_min u) there;
    // false when the sample is black.
    bool distanceAndWeight(float u, float& x, Color& weight) const;

private:
    const float* sigmaT;
    PhaseFunctionBRDF phase;
    float thickness;
};

}  // namespace QUtils
