// The double-precision vector the camera models compute rays and their derivatives in.
#pragma once

#include <cmath>

#include "qutils/Types.h"

namespace QUtils {

struct CameraVector {
    // The zero defaults matter: BoxCamera passes a default vector as the derivatives of its fixed
    // origin.
    double x = 0.0, y = 0.0, z = 0.0;

    CameraVector() = default;
    CameraVector(double x, double y, double z) : x(x), y(y), z(z) {}
    // Explicit, so that mixing in the float types always shows at the call; widening a float to
    // double loses nothing.
    explicit CameraVector(const Vector& v) : x(v.x), y(v.y), z(v.z) {}
    explicit CameraVector(const TracePoint& p) : x(p.x), y(p.y), z(p.z) {}
};

inline CameraVector operator+(const CameraVector& a, const CameraVector& b) {
    return CameraVector(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline CameraVector operator-(const CameraVector& a, const CameraVector& b) {
    return CameraVector(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline CameraVector operator*(const CameraVector& a, double s) { return CameraVector(a.x * s, a.y * s, a.z * s); }
inline CameraVector operator*(double s, const CameraVector& a) { return a * s; }
// With the same vector twice this is the squared length, as emitRay uses it.
inline double dot(const CameraVector& a, const CameraVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace QUtils
