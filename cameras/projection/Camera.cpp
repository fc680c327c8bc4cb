/*
 * Holds what the camera models share: the placement, the clipping distances, and the step from a
 * direction to a finished ray. A model's getRay builds a direction in its own axes, takes it to
 * world space with toWorld and ends in emitRay. getRays runs that virtual getRay over a packet and
 * narrows the results to float. Either lookAt or setView places the camera before rays are asked
 * for.
 */
#include <algorithm>
#include <cmath>

#include "cameras/projection/CameraModels.h"

namespace QUtils {

Camera::Camera()
    : position(0.0, 0.0, 0.0),
      right(1.0f, 0.0f, 0.0f),
      up(0.0f, 1.0f, 0.0f),
      forward(0.0f, 0.0f, 1.0f),
      imageWidth(320.0f),
      imageHeight(240.0f),
      clipping(0),
      nearClip(0.0f),
      farClip(1e18f) {}

CameraVector Camera::toWorld(double a, double b, double c) const {
    return CameraVector(right) * a + CameraVector(up) * b + CameraVector(forward) * c;
}

bool Camera::emitRay(const CameraVector& origin, const CameraVector& d, const CameraVector& ox, const CameraVector& oy,
                     const CameraVector& dx, const CameraVector& dy, CameraModelRay& ray, float* derivs) {
    const double length = std::sqrt(dot(d, d));
    // The negated test also catches a NaN length, and returning here leaves both the ray and the
    // derivatives unwritten.
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    const CameraVector n = d * (1.0 / length);
    ray.origin = TracePoint(origin.x, origin.y, origin.z);
    ray.dir = Vector(float(n.x), float(n.y), float(n.z));
    if (derivs) {
        // The derivative of d/|d| is (d′ − n·(n·d′))/|d|.
        const CameraVector terms[4] = {ox, oy, dx - n * dot(n, dx), dy - n * dot(n, dy)};
        // The origin terms are already final; only the direction terms still need the division by
        // |d|.
        const double scale[4] = {1.0, 1.0, 1.0 / length, 1.0 / length};
        for (int k = 0; k < 4; ++k) {
            derivs[3 * k] = float(terms[k].x * scale[k]);
            derivs[3 * k + 1] = float(terms[k].y * scale[k]);
            derivs[3 * k + 2] = float(terms[k].z * scale[k]);
        }
    }
    return true;
}

int Camera::getRays(CameraRayPacket& packet, int* valid, bool derivatives) const {
    packet.flags = 1;
    const int count = std::min(std::max(packet.count, 0), int(CameraRayPacket::maxRays));
    // An empty packet therefore reports 1.
    int all = 1;
    for (int i = 0; i < count; ++i) {
        // Starting from zeros gives a position without a ray a zero origin and direction in the
        // packet instead of indeterminate values.
        CameraModelRay ray{TracePoint(0.0, 0.0, 0.0), Vector(0.0f, 0.0f, 0.0f)};
        valid[i] = getRay(packet.imageX[i], packet.imageY[i], packet.lensU[i], packet.lensV[i], ray,
                          derivatives ? packet.derivs[i] : nullptr);
        all &= valid[i];
        packet.origin[i][0] = float(ray.origin.x);
        packet.origin[i][1] = float(ray.origin.y);
        packet.origin[i][2] = float(ray.origin.z);
        packet.dir[i][0] = ray.dir.x;
        packet.dir[i][1] = ray.dir.y;
        packet.dir[i][2] = ray.dir.z;
    }
    return all;
}

void Camera::pointToScreen(const Vector&, float& x, float& y, float, float) const { x = y = 0.0f; }

void Camera::lookAt(const Vector& eye, const Vector& target, const Vector& upHint) {
    position = TracePoint(eye.x, eye.y, eye.z);
    forward = normalize(target - eye);
    // The hint must not be parallel to the view, or the cross product has no length. Looking from
    // the origin to (0, 0, -1) with hint (0, 1, 0) gives right (1, 0, 0) and up (0, 1, 0).
    right = normalize(cross(forward, upHint));
    up = normalize(cross(right, forward));
}

void Camera::setView(const Vector& pos, const Vector& forwardAxis, const Vector& upAxis, const Vector& rightAxis) {
    position = TracePoint(pos.x, pos.y, pos.z);
    // The axes are stored as given, without normalising; distanceAlongView is a true distance only
    // for a unit forward.
    forward = forwardAxis;
    up = upAxis;
    right = rightAxis;
}

void Camera::setClipping(int flag, float nearDist, float farDist) {
    clipping = flag;
    nearClip = nearDist;
    farClip = farDist;
}

double Camera::distanceAlongView(const Vector& p) const {
    const Vector d = p - Vector(float(position.x), float(position.y), float(position.z));
    return double(d.x) * forward.x + double(d.y) * forward.y + double(d.z) * forward.z;
}

}  // namespace QUtils
