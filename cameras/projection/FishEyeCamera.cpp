#include <cmath>

#include "cameras/projection/CameraConstants.h"
#include "cameras/projection/CameraModels.h"

namespace QUtils {

FishEyeCamera::FishEyeCamera()
    : px(1.0f / 160.0f), py(1.0f / 120.0f), cx(160.0f), cy(120.0f), curve(1.0f), ballCentre(0.0f, 2.0f, 0.0f),
      lensRadius(0.0f) {}

// Vectors here hold components along right, forward and up (x, y, z).
bool FishEyeCamera::getRay(double x, double y, float u, float v, CameraModelRay& ray, float* derivs) const {
    const double lensR = std::sqrt(double(u)) * lensRadius, lensA = cameraTwoPi * v;
    const CameraVector o(lensR * std::cos(lensA), 0.0, lensR * std::sin(lensA));
    const CameraVector d0(-(x - cx) * px, 1.0, -(y - cy) * py), d0x(-px, 0.0, 0.0), d0y(0.0, 0.0, -py);
    const CameraVector oc = o - CameraVector(ballCentre);
    const double A = dot(d0, d0), B = dot(d0, oc), K = dot(oc, oc) - 1.0;
    const double disc = B * B - A * K;
    if (K < 0.0 || disc < 1e-6) return false;  // inside the ball, or missing it
    const double root = std::sqrt(disc), t = (-B - root) / A;
    const CameraVector n = o + d0 * t - CameraVector(ballCentre);
    const double bend = 2.0 * (2.0 - curve);
    const CameraVector r = d0 * curve - n * (bend * dot(d0, n));

    // The hit and the reflection followed along one image axis, given d0's rate along it.
    auto rates = [&](const CameraVector& dd0, CameraVector& dn, CameraVector& dr) {
        const double dA = 2.0 * dot(d0, dd0), dB = dot(dd0, oc);
        const double dRoot = (2.0 * B * dB - K * dA) / (2.0 * root);
        const double dt = ((-dB - dRoot) * A - (-B - root) * dA) / (A * A);
        dn = d0 * dt + dd0 * t;
        dr = dd0 * curve - (n * (dot(dd0, n) + dot(d0, dn)) + dn * dot(d0, n)) * bend;
    };
    CameraVector nx, ny, rx, ry;
    rates(d0x, nx, rx);
    rates(d0y, ny, ry);
    auto world = [&](const CameraVector& a) { return toWorld(a.x, a.z, a.y); };
    return emitRay(CameraVector(position) + world(n), world(r), world(nx), world(ny), world(rx), world(ry), ray, derivs);
}

void FishEyeCamera::lookAt(const Vector& eye, const Vector& target, const Vector& upHint) {
    position = TracePoint(eye.x, eye.y, eye.z);
    forward = normalize(eye - target);
    right = normalize(cross(forward, upHint));
    up = normalize(cross(right, forward));
}

// The model looks back at its ball: its right and forward are the camera's negated, so the
// reflection at the image centre looks along the camera's forward.
void FishEyeCamera::setView(const Vector& pos, const Vector& forwardAxis, const Vector& upAxis,
                            const Vector& rightAxis) {
    Camera::setView(pos, -1.0f * forwardAxis, upAxis, -1.0f * rightAxis);
}

}  // namespace QUtils
