// The rectangle light's adaptive sampler: per shading point it splits the rectangle, seen from
// the point, into two spherical triangles and draws directions uniformly by solid angle; with a
// light texture it draws points by the texture's brightness instead.
#pragma once

#include "lights/area/common/PhotoAreaLightSampler.h"
#include "lights/area/rectangle/RectFrame.h"
#include "lights/area/rectangle/SphericalTriangle.h"

namespace QUtils {

class RectangleLight;

class RectSampler : public PhotoAreaLightSampler {
public:
    RectSampler() { finite = 1; }

    // The solid angle over pi (1 with "noDecay"), 0 where the point receives no light.
    float initSample(QuilContext& sc, float& scale) override;
    bool samplePoint(const QuilContext& sc, float u, float v, AreaLightSample& sample) override;

private:
    // The light that prepared the sampler.
    RectangleLight* rect() const;

    bool sampleTexture(const QuilContext& sc, float a, float b, AreaLightSample& s);
    bool sampleTriangles(const QuilContext& sc, float a, float b, AreaLightSample& s);

    float intensity = 1.0f;  // K(t)
    Color color;             // the light's colour at the point
    RectFrame frame;
    Vector facing;
    SphericalTriangle triangles[2];
    double omega = 0.0;  // total solid angle
    double probA = 0.0;  // chance of the first triangle
    float cosMin = 0.0f;
};

}  // namespace QUtils
