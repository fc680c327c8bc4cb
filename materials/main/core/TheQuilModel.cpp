#include "materials/main/core/TheQuilModel.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

constexpr float mirrorDensity = 1e18f;

// The density of the sample built from hemisphere point p, its direction e = p - q from the
// local view q, the local normal nl, the world normal n (unit) and the unit view v, with
// k = 1 - c:
//   2 p.z                  the cosine-weighted point,
//   |e|^2 / |p.e^|         from the point to the unit direction of e,
//   1 / k                  from that direction to the blended normal (heights scale by k),
//   |F nl|^3 / |det F|     from the local to the world normal,
//   1 / (4 |n.v|)          from the normal to the mirrored direction.
float sampleDensity(const Vector& p, const Vector& e, const Vector& nl, const Vector& n, const Vector& v,
                    const Matrix& frame, float k) {
    const double w = e.length();
    const double pe = std::fabs(double(dot(p, e))) / w;
    const double fl = (frame * nl).length();
    const double det = std::fabs(double(frame.determinant()));
    const double nv = std::fabs(double(dot(n, v)));
    const double denominator = pe * k * det * 4.0 * nv;
    const double numerator = 2.0 * p.z * w * w * fl * fl * fl;
    if (!(denominator > 0.0)) return numerator > 0.0 ? mirrorDensity : 0.0f;
    const double density = numerator / denominator;
    return density < mirrorDensity ? float(density) : mirrorDensity;
}

Vector mirror(const Vector& v, const Vector& n) { return v - n * (2.0f * dot(n, v)); }

}  // namespace

Vector theQuilSampleDir(float u1, float u2, float c, const Vector& v, const Matrix& frame, float& density,
                        const Matrix& inverseFrame) {
    const float phi = 6.2831855f * u2;
    const float radius = std::sqrt(1.0f - u1);
    const Vector p(radius * std::cos(phi), radius * std::sin(phi), std::sqrt(u1));
    const Vector q = normalize(inverseFrame * v);
    const Vector e = p - q;
    const float w = e.length();
    const float k = 1.0f - c;
    const float z = w > 0.0f ? k * (e.z / w) + 1.0f - k : 1.0f;
    const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const float l = std::sqrt(e.x * e.x + e.y * e.y);
    // p and the view on one vertical: e has no azimuth and the normal is the frame's.
    const Vector nl = l > 0.0f ? Vector(s * e.x / l, s * e.y / l, z) : Vector(0.0f, 0.0f, 1.0f);
    const Vector n = normalize(frame * nl);
    const Vector r = mirror(v, n);
    density = k > 0.0f && w > 0.0f ? sampleDensity(p, e, nl, n, v, frame, k) : mirrorDensity;
    return r;
}

float theQuilPdf(const Vector& r, float c, const Vector& v, const Matrix& frame, const Matrix& inverseFrame) {
    const float k = 1.0f - c;
    if (!(k > 0.0f)) return 0.0f;
    const Vector nl = normalize(inverseFrame * (r - v));
    const float h = (nl.z - 1.0f + k) / k;
    if (!(h >= 0.0f && h <= 1.0f)) return 0.0f;
    // The unit direction of e: height h, the azimuth of the normal.
    const float l = std::sqrt(nl.x * nl.x + nl.y * nl.y);
    const float side = std::sqrt(std::max(0.0f, 1.0f - h * h));
    const Vector eUnit = l > 0.0f ? Vector(side * nl.x / l, side * nl.y / l, h) : Vector(0.0f, 0.0f, 1.0f);
    // The hemisphere point on the ray from q along eUnit: q mirrored about the plane across it.
    const Vector q = normalize(inverseFrame * v);
    const float t = -2.0f * dot(q, eUnit);
    if (!(t > 0.0f)) return 0.0f;
    const Vector p = q + eUnit * t;
    if (p.z < 0.0f) return 0.0f;
    return sampleDensity(p, p - q, nl, normalize(frame * nl), v, frame, k);
}

}  // namespace QUtils
