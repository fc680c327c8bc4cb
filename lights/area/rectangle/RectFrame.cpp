/*
 * Turns the light's transform and half sizes into a frame whose local X and Y are in world units,
 * converts points of its plane to texture coordinates and blends two finished frames for motion. A
 * frame must be set up, or blended from frames that were, before points are converted.
 */
#include "lights/area/rectangle/RectFrame.h"

#include "framework/light/CommonLight.h"

namespace QUtils {

namespace {

template <class T>
T mix(const T& a, const T& b, float w) {
    return a * (1.0f - w) + b * w;
}

TracePoint mix(const TracePoint& a, const TracePoint& b, float w) { return a * double(1.0f - w) + b * double(w); }

Matrix mix(const Matrix& a, const Matrix& b, float w) {
    return Matrix(mix(a.f[0], b.f[0], w), mix(a.f[1], b.f[1], w), mix(a.f[2], b.f[2], w));
}

}  // namespace

void RectFrame::setup(const TraceTransform& transform, float halfU, float halfV) {
    tm = transform;
    Vector& x = tm.m.f[0];
    Vector& y = tm.m.f[1];
    // The lengths are taken before the columns are made unit, which would lose the scale.
    u = halfU * x.length();
    v = halfV * y.length();
    x.makeNormalized();
    y.makeNormalized();
    const Vector du = x * u, dv = y * v;
    const Vector c = tm.offs.toVector();
    corners[0] = c - du - dv;
    corners[1] = c + du - dv;
    corners[2] = c + du + dv;
    corners[3] = c - du + dv;
    inverse = invertLightTransform(tm);
}

Vector RectFrame::normal() const {
    const Vector& z = tm.m.f[2];
    const float len = z.length();
    return len < 1e-6f ? -z : -(z / len);
}

void RectFrame::toUV(const TracePoint& q, float& s, float& t) const {
    const TracePoint local = inverse.transformPoint(q);
    // Divides by the half sizes, so they must not be zero: local.x = 1 with u = 2 gives 0.75.
    s = float(local.x / double(u) * 0.5 + 0.5);
    t = float(local.y / double(v) * 0.5 + 0.5);
}

RectFrame RectFrame::blend(const RectFrame& a, const RectFrame& b, float w) {
    RectFrame r;
    r.u = mix(a.u, b.u, w);
    r.v = mix(a.v, b.v, w);
    for (int i = 0; i < 4; ++i)
        r.corners[i] = mix(a.corners[i], b.corners[i], w);
    r.tm = TraceTransform(mix(a.tm.m, b.tm.m, w), mix(a.tm.offs, b.tm.offs, w));
    r.inverse = TraceTransform(mix(a.inverse.m, b.inverse.m, w), mix(a.inverse.offs, b.inverse.offs, w));
    return r;
}

}  // namespace QUtils
