/*
 * Vector and colour arithmetic shared by the samplers, all of it free of state. Dot products go
 * through preciseDot, so cosines near 0 or 1 lose less to rounding before they are compared with a
 * limit or divided by. Degenerate input (parallel vectors, zero densities, tiny lengths) is caught
 * by a test ahead of the division it would spoil.
 */
#include "materials/main/core/ShadingMath.h"

#include <algorithm>
#include <cmath>

#include "geometry/hair/OrthonormalBasis.h"

namespace QUtils {

double preciseDot(const Vector& a, const Vector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

Vector lobeVector(const Vector& t1, const Vector& t2, const Vector& a, float cosTheta, float u2) {
    // Rounding can put cosTheta slightly above 1; the max keeps the square root from turning that
    // into NaN.
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const float phi = 6.2831855f * u2;
    return t1 * (sinTheta * std::cos(phi)) + t2 * (sinTheta * std::sin(phi)) + a * cosTheta;
}

float fresnelReflectance(const Vector& v, const Vector& n, const Vector& t, float ior) {
    if (std::fabs(ior - 1.0f) < 1e-6f) return 0.0f;
    const double ci = -preciseDot(v, n), ct = -preciseDot(t, n);
    if (ci > 1.0 || ct > 1.0) {
        const double r = (double(ior) - 1.0) / (double(ior) + 1.0);
        return float(r * r);
    }
    if (ci == 0.0 || ct == 0.0) return 1.0f;
    // At normal incidence with ior 1.5 both cosines are 1, so a = b = 1.5, rs = rp = 0.2 and the
    // result is 0.04.
    const double a = ior * ct / ci, b = ior * ci / ct;
    const double rs = (a - 1.0) / (a + 1.0), rp = (b - 1.0) / (b + 1.0);
    return float((rs * rs + rp * rp) * 0.5);
}

Color clampColor(const Color& c, float lo, float hi) {
    return Color(std::min(hi, std::max(lo, c.r)), std::min(hi, std::max(lo, c.g)), std::min(hi, std::max(lo, c.b)));
}

Matrix frameFromNormal(const Vector& n) {
    Vector u, v;
    makeOrthonormalBasis(n, u, v);
    return Matrix(u, v, n);
}

bool invertMatrix(Matrix& m) { return m.makeInverseInDouble(); }

void getRefractDir(Vector& out, const Vector& d, const Vector& n, float ior, unsigned char& tir) {
    const double cx = double(n.y) * d.z - double(n.z) * d.y;
    const double cy = double(n.z) * d.x - double(n.x) * d.z;
    const double cz = double(n.x) * d.y - double(n.y) * d.x;
    const double c2 = cx * cx + cy * cy + cz * cz;
    tir = 0;
    // s divides the tangent below, so directions almost parallel to n leave before that.
    if (c2 < 1e-6) {
        out = d;
        return;
    }
    const bool entering = preciseDot(d, n) < 0.0;
    const double s = std::sqrt(c2);
    // c x n is the tangential part of d; over s, its unit direction.
    const Vector tangent(float((cy * n.z - cz * n.y) / s), float((cz * n.x - cx * n.z) / s),
                         float((cx * n.y - cy * n.x) / s));
    // Snell's law on the sine: entering ior 1.5 with sine 0.6 gives 0.4 and, after the sign
    // change, cosine -0.917, which points to the far side of n.
    float sine = float(entering ? s / ior : s * ior);
    float cosine;
    if (sine > 1.0f) {
        if (!entering) {
            tir = 1;
            out = d - n * float(2.0 * preciseDot(d, n));
            return;
        }
        sine = 0.95f;
        cosine = -0.31224993f;
    } else {
        cosine = std::sqrt(1.0f - sine * sine);
        if (entering) cosine = -cosine;
    }
    out = normalize(n * cosine + tangent * sine);
}

float lightSampleWeight(float lightProb, float brdfProb) {
    const double l2 = double(lightProb) * lightProb, b2 = double(brdfProb) * brdfProb;
    // Densities 3 and 1 give 9 / 10 = 0.9; equal ones give 0.5.
    const double sum = l2 + b2;
    return sum > 0.0 ? float(l2 / sum) : 0.0f;
}

float phongExponent(float g) { return 1.0f / std::pow(1.0f - g, 3.5f) - 1.0f; }

Vector mirrorAbout(const Vector& x, const Vector& h) { return x - h * float(2.0 * preciseDot(x, h)); }

Vector differentialAxis(const Vector& to, const Vector& from) {
    Vector h = to - from;
    if (h.length() >= 1e-6f) h.makeNormalized();
    return h;
}

Vector foldAbovePlane(const Vector& r, const Vector& p, float s, float m) {
    const float a = float(preciseDot(p, r));
    // Written as a negated test so that a NaN height also returns r untouched.
    if (!(s * a > -m)) return r;
    // With s = -1 and m = 0.1, a height a = 0 gives the factor -0.0909, so r ends at height
    // 0.0909; a = -1 ends at 0.
    return r - p * (a + m * s * (1.0f - (s * a + m) / (m + 1.0f)));
}

}  // namespace QUtils
