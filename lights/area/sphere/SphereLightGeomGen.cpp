/*
 * Works out the corners of one triangle on demand, from an index and a time, using the light's
 * segment count and keyframes. No corners are stored, so the light must outlive this object and
 * keep its frame state while rays are traced.
 */
#include "lights/area/sphere/SphereLightGeomGen.h"

#include <algorithm>

#include "lights/area/sphere/SphereLight.h"

namespace QUtils {

SphereLightGeomGen::SphereLightGeomGen(SphereLight* light) : AreaLightGeomGen(light), light(light) {}

void SphereLightGeomGen::triangleAt(int index, double t, Vector corners[3]) const {
    const int n = light->segmentCount();
    const int keys = light->keyframeCount();
    const int spans = keys < 2 ? 1 : keys - 1;
    const int last = 2 * n * n * spans - 1;
    // Keeps i below n for stray indices. On a static sphere with n = 20, index 43 gives second = 1
    // and quad 21, so i = 1 and j = 1.
    index = std::min(last, std::max(0, index));
    const int second = index & 1;
    const int span = (index / 2) % spans;
    const int quad = index / 2 / spans;
    const int i = quad / n, j = quad % n;
    if (keys < 2) {
        SphereLight::triangleCorners(n, i, j, second, light->sphereAt(0.0), corners);
        return;
    }
    // Motion segment span covers the times span / (keys - 1) to (span + 1) / (keys - 1).
    const double t0 = double(span) / double(spans), t1 = double(span + 1) / double(spans);
    const float w = float((t - t0) / (t1 - t0));
    Vector a[3], b[3];
    SphereLight::triangleCorners(n, i, j, second, light->keyframe(span), a);
    SphereLight::triangleCorners(n, i, j, second, light->keyframe(span + 1), b);
    for (int k = 0; k < 3; ++k)
        corners[k] = a[k] * (1.0f - w) + b[k] * w;
}

}  // namespace QUtils
