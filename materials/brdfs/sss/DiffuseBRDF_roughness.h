// The Lambert sampler of the subsurface materials: what secondary rays see of them, and the
// BRDF the pre-pass lights its irradiance samples through. The rough term is
// c^(1 - roughness) (2 - roughness) / 2 of the light's cosine c.
#pragma once

#include "qutils/Samplers.h"

namespace QUtils {

// colour * light, and the light cleared: the colour operations of the subsurface samplers,
// which pass no light on to layers behind them.
inline Color takeLight(const Color& colour, Color& light) {
    const Color result = colour * light;
    light = Color();
    return result;
}

class DiffuseBRDF_roughness : public BRDFSampler, public BSDFSampler {
public:
    Color color;        // the diffuse colour
    int misWeights;     // non-zero: light samples are weighed against cosine sampling
    float roughness;
    int doubleSided;    // non-zero: getBRDF answers the back side too
    Vector normal;

    // The rough-Lambert term for flag bit 0 (black otherwise); both light colours are cleared
    // in either case.
    Color eval(const QuilContext& sc, const Vector& dir, Color& lightColor, Color& rawColor, float probLight,
               int flags) override;
    void multiplyLight(float) override {}
    // color * light; the light is cleared (nothing passes to layers behind).
    Color getDiffuseColor(Color& light) override { return takeLight(color, light); }
    Color getLightMult(Color& light) override { return getDiffuseColor(light); }
    // color * diffuse lighting (black when trace is 0); opaque, alpha 1.
    void traceForward(QuilContext& sc, int trace) override;

    BRDFSampler* getBRDF(int side) override { return side == 0 || doubleSided ? this : nullptr; }
};

// The opaque shading result: colour, alpha white, both transparencies black.
void setOpaqueResult(QuilContext& sc, const Color& colour);

}  // namespace QUtils
