// The Henyey-Greenstein phase function as a BRDF, through which the single-scatter sampler
// lights a point inside the material. Built on the stack per sample.
#pragma once

#include "materials/brdfs/sss/DiffuseBRDF_roughness.h"

namespace QUtils {

class SSSPrepassMap;

// The Henyey-Greenstein density (1 - g^2) / (1 + g^2 - 2 g cosTheta)^(3/2), normalised to 1
// over the sphere when divided by 4 pi.
float henyeyGreenstein(float g, float cosTheta);

class PhaseFunctionBRDF : public BRDFSampler, public BSDFSampler {
public:
    PhaseFunctionBRDF(const Color& color, const SSSPrepassMap& prepass) : color(color), prepass(&prepass) {}

    Color color;  // sigma_s / 2 per channel
    const SSSPrepassMap* prepass;

    // Black with the light colours untouched for a light below the shading normal; otherwise
    // color * light * the phase function for flag bit 0 (black without it), the light colours
    // cleared.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    Color getDiffuseColor(Color& light) override { return takeLight(color, light); }
    Color getLightMult(Color& light) override { return getDiffuseColor(light); }
    // The diffuse lighting (black when trace is 0); opaque.
    void traceForward(QuilContext& sc, int trace) override;
    Color getTransparency(const QuilContext&) override { return Color(0.5f, 0.5f, 0.5f); }

    BRDFSampler* getBRDF(int) override { return this; }
};

}  // namespace QUtils
