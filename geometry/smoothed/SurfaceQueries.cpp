#include "geometry/smoothed/SurfaceQueries.h"

namespace QUtils {

namespace {

double dotInDouble(const Vector& a, const Vector& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

// (a x b) / sqrt((|a|^2 + |b|^2) / 2): the normal of a frame at the frame's own scale.
Vector frameNormal(const Vector& a, const Vector& b) {
    const float s = (a.lengthSqr() + b.lengthSqr()) / 2.0f;
    if (s == 0.0f) return Vector();
    return crossDouble(a, b) / std::sqrt(s);
}

// w / |w| when |w| >= 1e-6, else w.
Vector unitUnlessTiny(const Vector& w) {
    const float len = w.length();
    return len >= 1e-6f ? w / len : w;
}

}  // namespace

int uvwDerivativeMatrix(const Vector& a, const Vector& b, const Vector& c, const Vector& d, float out[9]) {
    const Vector na = frameNormal(a, b);
    if (na.lengthSqr() == 0.0f) return 0;
    const double det = dotInDouble(crossDouble(a, b), na);
    if (det == 0.0) return 0;
    const Vector rows[3] = {crossDouble(b, na), crossDouble(na, a), crossDouble(a, b)};

    Vector tc = c, td = d, nc = frameNormal(c, d);
    if (nc.lengthSqr() == 0.0f) {
        // Degenerate texture tangents: complete the frame in the texture plane.
        const Vector z(0.0f, 0.0f, 1.0f);
        if (c.length() != 0.0f) {
            const float len = c.length();
            td = unitUnlessTiny(crossDouble(z, c) * len) * len;
            nc = Vector(0.0f, 0.0f, len);
        } else {
            const float len = d.length();
            tc = unitUnlessTiny(crossDouble(d, z) * len) * len;
            nc = Vector(0.0f, 0.0f, len);
        }
    }
    // D = [c d nc] G^-1; column j of D is c r0[j] + d r1[j] + nc r2[j] with r the rows of G^-1.
    for (int j = 0; j < 3; ++j) {
        const double r0 = rows[0][j] / det, r1 = rows[1][j] / det, r2 = rows[2][j] / det;
        for (int i = 0; i < 3; ++i)
            out[3 * j + i] = float(double(tc[i]) * r0 + double(td[i]) * r1 + double(nc[i]) * r2);
    }
    return 1;
}

}  // namespace QUtils
