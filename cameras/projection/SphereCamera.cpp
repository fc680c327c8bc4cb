/*
 * Casts rays from one position in directions around a sphere. The shared angles method turns a
 * pixel into a longitude theta and a height t, which SphereCamera scales to a latitude and
 * WarpedSphereCamera uses directly as the up component.
 */
#include <cmath>

#include "cameras/projection/CameraConstants.h"
#include "cameras/projection/CameraModels.h"

namespace QUtils {

SphereCamera::SphereCamera() : kx(1.0f / 320.0f), ky(1.0f / 240.0f) {}

void SphereCamera::angles(double x, double y, double& theta, double& t) const {
    // The image centre looks along forward (θ = π/2).
    theta = cameraTwoPi * ((x - 0.5 * imageWidth) * kx + 0.25);
    t = 2.0 * (0.5 * imageHeight - y) * ky;
    // Rows beyond the image wrap to the opposite edge: t = 1.1 becomes -0.9. One step is enough
    // only while t starts within -3..3.
    if (t < -1.0) t += 2.0;
    if (t > 1.0) t -= 2.0;
}

bool SphereCamera::getRay(double x, double y, float, float, CameraModelRay& ray, float* derivs) const {
    double theta, t;
    angles(x, y, theta, t);
    const double phi = t * cameraHalfPi;
    const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
    const double thetaX = cameraTwoPi * kx, phiY = -2.0 * ky * cameraHalfPi;
    const CameraVector zero;
    return emitRay(CameraVector(position), toWorld(-ct * cp, sp, st * cp), zero, zero,
                   toWorld(st * cp * thetaX, 0.0, ct * cp * thetaX), toWorld(ct * sp * phiY, cp * phiY, -st * sp * phiY),
                   ray, derivs);
}

bool WarpedSphereCamera::getRay(double x, double y, float, float, CameraModelRay& ray, float* derivs) const {
    double theta, t;
    angles(x, y, theta, t);
    // Here t is the sine of the latitude, so equal image heights cover equal areas of the sphere;
    // the root needs the -1..1 range that angles wraps t into.
    const double q = std::sqrt(1.0 - t * t);
    const double ct = std::cos(theta), st = std::sin(theta);
    const double thetaX = cameraTwoPi * kx, tY = -2.0 * ky;
    const CameraVector zero;
    // At the poles q has no derivative: the one along y is taken as zero there.
    const CameraVector alongY = q < 1e-12 ? zero : toWorld(ct * (t / q) * tY, tY, -st * (t / q) * tY);
    return emitRay(CameraVector(position), toWorld(-ct * q, t, st * q), zero, zero,
                   toWorld(st * q * thetaX, 0.0, ct * q * thetaX), alongY, ray, derivs);
}

}  // namespace QUtils
