/*
 * Casts parallel rays along forward from origins spread over a viewWidth by viewHeight rectangle;
 * pointToScreen undoes the mapping, provided invWidth and invHeight are the reciprocals of the
 * image size.
 */
#include "cameras/projection/CameraModels.h"

namespace QUtils {

OrthoCamera::OrthoCamera()
    : viewWidth(1.0f), viewHeight(0.75f), invWidth(1.0f / 320.0f), invHeight(1.0f / 240.0f) {}

bool OrthoCamera::getRay(double x, double y, float, float, CameraModelRay& ray, float* derivs) const {
    // With the constructor's values x = 240 gives (0.75 - 0.5) * 1 = 0.25 to the right.
    const CameraVector origin =
        CameraVector(position) + toWorld((x * invWidth - 0.5) * viewWidth, (0.5 - y * invHeight) * viewHeight, 0.0);
    const CameraVector zero;
    return emitRay(origin, CameraVector(forward), toWorld(double(viewWidth) * invWidth, 0.0, 0.0),
                   toWorld(0.0, -double(viewHeight) * invHeight, 0.0), zero, zero, ray, derivs);
}

void OrthoCamera::pointToScreen(const Vector& p, float& x, float& y, float, float) const {
    const CameraVector delta = CameraVector(p) - CameraVector(position);
    x = float((dot(delta, CameraVector(right)) / viewWidth + 0.5) * imageWidth);
    y = float((0.5 - dot(delta, CameraVector(up)) / viewHeight) * imageHeight);
}

}  // namespace QUtils
