// The sphere light's adaptive sampler: directions uniform inside the cone that the sphere
// subtends at the shading point, each ending on the near side of the sphere.
#pragma once

#include "lights/area/common/PhotoAreaLightSampler.h"

namespace QUtils {

class SphereLight;

class SphereSampler : public PhotoAreaLightSampler {
public:
    SphereSampler() { finite = 1; }

    // The cone's solid angle over pi, 2 (1 - cos), or 1 with "noDecay".
    float initSample(QuilContext& sc, float& scale) override;
    bool samplePoint(const QuilContext& sc, float u, float v, AreaLightSample& sample) override;

private:
    // The light that prepared the sampler.
    SphereLight* sphere() const;

    Color color;          // the light's colour at the point
    Vector centre;        // at the context's time
    float radius = 0.0f;
    double distance = 0.0;  // from the shading point to the centre
    double cosMax = 1.0;    // cosine of the cone's half angle
    Vector s, t, w;         // the cone's frame; w toward the centre
};

}  // namespace QUtils
