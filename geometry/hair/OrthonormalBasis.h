// An orthonormal pair perpendicular to a unit vector: the frame hair strands and materials build
// around a tangent or a normal. Header-only, so that every library that builds such frames uses
// this one definition without linking the hair code.
#pragma once

#include <cmath>

#include "qutils/Types.h"

namespace QUtils {

// u = normalize(n x (0.643782, 0.98432, 0.324632)), or with (0.432902, 0.43223, 0.908953) when
// that cross product's squared length is below 1e-12; v = normalize(n x u). The cross products
// are formed in double precision and stored as floats. n must not be zero.
inline void makeOrthonormalBasis(const Vector& n, Vector& u, Vector& v) {
    const auto crossStored = [](const Vector& a, double bx, double by, double bz) {
        return Vector(float(double(a.y) * bz - double(a.z) * by), float(double(a.z) * bx - double(a.x) * bz),
                      float(double(a.x) * by - double(a.y) * bx));
    };
    u = crossStored(n, 0.643782f, 0.98432f, 0.324632f);
    if (u.lengthSqr() < 1e-12f) u = crossStored(n, 0.432902f, 0.43223f, 0.908953f);
    u = u / u.length();
    const Vector w = crossStored(n, u.x, u.y, u.z);
    v = w / w.length();
}

}  // namespace QUtils
