/*
 * Draws directions from a stretched Phong lobe around reflectDir and gives their density, which
 * leaves out the factor 1 / (2 pi).
 */
#include "materials/main/core/PhongReflectionSampler.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ShadingMath.h"

namespace QUtils {

float PhongReflectionSampler::sampleLobe(const Vector&, float u1, float u2, Vector& r) const {
    const float n = param;
    r = normalize(lobeVector(lobeU, lobeV, reflectDir, std::pow(u1, 1.0f / (n + 1.0f)), u2));
    // This is (n + 1) c^n with c = u1^(1/(n + 1)): n = 3 and u1 = 0.0625 give c = 0.5 and 4 *
    // 0.125 = 0.5.
    return (n + 1.0f) * std::pow(u1, n / (n + 1.0f));
}

float PhongReflectionSampler::probability(const Vector&, const Vector& r) const {
    const float n = param;
    const float c = dot(normalize(*inverseFrame * r), reflectDir);
    if (c < 1e-6f) return 0.0f;
    return (n + 1.0f) * std::pow(std::min(1.0f, c), n);
}

}  // namespace QUtils
