// Diffuse GI (every reflection model): cosine-weighted directions over the hemisphere of the
// frame (u, v, w), or uniform directions over the whole sphere at hits without a surface side
// (hit kind 2). Hemisphere directions more than slightly below the geometric normal are
// rejected; rays run as far as the GI settings' ray distance.
#pragma once

#include "materials/main/core/ColorSumSampler.h"

namespace QUtils {

class DiffuseReflectionSampler : public ColorSumSampler {
public:
    // Orthonormal frame, w the shading normal.
    Vector u, v, w;
    // The incoming ray direction, turned to point into the surface.
    Vector viewDir;
    Vector geomNormal;

    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int handle) override;
};

}  // namespace QUtils
