/*
 * Evaluates and samples a Ward-style lobe in the glossy frame that the base class holds.
 * hilightValue and sampleDensity both go through wardValue, with different exponents and cut-offs,
 * while sampleDirection draws a half vector, mirrors the incoming direction about it and reports a
 * density of the same form.
 */
#include "materials/brdfs/common/WardBSDF.h"

#include <algorithm>
#include <cmath>

#include "materials/main/core/ShadingMath.h"

namespace QUtils {

float WardBSDF::wardValue(const Vector& l, const Vector& in, float a, float minM) const {
    const Vector& n = frame.f[2];
    const float m = std::max(dot(l, n), -dot(in, n));
    if (m < minM) return 0.0f;
    Vector h = inverseFrame * (l - in);
    if (h.length() >= 1e-6f) h.makeNormalized();
    if (h.z < 0.001f) return 0.0f;
    return std::exp(-(1.0f / (h.z * h.z) - 1.0f) / a) / (2.0f * m * a);
}

float WardBSDF::hilightValue(const Vector& l, const Vector& in) {
    const float a = hilightExponent;
    if (std::fabs(a) < 1e-6f) return 0.0f;
    return softened(wardValue(l, in, a, 0.001f), l);
}

float WardBSDF::sampleDensity(const Vector& l, const Vector& in) {
    const float a = reflectExponent;
    if (std::fabs(a) < 1e-6f) return 1e18f;
    return wardValue(l, in, a, 1e-6f);
}

Vector WardBSDF::sampleDirection(float u, float v, const Vector& in, float& density) {
    const float a = reflectExponent;
    const float t = std::max(-std::log(1.0f - u), 0.0f);
    // A mirror lobe (a = 0) stays a mirror at u = 1, where t is infinite.
    const float cosTheta = std::sqrt(1.0f / (1.0f + (a == 0.0f ? 0.0f : a * t)));
    Vector h = lobeVector(frame.f[0], frame.f[1], frame.f[2], cosTheta, v);
    if (h.length() >= 1e-6f) h.makeNormalized();
    const Vector r = mirrorAbout(in, h);
    const Vector& n = frame.f[2];
    const float c = a * std::max(-dot(in, n), dot(r, n));
    // Since tan^2 is a * t, 1 - u equals wardValue's exp(-tan^2 / a). With a = 0.25, u = 0.5 and m
    // = 1 the density is 0.5 / (2 * 0.25) = 1.
    density = c < 1e-6f ? 1e18f : (1.0f - u) / (2.0f * c);
    return r;
}

}  // namespace QUtils
