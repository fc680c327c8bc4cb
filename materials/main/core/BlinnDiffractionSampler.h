// Dispersive refraction: normals from a Blinn lobe of exponent `exponent` over the
// perturbation frame, a wavelength per path, and the view refracted about the normal with the
// wavelength's IOR (getDispersionIOR of ior and the Abbe number abbe). A path that has no
// wavelength yet (the parent's is 0) draws one from the third sampling value and carries the
// wavelength's colour (dispersionWeight) in its ray weight and its traced colour.
#pragma once

#include "materials/main/core/ColorSumSampler.h"

namespace QUtils {

class BlinnDiffractionSampler : public ColorSumSampler {
public:
    float exponent = 0.0f;
    float ior = 1.0f;
    float abbe = 0.0f;
    // The perturbation frame: two tangents and the side normal.
    Vector frameU, frameV, frameN;
    Vector testNormal;
    // The lobe centre, the direction refraction contexts are spawned along.
    Vector center;

    // Rejected (black) unless the refracted direction goes through the surface: on a front-side
    // hit when dir.testNormal <= 0; on a back-side hit when (dir.testNormal < 0) equals the total
    // internal reflection flag.
    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int handle) override;

    // The refraction layer's dispersive sample: the same direction and side test, set up in
    // newContext instead of traced. A new wavelength goes into newContext with its spectral
    // colour (color times the wavelength's weight) and the parent's filter colour times that
    // colour; an inherited one leaves all three as spawned. The ray starts at the parent's
    // secondHitPoint, direction differentials cleared. 1, or 0 for a rejected sample.
    float sampleDispersion(const QuilContext& sc, QuilContext& newContext, float u1) const;

private:
    // The dispersed direction for u1 (and newContext's sampling values 1 and 2) and its
    // wavelength; false when the side test rejects it.
    bool dispersedDirection(const QuilContext& sc, const QuilContext& spawned, float u1, Vector& dir,
                            float& lambda) const;
};

}  // namespace QUtils
