/*
 * Turns image x into an angle around the camera's up axis, and image y into a slope from one fixed
 * origin or, when perspective is off, into a shift of the origin.
 */
#include <cmath>

#include "cameras/projection/CameraModels.h"

namespace QUtils {

CylindricCamera::CylindricCamera()
    : angle(0.785398f), kv(1.0f), viewHeight(100.0f), perspective(1), invWidth(1.0f / 320.0f),
      invHeight(1.0f / 240.0f) {}

bool CylindricCamera::getRay(double x, double y, float, float, CameraModelRay& ray, float* derivs) const {
    // At x = 0 theta is half of angle, and the negated sine points the ray left.
    const double theta = (0.5 - x * invWidth) * angle, e = 0.5 - y * invHeight;
    const double ct = std::cos(theta), st = std::sin(theta);
    const double thetaX = -double(angle) * invWidth, eY = -double(invHeight);
    const CameraVector zero, alongX = toWorld(-ct * thetaX, 0.0, -st * thetaX);
    if (perspective)
        return emitRay(CameraVector(position), toWorld(-st, e * kv, ct), zero, zero, alongX, toWorld(0.0, kv * eY, 0.0),
                       ray, derivs);
    return emitRay(CameraVector(position) + toWorld(0.0, e * viewHeight, 0.0), toWorld(-st, 0.0, ct), zero,
                   toWorld(0.0, eY * viewHeight, 0.0), alongX, zero, ray, derivs);
}

}  // namespace QUtils
