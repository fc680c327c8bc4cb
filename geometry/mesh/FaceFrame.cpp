#include "geometry/mesh/FaceFrame.h"

#include <cmath>

#include "geometry/mesh/MeshMath.h"

using QUtils::Vector;

namespace {

bool isZero(const Vector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// (a x b) / s, or zero when s is 0; s is the root mean square of the two edge lengths, so the
// third column has the scale of the other two.
Vector scaledNormal(const Vector& a, const Vector& b) {
    const float s = std::sqrt((a.lengthSqr() + b.lengthSqr()) / 2.0f);
    return s == 0.0f ? Vector() : QUtils::cross(a, b) / s;
}

// A UVW face without area still maps along its one non-zero edge: the missing direction is
// made perpendicular to it in the UV plane, with the same length.
Vector perpendicularInUV(const Vector& w, float a) {
    const float len = w.length();
    return len < 1e-6f ? w * a : w / len * a;
}

}  // namespace

bool faceFrame(const Vector& e1, const Vector& e2, Vector d1, Vector d2, Vector frame[3]) {
    const Vector n = scaledNormal(e1, e2);
    if (isZero(n))
        return false;
    // Rows of the inverse of [e1 e2 n] are the cofactor rows over the determinant.
    const double det = meshmath::dotDouble(QUtils::cross(e1, e2), n);
    if (det == 0.0)
        return false;
    Vector rows[3] = {QUtils::cross(e2, n), QUtils::cross(n, e1), QUtils::cross(e1, e2)};
    for (Vector& r : rows)
        r = Vector(float(r.x / det), float(r.y / det), float(r.z / det));

    Vector nUVW = scaledNormal(d1, d2);
    if (isZero(nUVW)) {
        float a = d1.length();
        if (a != 0.0f) {
            nUVW = Vector(0.0f, 0.0f, a);
            d2 = perpendicularInUV(Vector(-a * d1.y, a * d1.x, 0.0f), a);
        } else {
            a = d2.length();
            nUVW = Vector(0.0f, 0.0f, a);
            d1 = perpendicularInUV(Vector(a * d2.y, -a * d2.x, 0.0f), a);
        }
    }
    // J = [d1 d2 nUVW] * inverse; column j takes component j of every row.
    for (int j = 0; j < 3; ++j)
        frame[j] = d1 * rows[0][j] + d2 * rows[1][j] + nUVW * rows[2][j];
    return true;
}
