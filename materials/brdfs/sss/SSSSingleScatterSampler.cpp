/*
 * Draws a distance along the ray, moves the spawned context's shading point there and averages two
 * light evaluations, one for each orientation of the normal.
 */
#include "materials/brdfs/sss/SSSSingleScatterSampler.h"

#include <algorithm>
#include <cmath>

#include "qutils/LightManager.h"
#include "qutils/QuilContext.h"

namespace QUtils {

bool SSSSingleScatterSampler::distanceAndWeight(float u, float& x, Color& weight) const {
    const float sigmaMin = std::min(sigmaT[0], std::min(sigmaT[1], sigmaT[2]));
    if (!(sigmaMin > 0.0f) || !(u > 0.0f)) return false;
    x = -std::log(u) / sigmaMin;
    if (x > thickness) return false;
    // Transmittance over density: exp(-sigmaMin x) equals u, so the density is sigmaMin u and the
    // channel with the smallest extinction weighs 1 / sigmaMin.
    for (int c = 0; c < 3; ++c) weight[c] = std::exp(-sigmaT[c] * x) / (sigmaMin * u);
    return (weight.r + weight.g + weight.b) / 3.0f >= 0.001f;
}

void SSSSingleScatterSampler::sample(Color& result, const QuilContext&, QuilContext& c, float u, int) {
    result = Color();
    float x;
    Color weight;
    if (!distanceAndWeight(u, x, weight)) return;
    c.hitDistance = x;
    c.shadePoint = c.rayOrigin + TracePoint(c.rayDir.x * double(x), c.rayDir.y * double(x), c.rayDir.z * double(x));
    c.shadePointF = c.shadePoint.toVector();
    QuilGlobalLightManager* lights = getLightManager(c);
    if (!lights) return;
    PhaseFunctionBRDF brdf = phase;
    const Color l1 = lights->eval(c, brdf);
    c.flipNormal();
    const Color l2 = lights->eval(c, brdf);
    // The second flip gives the context its original normal back.
    c.flipNormal();
    result = (l1 + l2) * 0.5f * weight;
}

}  // namespace QUtils
