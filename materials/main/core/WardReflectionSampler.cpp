/*
 * Draws Ward half vectors and rates given directions with the same lobe, so light samples and
 * traced rays can be weighted against each other.
 */
#include "materials/main/core/WardReflectionSampler.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ShadingMath.h"

namespace QUtils {

float WardReflectionSampler::sampleLobe(const Vector& d, float u1, float u2, Vector& r) const {
    const float alpha = param;
    // Inverts the lobe: tan^2 = -alpha ln(1 - u1). For alpha 0.25 and u1 0.5 that is 0.173, so
    // cosTheta is 0.923.
    const float cosTheta = std::sqrt(1.0f / (1.0f + alpha * std::max(0.0f, -std::log(1.0f - u1))));
    const Matrix& f = *frame;
    Vector h = lobeVector(f[0], f[1], f[2], cosTheta, u2);
    if (h.length() >= 1e-6f) h.makeNormalized();
    r = d - h * (2.0f * dot(d, h));
    const float v = alpha * std::max(-dot(d, f[2]), dot(r, f[2]));
    // For the drawn half vector exp(-tan^2 / alpha) is just 1 - u1, which spares the exponential
    // that probability() needs.
    return v < 1e-6f ? 1e18f : (1.0f - u1) / (2.0f * v);
}

float WardReflectionSampler::probability(const Vector& d, const Vector& r) const {
    const float alpha = param;
    if (std::fabs(alpha) < 1e-6f) return 1e18f;
    const float s = std::max(-dot(d, normal), dot(r, normal));
    if (s < 1e-6f) return 0.0f;
    Vector k = *inverseFrame * (r - d);
    if (k.length() >= 1e-6f) k.makeNormalized();
    if (k.z < 0.001f) return 0.0f;
    return std::exp(-(1.0f / (k.z * k.z) - 1.0f) / alpha) / (2.0f * s * alpha);
}

}  // namespace QUtils
