// Small vector steps of the mesh code whose precision is part of the result: products formed
// in double precision and rounded to single once, where single precision would lose the
// area of thin faces.
#pragma once

#include "qutils/Types.h"

namespace meshmath {

using QUtils::Vector;

// e1 x e2 with each component formed in double precision and rounded to single.
inline Vector crossRounded(const Vector& a, const Vector& b) {
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    return Vector(float(ay * bz - az * by), float(az * bx - ax * bz), float(ax * by - ay * bx));
}

// a . b with the products and the sum in double precision.
inline double dotDouble(const Vector& a, const Vector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// a divided by its single-precision length when that length exceeds the limit.
inline Vector normalizedAbove(const Vector& a, float limit) {
    const float len = a.length();
    return len > limit ? a / len : a;
}

// b0 p0 + b1 p1 + b2 p2 in single precision.
inline Vector interpolate(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& b) {
    return p0 * b.x + p1 * b.y + p2 * b.z;
}

}  // namespace meshmath
