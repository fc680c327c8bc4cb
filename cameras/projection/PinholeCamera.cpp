/*
 * Casts perspective rays from a point or a lens sample and maps points back to the image. getRay
 * and pointToScreen both offset the position by lensPoint, so one inverts the other only for the
 * same u and v; project ignores the lens.
 */
#include <cmath>

#include "cameras/projection/CameraConstants.h"
#include "cameras/projection/CameraModels.h"

namespace QUtils {

PinholeCamera::PinholeCamera()
    : fov(0.785398f),
      pw(0.0f),
      ph(0.0f),
      w(320.0f),
      h(240.0f),
      aperture(0.0f),
      focus(1.0f),
      centerBiasExponent(1.0f),
      bladesOn(0),
      bladeCount(5),
      bladeRotation(0.0f),
      anisotropy(0.0f) {
    pw = float(2.0 * std::tan(0.5 * fov) / w);
    // Negative because image y grows downwards while up points upwards.
    ph = -pw;
}

void PinholeCamera::lensPoint(float u, float v, double& lx, double& ly) const {
    lx = ly = 0.0;
    if (aperture == 0.0f) return;  // a pinhole: every ray starts at the position
    // The square root spreads samples evenly over the disc; exponent 2 draws them inwards, u =
    // 0.25 giving rho 0.25 instead of 0.5.
    const double biased = centerBiasExponent == 1.0f ? u : std::pow(double(u), double(centerBiasExponent));
    const double rho = std::sqrt(biased);
    // A blade count below 1 has no polygon (its angles would be 0/0): the lens stays round.
    if (bladesOn && bladeCount > 0) {
        // The whole part of v * n picks a polygon edge and the fraction a place along it: v = 0.5
        // with 5 blades is the middle of edge 2.
        const double n = bladeCount, t = v * n, i = std::floor(t), f = t - i;
        const double a0 = cameraTwoPi * i / n + bladeRotation, a1 = cameraTwoPi * (i + 1.0) / n + bladeRotation;
        lx = rho * ((1.0 - f) * std::cos(a0) + f * std::cos(a1));
        ly = rho * ((1.0 - f) * std::sin(a0) + f * std::sin(a1));
    } else {
        lx = rho * std::cos(cameraTwoPi * v);
        ly = rho * std::sin(cameraTwoPi * v);
    }
    lx *= aperture;
    ly *= aperture;
    // Stretches one axis and shrinks the other by the same factor, which keeps the lens area: 0.5
    // doubles lx and halves ly.
    if (anisotropy > 0.0f) {
        lx /= 1.0 - anisotropy;
        ly *= 1.0 - anisotropy;
    } else {
        lx *= 1.0 + anisotropy;
        ly /= 1.0 + anisotropy;
    }
}

bool PinholeCamera::getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const {
    double lx, ly;
    lensPoint(u, v, lx, ly);
    const CameraVector origin = CameraVector(position) + toWorld(lx, ly, 0.0);
    // Aims at the pixel's point on the plane at distance focus, so the lens samples of a pixel
    // meet there.
    const CameraVector d = toWorld((x - 0.5 * w) * pw * focus - lx, (y - 0.5 * h) * ph * focus - ly, focus);
    const CameraVector zero;
    return emitRay(origin, d, zero, zero, toWorld(double(pw) * focus, 0.0, 0.0), toWorld(0.0, double(ph) * focus, 0.0),
                   ray, derivs);
}

void PinholeCamera::pointToScreen(const Vector& p, float& x, float& y, float u, float v) const {
    double lx, ly;
    lensPoint(u, v, lx, ly);
    const CameraVector P(p), lens = toWorld(lx, ly, 0.0);
    const CameraVector toPoint = P - CameraVector(position) - lens;
    const CameraVector R(right), U(up), F(forward);
    const double G = dot(toPoint, F);
    // Where the line from the lens point through p crosses the focus plane, relative to position.
    const CameraVector Q = lens + toPoint * (focus / G);
    const double depth = dot(Q, F);
    if (depth < 0.0) {
        x = y = 0.0f;
        return;
    }
    x = float(0.5 * w + dot(Q, R) / depth / pw);
    y = float(0.5 * h + dot(Q, U) / depth / ph);
}

Vector PinholeCamera::project(const Vector& p) const {
    const CameraVector delta = CameraVector(p) - CameraVector(position);
    const double depth = dot(delta, CameraVector(forward));
    // The third component is the reciprocal depth, negative for a point behind the camera.
    return Vector(float(0.5 * w + dot(delta, CameraVector(right)) / (pw * depth)),
                  float(0.5 * h + dot(delta, CameraVector(up)) / (ph * depth)), float(1.0 / depth));
}

}  // namespace QUtils
