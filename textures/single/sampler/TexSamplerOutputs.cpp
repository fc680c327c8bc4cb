/*
 * Computes the sampler outputs from the shading context at the moment each is sampled. Small
 * helpers reach the frame, sequence, instance and surface data behind the context and answer null
 * or a default when a link is absent, so most outputs are a lookup with a fallback. Camera-space
 * results first apply the camera's motion for the ray's time, if motion blur is on, and then the
 * world-to-camera transform. The clip-plane outputs alone share mutable state: one thread computes
 * both distances under a lock and publishes them through an atomic flag.
 */
#include "textures/single/sampler/TexSamplerOutputs.h"

#include <algorithm>
#include <cmath>

#include "qutils/MappedSurface.h"
#include "qutils/ObjectShadeInstance.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/ShadeInterfaces.h"

using namespace QUtils;

namespace samplerinfo {

namespace {

// A context outside a render has no frame: it reads as a default frame (identity camera).
const QuilFrameData& frameOf(const QuilContext& rc) {
    // Static because a reference to it is returned and must outlive the call.
    static const QuilFrameData noFrame;
    return rc.frameData ? *rc.frameData : noFrame;
}

QuilSequenceData* sequenceOf(const QuilContext& rc) { return rc.renderer ? rc.renderer->getSequenceData() : nullptr; }

// Null means that no motion is to be applied, either because there is no sequence or because
// motion blur is off; callers then use the frame's camera as it stands.
const CameraMotion* cameraMotionOf(const QuilContext& rc) {
    QuilSequenceData* sequence = sequenceOf(rc);
    return sequence && sequence->motionBlurOn ? &sequence->cameraMotion : nullptr;
}

ObjectShadeInstance* objectSpaceOf(const QuilContext& rc) {
    return static_cast<ObjectShadeInstance*>(PluginBase::getInterface(rc.shadeInstance, ShadeIDs::ObjectShadeInstance));
}

MappedSurface* mappedSurfaceOf(const QuilContext& rc) {
    return static_cast<MappedSurface*>(PluginBase::getInterface(rc.shadeData, ShadeIDs::MappedSurface));
}

// A vector shorter than 1e-6 is left as it is, which avoids dividing by zero for degenerate
// directions.
void normalizeIfLong(Vector& v) {
    const float len = v.length();
    if (len >= 1e-6f) v /= len;
}

// A world direction in camera space, with the camera's motion to the ray's time.
Vector directionToCamera(const QuilContext& rc, Vector v) {
    if (const CameraMotion* motion = cameraMotionOf(rc)) v = motion->vectorFromTime(v, rc.motionTime);
    // Only the matrix is applied: a direction must not pick up the camera's offset, unlike the
    // point in PointCameraTex.
    return frameOf(rc).worldToCamera.m * v;
}

// Inverse by cofactors: the cofactors and the determinant in double, each element divided by
// the determinant in single precision; a determinant of exactly 0 gives the zero matrix.
Matrix inverseByCofactors(const Matrix& m) {
    double c[3][3];  // c[i] = row i of the adjugate
    const Vector* f = m.f;
    for (int i = 0; i < 3; ++i) {
        // The indices wrap around, so i = 1 takes f[2] and f[0]; this cyclic order gives each
        // cofactor its sign without a separate step.
        const Vector& a = f[(i + 1) % 3];
        const Vector& b = f[(i + 2) % 3];
        c[i][0] = double(a.y) * b.z - double(a.z) * b.y;
        c[i][1] = double(a.z) * b.x - double(a.x) * b.z;
        c[i][2] = double(a.x) * b.y - double(a.y) * b.x;
    }
    const double det = double(f[0].x) * c[0][0] + double(f[0].y) * c[0][1] + double(f[0].z) * c[0][2];
    Matrix inv(0.0f);
    if (det == 0.0) return inv;
    const float d = float(det);
    // Gathers one component from each cross product, which transposes them into place. For the
    // diagonal 2, 4, 5 the determinant is 40, c[0][0] is 20 and c[1][1] is 10, giving 0.5 and
    // 0.25.
    for (int col = 0; col < 3; ++col)
        inv.f[col] = Vector(float(c[0][col]) / d, float(c[1][col]) / d, float(c[2][col]) / d);
    return inv;
}

// Camera-space depth of each corner of the scene box, clamped to 0.1: the nearest and the farthest.
void computeClipPlanes(const QuilContext& rc, float& nearDist, float& farDist) {
    // Starting values for the minimum and maximum below; without a scene they are returned
    // unchanged.
    nearDist = 1e30f;
    farDist = 0.1f;
    QuilSequenceData* sequence = sequenceOf(rc);
    QuilScene* scene = sequence ? sequence->scene : nullptr;
    if (!scene) return;
    Vector lo, hi;
    scene->getBoundingBox(lo, hi);
    const Transform camera = frameOf(rc).worldToCamera.toTransform();
    for (int i = 0; i < 8; ++i) {
        // The three bits of i select the low or high side on x, y and z: i = 5 is (hi.x, lo.y,
        // hi.z).
        const Vector corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        // Just the z row of the transform is evaluated, since depth is all that is needed.
        const float z = camera.m.f[0].z * corner.x + camera.m.f[1].z * corner.y + camera.m.f[2].z * corner.z +
                        camera.offs.z;
        // The camera looks along negative z, so a corner at z = -25 has depth 25, while one behind
        // the camera at z = 3 is clamped to 0.1.
        const float d = std::max(-z, 0.1f);
        nearDist = std::min(nearDist, d);
        farDist = std::max(farDist, d);
    }
}

void reportClipPlanes(const QuilContext& rc, float nearDist, float farDist) {
    QuilSequenceData* sequence = sequenceOf(rc);
    if (sequence && sequence->progress)
        sequence->progress->info("Auto clipping planes : %.2f %.2f\n", double(nearDist), double(farDist));
}

}  // namespace

// The shading point is stored relative to the frame's shifted origin; adding the offset gives the
// world position. The camera transform works on the shifted point, so PointCameraTex adds no
// offset.
Vector PointTex::getTexVector(QuilContext& rc) { return (rc.shadePoint + frameOf(rc).originOffset).toVector(); }

Vector PointObjectTex::getTexVector(QuilContext& rc) {
    const Vector p = rc.shadePoint.toVector();
    ObjectShadeInstance* object = objectSpaceOf(rc);
    return object ? object->worldToObjectPoint(rc, p) : p;
}

Vector PointCameraTex::getTexVector(QuilContext& rc) {
    TracePoint p = rc.shadePoint;
    // The motion has to come before the camera transform, because it acts on the point in world
    // space.
    if (const CameraMotion* motion = cameraMotionOf(rc)) p = motion->pointFromTime(p, rc.motionTime);
    const Transform camera = frameOf(rc).worldToCamera.toTransform();
    return camera.m * p.toVector() + camera.offs;
}

Vector NormalTex::getTexVector(QuilContext& rc) { return rc.smoothNormal; }

Vector NormalObjTex::getTexVector(QuilContext& rc) {
    ObjectShadeInstance* object = objectSpaceOf(rc);
    return object ? object->worldToObjectVector(rc, rc.smoothNormal) : rc.smoothNormal;
}

Vector NormalCameraTex::getTexVector(QuilContext& rc) { return directionToCamera(rc, rc.smoothNormal); }

Vector GNormalTex::getTexVector(QuilContext& rc) { return rc.geomNormal; }

Vector ViewTex::getTexVector(QuilContext& rc) { return rc.rayDir; }

float FrameTimeTex::getTexFloat(QuilContext& rc) { return float(frameOf(rc).frameTime); }

float RayTimeTex::getTexFloat(QuilContext& rc) { return float(rc.motionTime); }

float FacingRatioTex::getTexFloat(QuilContext& rc) {
    const Vector& n = rc.smoothNormal;
    const Vector& d = rc.rayDir;
    // The dot product is the cosine only for unit vectors. A normal at 60 degrees to the ray gives
    // 0.5, whichever way it faces.
    return float(std::fabs(double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z));
}

int MtlIDTex::getTexInt(QuilContext& rc) {
    auto* info = static_cast<SurfaceInfoInterface*>(PluginBase::getInterface(rc.shadeData, ShadeIDs::SurfaceInfo));
    return info ? info->getMaterialID(rc) : 0;
}

float FlippedNormalTex::getTexFloat(QuilContext& rc) { return float(rc.backSide); }

Vector UVCoordTex::getTexVector(QuilContext& rc) {
    MappedSurface* mapped = mappedSurfaceOf(rc);
    return mapped ? mapped->getUVW(rc, 0) : Vector();
}

Vector RayDirectionTex::getTexVector(QuilContext& rc) {
    Vector v = directionToCamera(rc, rc.rayDir);
    // The motion and the camera matrix may change the length, so the direction is normalized after
    // both.
    normalizeIfLong(v);
    return v;
}

// y counts from the bottom of the image.
Vector PixelCenterTex::getTexVector(QuilContext& rc) {
    // With a height of 480, an imageY of 100.2 becomes 379.8 and then the centre 379.5. The flip
    // comes before the floor, so the rounding is done in the bottom-up coordinate.
    const double y = double(frameOf(rc).imageHeight) - rc.imageY;
    return Vector(float(std::floor(rc.imageX) + 0.5), float(std::floor(y) + 0.5), 0.0f);
}

Vector TangentCameraTex::getTexVector(QuilContext& rc) {
    MappedSurface* mapped = mappedSurfaceOf(rc);
    if (!mapped) return Vector();
    // The inverse's column is the vector that the uvw transform maps to a unit step along the
    // chosen axis. A singular mapping gives the zero matrix, and the zero vector then passes
    // through both normalizations unchanged.
    Vector a = inverseByCofactors(mapped->getUVWTransform(rc, 0).m).f[axis];
    normalizeIfLong(a);
    a = directionToCamera(rc, a);
    normalizeIfLong(a);
    return a;
}

Transform CamToWorldTex::getTexTransform(QuilContext& rc) {
    const QuilFrameData& frame = frameOf(rc);
    const CameraMotion* motion = cameraMotionOf(rc);
    // The origin offset is added back so that the translation is in world space, as for PointTex.
    if (!motion) return Transform(frame.cameraToWorld.m, frame.originOffset.toVector() + frame.cameraToWorld.offs.toVector());
    Transform t;
    // Camera to world is the opposite direction to directionToCamera, hence vectorToTime here
    // where that helper uses vectorFromTime.
    for (int i = 0; i < 3; ++i) t.m.f[i] = motion->vectorToTime(frame.cameraToWorld.m.f[i], rc.motionTime);
    t.offs = (motion->pointToTime(TracePoint(), rc.motionTime) + frame.originOffset).toVector();
    return t;
}

float ClipPlaneTex::getTexFloat(QuilContext& rc) {
    if (!cache.attached.load(std::memory_order_acquire)) {
        // Before render begin: no cache; the message is still written once per frame.
        float nearDist, farDist;
        computeClipPlanes(rc, nearDist, farDist);
        if (cache.reported.first()) reportClipPlanes(rc, nearDist, farDist);
        return far ? farDist : nearDist;
    }
    // Pairs with the release store below: a thread that reads 1 also sees the finished distances
    // and skips the lock.
    if (!cache.computed.load(std::memory_order_acquire)) {
        os::SectionGuard guard(cache.lock);
        // Another thread may have done the work while this one waited. The relaxed load is enough
        // because the lock already orders it after that thread's writes.
        if (!cache.computed.load(std::memory_order_relaxed)) {
            computeClipPlanes(rc, cache.nearDist, cache.farDist);
            // Must follow the computation, or a reader outside the lock could pick up distances
            // that are only partly updated.
            cache.computed.store(1, std::memory_order_release);
            reportClipPlanes(rc, cache.nearDist, cache.farDist);
        }
    }
    return far ? cache.farDist : cache.nearDist;
}

}  // namespace samplerinfo
