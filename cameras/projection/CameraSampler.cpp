/*
 * Joins a camera model to the renderer's camera interface. At frame begin, setup places the model
 * from the frame data, lets the derived sampler fill in its values and records whether the image
 * size is usable. A ray query then goes through modelRay, which refuses until that has happened,
 * and on to clip, which turns the view-axis distances into distances along the ray. Packets take
 * the same path through the model's getRays, and point mappings go to its pointToScreen after a
 * test that the point lies in front.
 */
#include "cameras/projection/CameraSampler.h"

#include <algorithm>
#include <cmath>

#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr double unclippedFar = 1e18;

Vector toFloat(const TracePoint& p) { return Vector(float(p.x), float(p.y), float(p.z)); }

}  // namespace

void CameraSampler::setup(QuilRenderer* renderer, QuilSequenceData* sequence, QuilFrameData* frame) {
    if (!sequence || !frame) return;
    model = &embeddedModel();
    const Matrix& axes = frame->cameraToWorld.m;
    // The third axis of the camera matrix points backwards, so it is negated to give forward.
    model->setView(toFloat(frame->cameraToWorld.offs), -1.0f * axes.f[2], axes.f[1], axes.f[0]);
    setupModel(renderer, *sequence, *frame);
    if (frame->clippingOn)
        model->setClipping(1, frame->clipNear, frame->clipFar);
    else
        model->setClipping(0, 0.0f, float(unclippedFar));
    // The comparison with zero also rejects a NaN aspect, and isfinite rejects an infinite one.
    imageUsable = frame->imgWidth > 0 && frame->imageHeight > 0 && frame->pixelAspect > 0.0f &&
                  std::isfinite(frame->pixelAspect);
}

bool CameraSampler::modelRay(double px, double py, float lensU, float lensV, CameraRay& ray) const {
    // This test also guards the model pointer, which is null until the first set-up, the same one
    // that can make the image usable.
    if (!imageUsable) return false;
    CameraModelRay modelRay;
    if (!model->getRay(px, py, lensU, lensV, modelRay, ray.derivs)) return false;
    ray.origin = modelRay.origin;
    ray.dir = modelRay.dir;
    ray.nearDist = 0.0;
    ray.farDist = unclippedFar;
    return true;
}

void CameraSampler::clip(CameraRay& ray) const {
    // Reads the model unchecked, so it may run only after a ray was obtained. With clipping off
    // the range stays as the caller set it.
    if (!model->clipping) return;
    const Vector& forward = model->forward;
    const double f = double(ray.dir.x) * forward.x + double(ray.dir.y) * forward.y + double(ray.dir.z) * forward.z;
    if (std::fabs(f) < 1e-12) return;  // across the view axis: no plane to clip against
    const double g = model->distanceAlongView(toFloat(ray.origin));
    // The planes stand across the view axis, so oblique rays reach them later: with near 10, g = 0
    // and f = 0.5, the near distance is 20. The clamp keeps the range from starting behind the
    // origin.
    ray.nearDist = std::max(0.0, (model->nearClip - g) / f);
    ray.farDist = (model->farClip - g) / f;
}

int CameraSampler::generateRay(double px, double py, double, float lensU, float lensV, CameraRay& out, Color*) {
    CameraRay ray;
    if (!modelRay(px, py, lensU, lensV, ray)) return 0;
    clip(ray);
    // The caller's ray is written only on success.
    out = ray;
    return 1;
}

int CameraSampler::generateRays(CameraRayPacket& packet) {
    // The same clamp as in getRays, so the loop below reads just the flags that were written.
    const int count = std::min(std::max(packet.count, 0), int(CameraRayPacket::maxRays));
    int valid[CameraRayPacket::maxRays];
    int all = 0;
    if (imageUsable) {
        all = model->getRays(packet, valid, true);
    } else {
        // Without a usable image the packet gets the flags value getRays would set, and no ray
        // counts as valid.
        packet.flags = 1;
        std::fill(valid, valid + count, 0);
    }
    for (int i = 0; i < count; ++i) {
        const float weight = valid[i] ? 1.0f : 0.0f;
        packet.color[i][0] = packet.color[i][1] = packet.color[i][2] = weight;
        if (!valid[i]) {
            packet.nearDist[i] = packet.farDist[i] = -unclippedFar;
            continue;
        }
        CameraRay ray;
        // Clipping starts from the packet's float origin, the one its reader will use, not from
        // the model's double one.
        ray.origin = TracePoint(packet.origin[i][0], packet.origin[i][1], packet.origin[i][2]);
        ray.dir = Vector(packet.dir[i][0], packet.dir[i][1], packet.dir[i][2]);
        ray.nearDist = 0.0;
        ray.farDist = unclippedFar;
        clip(ray);
        packet.nearDist[i] = ray.nearDist;
        packet.farDist[i] = ray.farDist;
    }
    return all;
}

int CameraSampler::mapShadePointToScreen(QuilContext& rc, float position[2], float&) {
    position[0] = position[1] = 0.0f;
    if (!model) return 0;
    const Vector p = toFloat(rc.shadePoint);
    // In front: the point's direction from the camera has a positive part along forward (the
    // camera's own position is not in front).
    if (dot(p - toFloat(model->position), model->forward) <= 0.0f) return 0;
    float u = 0.0f, v = 0.0f;
    if (rc.lensSampling) {
        // Drawn only for points in front, so rejected points use up no sampler values. Separate
        // statements fix the order: u first, then v.
        u = rc.getDMCValue();
        v = rc.getDMCValue();
    }
    model->pointToScreen(p, position[0], position[1], u, v);
    return 1;
}

ScreenPosition CameraSampler::mapPointToScreen(const TracePoint& world) {
    ScreenPosition position{0.0f, 0.0f};
    const Vector p = toFloat(world);
    // A point not in front yields (0, 0), which a caller cannot tell from the image's top left
    // corner.
    if (model && dot(p - toFloat(model->position), model->forward) > 0.0f)
        model->pointToScreen(p, position.x, position.y, 0.0f, 0.0f);
    return position;
}

void CameraSampler::renderBegin(QuilRenderer* renderer) {
    if (inner) inner->renderBegin(renderer);
    QuilCamera::renderBegin(renderer);
}

void CameraSampler::renderEnd(QuilRenderer* renderer) {
    if (inner) inner->renderEnd(renderer);
    QuilCamera::renderEnd(renderer);
}

// The inner camera runs first because setup reads the frame data, which that camera may change.
// Without a renderer neither of them is touched.
void CameraSampler::frameBegin(QuilRenderer* renderer) {
    if (!renderer) return;
    QuilFrameData* frame = renderer->getFrameData();
    if (inner) {
        // The inner camera may write its own field of view; this sampler keeps the frame's.
        const float fov = frame ? frame->fov : 0.0f;
        inner->frameBegin(renderer);
        if (frame) frame->fov = fov;
    }
    setup(renderer, renderer->getSequenceData(), frame);
}

void CameraSampler::frameEnd(QuilRenderer* renderer) {
    if (inner) inner->frameEnd(renderer);
    QuilCamera::frameEnd(renderer);
}

Color CameraSampler::getExposureColor() { return inner ? inner->getExposureColor() : Color(1.0f, 1.0f, 1.0f); }

CameraSampler* createCameraSampler(int cameraType, int orthographic, QuilCamera* innerCamera) {
    if (orthographic) return new OrthoCameraSampler(innerCamera);
    switch (cameraType) {
        case 1: return new SphericalCameraSampler(innerCamera);
        case 2: return new CylindricalCameraSampler(innerCamera);
        case 3: return new CylindricalOrthoCameraSampler(innerCamera);
        case 4: return new BoxCameraSampler(innerCamera);
        case 5: return new FishEyeCameraSampler(innerCamera);
        case 6: return new WarpedSphericalCameraSampler(innerCamera);
        case 7: return new OrthoCameraSampler(innerCamera);
        case 8: return new PinholeCameraSampler(innerCamera);
        // With no inner camera passed on, events stop at this sampler and its exposure colour is
        // white.
        default: return new PinholeCameraSampler(nullptr);
    }
}

}  // namespace QUtils
