// Three doubles: the arithmetic of the displaced-face ray tests, which runs in double precision
// so that hits on large or distant faces do not lose the single-precision inputs' accuracy.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

struct Double3 {
    double x, y, z;
};

inline Double3 toDouble3(const Vector& v) { return Double3{v.x, v.y, v.z}; }
inline Double3 operator+(const Double3& a, const Double3& b) { return Double3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Double3 operator-(const Double3& a, const Double3& b) { return Double3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Double3 operator*(const Double3& a, double s) { return Double3{a.x * s, a.y * s, a.z * s}; }
inline double dot(const Double3& a, const Double3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Double3 cross(const Double3& a, const Double3& b) {
    return Double3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace QUtils
