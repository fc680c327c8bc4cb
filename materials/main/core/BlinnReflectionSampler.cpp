/*
 * Draws half vectors and turns their density into a density of reflected directions; probability
 * repeats the formula for a direction obtained otherwise, so the two must stay in step.
 */
#include "materials/main/core/BlinnReflectionSampler.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ShadingMath.h"

namespace QUtils {

float BlinnReflectionSampler::sampleLobe(const Vector& d, float u1, float u2, Vector& r) const {
    const float n = param;
    const float cosTheta = std::pow(u1, 1.0f / (n + 1.0f));
    const Matrix& f = *frame;
    const Vector h = normalize(lobeVector(f[0], f[1], f[2], cosTheta, u2));
    const float hd = dot(h, d);
    r = d - h * (2.0f * hd);
    const float q = std::fabs(2.0f * hd);
    return q < 1e-6f ? 0.0f : (n + 1.0f) * std::pow(cosTheta, n) * 0.5f / q;
}

float BlinnReflectionSampler::probability(const Vector& d, const Vector& r) const {
    const float n = param;
    const Vector k = *inverseFrame * (r - d);
    const float length = k.length();
    // A zero vector is left undivided, and its c of 0 is rejected on the next line.
    float c = length > 1e-12f ? k.z / length : k.z;
    if (c < 1e-6f) return 0.0f;
    c = std::min(1.0f, c);
    // For unit r and d, (r - d).d is r.d - 1, which is never positive, so no absolute value is
    // needed.
    const float q = -2.0f * dot(normalize(r - d), d);
    if (q < 1e-6f) return 0.0f;
    return (n + 1.0f) * std::pow(c, n) * 0.5f / q;
}

}  // namespace QUtils
