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

    // The direction r for u1 and spawned's sampling value 1 at the hit of sc. False when a
    // hemisphere direction is not above -0.001 against geomNormal; otherwise spawned's ray
    // probability and mirrored direction differentials are written. The diffuse layer and
    // sample share it.
    bool sampleDirection(const QuilContext& sc, QuilContext& spawned, float u1, Vector& r) const;
    void sample(Color& result, const QuilContext& sc, QuilContext& spawned, float u, int handle) override;

    // How far diffuse rays run: the GI settings' ray distance when it is on, else 1e18.
    static double rayDistance(const QuilContext& sc);
};

}  // namespace QUtils
