// What the four reflection-model policies share: the per-hit state that the layered BRDF's
// setupReflectionSampler writes before glossy reflection rays are drawn.
#pragma once

#include "materials/main/core/ColorSumSampler.h"

namespace QUtils {

class ReflectionSamplerBase : public ColorSumSampler {
public:
    // The model's lobe parameter (Ward alpha, Blinn and Phong exponent, own model c).
    float param = 0.0f;
    // The sampling frame and its inverse, the layered BRDF's: its anisotropic frame (own model,
    // Ward, Blinn: tangent, bitangent, normal) or its anisotropic stretch (Phong).
    const Matrix* frame = nullptr;
    const Matrix* inverseFrame = nullptr;
    // Shading and geometric normal of the shaded side.
    Vector normal, gnormal;
    // The side reflections must stay on (-1, 0 or 1) and the margin of the soft fold that
    // keeps them there (0: no fold).
    float viewSign = 0.0f;
    float soften = 0.0f;
};

}  // namespace QUtils
