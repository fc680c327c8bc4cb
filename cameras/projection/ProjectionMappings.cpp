#include "cameras/projection/ProjectionMappings.h"

#include <cmath>

namespace QUtils {

namespace {

const float pi = 3.1415927f;
const float twoPi = 6.2831855f;

// The narrowest angular range of u or v in radians. A range of 0 spreads u or v without end
// (infinite uvw); a narrower one keeps its sign and is widened to this, NaN takes the default.
constexpr float minAngle = 1e-6f;

float usableAngle(float angle, float fallback) {
    if (std::fabs(angle) >= minAngle) return angle;
    return angle < 0.0f ? -minAngle : (angle >= 0.0f ? minAngle : fallback);
}

// x / y, or 0 when y is 0.
float ratioOrZero(float x, float y) { return y != 0.0f ? x / y : 0.0f; }

// The azimuth theta = atan2(x, z) and its derivatives along x and z, each written in the form
// that divides by the larger of |x| and |z|. Both 0 on the y axis, where theta has no
// derivative.
struct Azimuth {
    float theta, dx, dz;
};

Azimuth azimuth(const Vector& p) {
    Azimuth a;
    a.theta = float(std::atan2(double(p.x), double(p.z)));
    a.dx = a.dz = 0.0f;
    if (std::fabs(p.z) > std::fabs(p.x)) {
        const float q = p.x / p.z;
        const float k = 1.0f + q * q;
        a.dx = (1.0f / p.z) / k;
        a.dz = (-p.x / (p.z * p.z)) / k;
    } else if (p.x != 0.0f) {
        const float q = p.z / p.x;
        const float k = 1.0f + q * q;
        a.dx = (p.z / (p.x * p.x)) / k;
        a.dz = (-1.0f / p.x) / k;
    }
    return a;
}

// Row i of J (the derivatives of uvw component i along x, y and z).
void setRow(Matrix& j, int i, float dx, float dy, float dz) {
    j.f[0][i] = dx;
    j.f[1][i] = dy;
    j.f[2][i] = dz;
}

void planar(const Vector& p, LocalProjection& out) {
    out.uvw = Vector(p.x * 0.5f + 0.5f, p.y * 0.5f + 0.5f, p.z * 0.5f + 0.5f);
    out.deriv.makeDiagonal(0.5f);
}

void spherical(const Vector& p, const ProjectionAngles& angles, LocalProjection& out) {
    const float r = p.length();
    const Azimuth a = azimuth(p);
    const float uScale = usableAngle(angles.u, ProjectionAngles().u) / pi;
    const float vScale = 2.0f * usableAngle(angles.v, ProjectionAngles().v) / pi;
    float c = ratioOrZero(p.y, r);  // cos of the polar angle
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    const double polar = std::acos(double(c));
    out.uvw = Vector(a.theta / twoPi / uScale + 0.5f, (0.5f - float(polar / pi)) / vScale + 0.5f, r);

    setRow(out.deriv, 0, a.dx / twoPi / uScale, 0.0f, a.dz / twoPi / uScale);
    const float s = std::sqrt(1.0f - c * c);
    if (r > 0.0f && s > 0.0f) {
        const float r3 = r * r * r;
        const float k = 1.0f / s / pi / vScale;
        setRow(out.deriv, 1, -p.x * p.y / r3 * k, (1.0f / r - p.y * p.y / r3) * k, -p.y * p.z / r3 * k);
    }
    if (r > 0.0f) setRow(out.deriv, 2, p.x / r, p.y / r, p.z / r);
}

void cylindrical(const Vector& p, const ProjectionAngles& angles, LocalProjection& out) {
    const Azimuth a = azimuth(p);
    const float uScale = 0.5f * usableAngle(angles.u, ProjectionAngles().u) / pi;
    const float w = std::sqrt(p.x * p.x + p.y * p.y);
    out.uvw = Vector(a.theta / twoPi / uScale + 0.5f, p.y * 0.5f + 0.5f, w);
    setRow(out.deriv, 0, a.dx / twoPi / uScale, 0.0f, a.dz / twoPi / uScale);
    setRow(out.deriv, 1, 0.0f, 0.5f, 0.0f);
    setRow(out.deriv, 2, ratioOrZero(p.x, w), ratioOrZero(p.y, w), 0.0f);
}

// u and v spread the angle from +z over the disc by the direction of (x, y); on the z axis the
// direction does not exist and the point maps to the centre.
void ball(const Vector& p, LocalProjection& out) {
    const float r = p.length();
    const float rho = std::sqrt(p.x * p.x + p.y * p.y);
    out.uvw = Vector(0.5f, 0.5f, 0.0f);
    if (r == 0.0f || rho == 0.0f) return;
    const Vector n = p / r;
    const float d = std::sqrt(n.x * n.x + n.y * n.y);
    const float angle = float(std::acos(double(n.z))) / pi;
    out.uvw.x = 0.5f * (n.x / d) * angle + 0.5f;
    out.uvw.y = 0.5f * (n.y / d) * angle + 0.5f;

    const float sinPolar = std::sqrt(1.0f - n.z * n.z);
    if (!(sinPolar > 0.0f)) return;
    for (int c = 0; c < 3; ++c) {
        // dn/dc = (e_c - n n_c) / r
        Vector dn = n * (-n[c] / r);
        dn[c] += 1.0f / r;
        const float dd = (n.x * dn.x + n.y * dn.y) / d;
        const float dAngle = -dn.z / sinPolar / pi;
        const float du = (dn.x * d - n.x * dd) / (d * d) * angle + (n.x / d) * dAngle;
        const float dv = (dn.y * d - n.y * dd) / (d * d) * angle + (n.y / d) * dAngle;
        out.deriv.f[c] = Vector(0.5f * du, 0.5f * dv, 0.0f);
    }
}

// Face by the largest absolute coordinate (strict, x then y, z for every tie); the face-local
// coordinates a and b divided by twice the face coordinate m.
void cubic(const Vector& p, LocalProjection& out) {
    const float ax = std::fabs(p.x), ay = std::fabs(p.y), az = std::fabs(p.z);
    int face = 2, ia = 0, ib = 1;  // z face: u from x, v from y
    if (ax > ay && ax > az) face = 0, ia = 2, ib = 1;
    else if (ay > ax && ay > az) face = 1, ia = 0, ib = 2;
    const float m = p[face];
    const float s = m > 0.0f ? 1.0f : -1.0f;
    const float r = p.length();
    const float am = std::fabs(m);
    out.uvw = Vector(0.5f, 0.5f, s * r);
    if (am > 0.0f) {
        out.uvw.x = p[ia] / (2.0f * am) + 0.5f;
        out.uvw.y = p[ib] / (2.0f * am) + 0.5f;
        // d(a / 2|m|)/da = 1/2|m|, d/dm = -a s / 2m^2
        out.deriv.f[ia][0] = 1.0f / (2.0f * am);
        out.deriv.f[face][0] = -p[ia] * s / (2.0f * m * m);
        out.deriv.f[ib][1] = 1.0f / (2.0f * am);
        out.deriv.f[face][1] = -p[ib] * s / (2.0f * m * m);
    }
    if (r > 0.0f) setRow(out.deriv, 2, s * p.x / r, s * p.y / r, s * p.z / r);
}

void triplanar(const Vector& p, const Vector& axisNormal, LocalProjection& out) {
    const float ax = std::fabs(axisNormal.x), ay = std::fabs(axisNormal.y), az = std::fabs(axisNormal.z);
    int axis = 2, ia = 0, ib = 1;
    if (ax > ay && ax > az) axis = 0, ia = 2, ib = 1;
    else if (ay > ax && ay > az) axis = 1, ia = 0, ib = 2;
    out.uvw = Vector(p[ia] * 0.5f + 0.5f, p[ib] * 0.5f + 0.5f, p[axis] * 0.5f);
    out.deriv.f[ia][0] = 0.5f;
    out.deriv.f[ib][1] = 0.5f;
    out.deriv.f[axis][2] = 0.5f;
}

}  // namespace

LocalProjection projectLocalPoint(int type, const Vector& p, const Vector& axisNormal, const ProjectionAngles& angles) {
    LocalProjection out;
    switch (type) {
        case PROJECTION_PLANAR: planar(p, out); break;
        case PROJECTION_SPHERICAL: spherical(p, angles, out); break;
        case PROJECTION_CYLINDRICAL: cylindrical(p, angles, out); break;
        case PROJECTION_BALL: ball(p, out); break;
        case PROJECTION_CUBIC: cubic(p, out); break;
        case PROJECTION_TRIPLANAR: triplanar(p, axisNormal, out); break;
        default: break;
    }
    return out;
}

}  // namespace QUtils
