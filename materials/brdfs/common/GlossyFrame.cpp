/*
 * Builds the matrix pair that carries vectors between lobe space and world space for a glossy
 * lobe. Without anisotropy the tangents come straight from the normal; otherwise an orientation
 * vector is crossed with the normal, turned by the rotation and stretched, and the inverse is
 * taken last from the finished frame.
 */
#include "materials/brdfs/common/GlossyFrame.h"

#include <cmath>

#include "materials/main/core/ShadingMath.h"

namespace QUtils {

namespace {

constexpr int uvwTransformFlag = 0x40000000;

Vector crossPrecise(const Vector& a, const Vector& b) {
    return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                  float(double(a.x) * b.y - double(a.y) * b.x));
}

Vector normalizedIfLong(const Vector& v) { return v.length() > 1e-12f ? normalize(v) : v; }

// The direction that orients the tangents: the second column of the inverse of the generator's
// UVW basis when it reports the transform valid, else the default axis.
Vector orientation(QuilContext& sc, const GlossyHit& hit) {
    if (!hit.uvwgen) return hit.defaultAxis;
    // The flag is lent to the context for one call; the saved flags go back before either return
    // below.
    const int kept = sc.rayFlags;
    sc.rayFlags |= uvwTransformFlag;
    bool valid = false;
    const Transform t = hit.uvwgen->getUVWTransform(sc, &valid);
    sc.rayFlags = kept;
    if (!valid) return hit.defaultAxis;
    Matrix inverse = t.m;
    invertMatrix(inverse);
    return inverse.f[1];
}

}  // namespace

void buildGlossyFrame(QuilContext& sc, const Vector& n, const GlossyHit& hit, Matrix& frame, Matrix& inverse) {
    const float a = hit.anisotropy;
    Vector u, v;
    if (std::fabs(a) < 1e-6f) {
        const Matrix iso = frameFromNormal(n);
        u = iso.f[0];
        v = iso.f[1];
    } else {
        const Vector r = orientation(sc, hit);
        u = normalizedIfLong(crossPrecise(n, r));
        v = normalizedIfLong(crossPrecise(u, n));
        if (std::fabs(hit.rotation) > 1e-6f) {
            const float c = std::cos(hit.rotation), s = std::sin(hit.rotation);
            const Vector turned = u * c - v * s;
            v = v * c + u * s;
            u = turned;
        }
        // An orientation parallel to n leaves u and v near zero; the isotropic axes then take over
        // before the stretch.
        if (crossPrecise(u, v).lengthSqr() < 1e-6f) {
            const Matrix iso = frameFromNormal(n);
            u = iso.f[0];
            v = iso.f[1];
        }
        // The axes scale inversely, so their area stays: at a = 0.5, g = 2 doubles u and halves v;
        // at -0.5 the roles swap. a must lie strictly between -1 and 1.
        if (a > 0.0f) {
            const float g = 1.0f / (1.0f - a);
            u *= g;
            v /= g;
        } else {
            const float g = 1.0f / (1.0f + a);
            u /= g;
            v *= g;
        }
    }
    frame = Matrix(u, v, n);
    inverse = frame;
    invertMatrix(inverse);
}

}  // namespace QUtils
