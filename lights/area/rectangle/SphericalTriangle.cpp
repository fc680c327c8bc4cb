#include "lights/area/rectangle/SphericalTriangle.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

constexpr double SPHERE_PI = 3.14159265358979323846;

bool unitNormal(const Vector& p, const Vector& q, Vector& n) {
    n = cross(p, q);
    const float len = n.length();
    if (!(len > 1e-6f))
        return false;
    n /= len;
    return true;
}

double clampCos(double x) { return std::min(1.0, std::max(-1.0, x)); }

double dotD(const Vector& p, const Vector& q) { return double(p.x) * q.x + double(p.y) * q.y + double(p.z) * q.z; }

}  // namespace

bool SphericalTriangle::setup(const Vector& va, const Vector& vb, const Vector& vc) {
    a = va, b = vb, c = vc;
    Vector nab, nbc, nca;
    if (!unitNormal(a, b, nab) || !unitNormal(b, c, nbc) || !unitNormal(c, a, nca))
        return false;
    // The angle at a lies between the planes (a, b) and (a, c), and so on round the triangle.
    cosAngle[0] = clampCos(-dotD(nab, nca));
    cosAngle[1] = clampCos(-dotD(nbc, nab));
    cosAngle[2] = clampCos(-dotD(nca, nbc));
    for (int i = 0; i < 3; ++i)
        angle[i] = std::acos(cosAngle[i]);
    area = angle[0] + angle[1] + angle[2] - SPHERE_PI;
    const double cosC = clampCos(dotD(a, b));
    cOrtho = c - a * dot(c, a);
    const float len = cOrtho.length();
    if (!(len >= 1e-6f))
        return false;
    cOrtho /= len;
    sinAlpha = std::sin(angle[0]);
    sinAlphaCosC = sinAlpha * cosC;
    return true;
}

Vector SphericalTriangle::sample(float u, float v) const {
    // The sub-triangle of area u * area fixes the point c' on the edge a-c ...
    const double areaHat = double(u) * area;
    const double s = std::sin(areaHat - angle[0]), t = std::cos(areaHat - angle[0]);
    const double uu = t - cosAngle[0];
    const double vv = s + sinAlphaCosC;
    const double q = ((vv * t - uu * s) * cosAngle[0] - vv) / ((vv * s + uu * t) * sinAlpha);
    const Vector cHat = a * float(q) + cOrtho * float(std::sqrt(std::max(0.0, 1.0 - q * q)));
    // ... and v picks the point on the arc from b to c' by the cosine of its distance from b.
    const float z = 1.0f - v * (1.0f - dot(cHat, b));
    Vector dir = b * z + normalize(cHat - b * dot(cHat, b)) * std::sqrt(std::max(0.0f, 1.0f - z * z));
    if (dir.length() > 1e-12f)
        dir = normalize(dir);
    return dir;
}

bool setupQuadTriangles(SphericalTriangle tri[2], const Vector corners[4], const Vector& from, bool backSide) {
    Vector d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = normalize(corners[i] - from);
    if (backSide)
        return tri[0].setup(d[2], d[1], d[0]) && tri[1].setup(d[3], d[2], d[0]);
    return tri[0].setup(d[0], d[1], d[2]) && tri[1].setup(d[0], d[2], d[3]);
}

}  // namespace QUtils
