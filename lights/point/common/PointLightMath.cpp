/*
 * Holds the stateless sampling and interpolation formulas behind the point-shaped lights, which
 * pass in uniform numbers or a frame time.
 */
#include "lights/point/common/PointLightMath.h"

#include <cmath>

#include "maxcompat/lights/SpotConePlanes.h"

namespace QUtils {

void motionSegment(int n, double t, int& i, float& w) {
    const float f = float(double(n - 1) * t);
    const float fl = std::floor(f);
    // The negated test also sends NaN to segment 0. With n = 5, t = 0.6 gives f = 2.4, so i = 2
    // and w = 0.4; t = 1 gives i = 4, which becomes segment 3 with weight 1.
    i = !(fl >= 0.0f) ? 0 : (fl > float(n - 1) ? n - 1 : int(fl));
    if (i >= n - 1) {
        i = n - 2;
        w = 1.0f;
    } else {
        w = f - float(i);
    }
}

void directionFrame(const Vector& w, Vector& U, Vector& V) { coneFrame(w, U, V); }

Vector discOffset(const Vector& U, const Vector& V, float radius, float u, float v) {
    const float r = std::sqrt(u) * radius;
    const float phi = TWO_PI_F * v;
    return U * (r * std::cos(phi)) + V * (r * std::sin(phi));
}

Vector sphereDirection(float u1, float u2) {
    const float z = 1.0f - 2.0f * u1;
    const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    const float phi = TWO_PI_F * u2;
    return Vector(r * std::cos(phi), r * std::sin(phi), z);
}

double photonTime(double t, float e) {
    if (e >= 0.999999f)
        return t;
    const double tent = t < 0.5 ? std::sqrt(t / 2.0) : 1.0 - std::sqrt((1.0 - t) / 2.0);
    // The blend factor reaches 1 at e = 0.5, so it joins the plain tent without a jump. For t =
    // 0.125 the tent is 0.25, and e = 0.75 gives 0.1875.
    if (e > 0.5f)
        return t + (tent - t) * (1.0 - double(e)) * 2.0;
    return tent;
}

TraceTransform blendTransforms(const TraceTransform& a, const TraceTransform& b, float w) {
    const float k = 1.0f - w;
    TraceTransform r;
    for (int c = 0; c < 3; ++c)
        r.m.f[c] = a.m.f[c] * k + b.m.f[c] * w;
    r.offs = a.offs * (1.0 - double(w)) + b.offs * double(w);
    return r;
}

}  // namespace QUtils
