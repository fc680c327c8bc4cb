/*
 * Intersects rays with a box in object space and reports the hit in world space. The root bounds
 * the box and hands its one leaf to the raycaster; the leaf's intersect picks the entering face,
 * the camera-inside hit or the leaving face, and setupHit builds the record from the distance and
 * kind stored in the ray. Asking for the normal of a camera-inside hit writes a mark that
 * intersect later reads, so the two methods share state through the per-thread table.
 */
#include "geometry/simple/box/BoxPrimitive.h"

#include <cmath>

#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

constexpr double kInverseLimit = 1e18;
// tFar is widened by this factor before it is compared with tNear, so that rays grazing an
// edge still hit.
constexpr double kFarSlack = 1.0000009536743164;

// The reciprocal of a direction component, kept finite for rays parallel to a slab.
double clampedInverse(float d) {
    // A zero component divides to infinity with the sign of the zero and is clamped to plus or
    // minus 1e18. Left infinite, it would give NaN in the slab test when the origin lies exactly
    // on a plane.
    const double inv = 1.0 / double(d);
    if (inv > kInverseLimit) return kInverseLimit;
    if (inv < -kInverseLimit) return -kInverseLimit;
    return inv;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BoxPrimitive

void BoxPrimitive::setup(QuilRenderer* renderer, const TraceTransform& toWorld, const TraceTransform& toObject,
                         const Matrix& normals, const Vector& size, const StaticBox& worldBounds, int volumetricMode) {
    objectToWorld = toWorld;
    worldToObject = toObject;
    normalMatrix = normals;
    objectBox = StaticBox(size * -0.5f, size * 0.5f);
    worldBox = worldBounds;
    volumetric = volumetricMode;
    // Built again when a later frame renders with more threads than the tables were made for.
    if (!marks.exists() || marks.threadCount() < renderThreadCount(renderer)) {
        marks.build(renderer);
        // One entry per thread now, so that the usual ray depths never grow a table while
        // rendering (a table's capacity is a whole growth step).
        for (int t = 0; t < marks.threadCount(); ++t) marks.slot(t, 0);
    }
    marks.clearStamps();
}

TracePoint BoxPrimitive::objectHitPoint(const RayRecord& ray) const {
    const TracePoint world = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    return worldToObject.transformPoint(world);
}

bool BoxPrimitive::insideHitShaded(const RayRecord& ray) const {
    const CameraInsideMark* mark = marks.lookup(ray.threadIndex, ray.rayLevel, ray.raySerial);
    return mark && mark->flag != 0;
}

int BoxPrimitive::intersect(RayRecord& ray) {
    const TracePoint o = worldToObject.transformPoint(ray.origin);
    // The direction is not normalised after the transform, so t means the same along the
    // object-space ray as along the world ray, even under scaling, and can be compared with the
    // ray's limits directly.
    const Vector d = worldToObject.m * ray.dir;
    double tNear = -kInverseLimit, tFar = kInverseLimit;
    // Each slab narrows the interval from tNear to tFar. For a box of size 2, origin (-5, 0, 0)
    // and direction (1, 0, 0), x gives 4 to 6 while y and z give -1e18 to 1e18, so the ray enters
    // at 4 and leaves at 6.
    for (int k = 0; k < 3; ++k) {
        const double inv = clampedInverse(d[k]);
        // The sign of the clamped inverse also sorts a negative zero component correctly.
        const bool negative = inv < 0.0;
        const double nearPlane = negative ? objectBox.pmax[k] : objectBox.pmin[k];
        const double farPlane = negative ? objectBox.pmin[k] : objectBox.pmax[k];
        const double tn = (nearPlane - o[k]) * inv;
        const double tf = (farPlane - o[k]) * inv;
        if (tn > tNear) tNear = tn;
        if (tf < tFar) tFar = tf;
    }
    if (!(kFarSlack * tFar >= tNear)) return 0;
    if (tFar < ray.tmin || tNear > ray.tmax) return 0;

    // A ray that starts from this box may only hit its far side; otherwise it could find the same
    // near face or inside hit again.
    const bool leftThisBox = ray.skipID == identity();
    double t;
    int kind;
    if (tNear > ray.startDistance && !leftThisBox) {
        if (!(ray.tmin <= tNear && tNear < ray.tmax)) return 0;
        t = tNear;
        kind = BoxEntering;
    } else if (volumetric && ray.rayLevel == 0 && !leftThisBox && !insideHitShaded(ray) && ray.tmin <= 0.0 &&
               0.0 < ray.tmax && ray.hitDistance > 0.0) {
        // With tNear -2 and tFar 3, a level 0 ray in volumetric mode stops here first; once its
        // mark is set, insideHitShaded sends it to the branch below and it leaves at 3.
        t = 0.0;
        kind = BoxCameraInside;
    } else {
        if (!(ray.tmin < tFar && tFar < ray.tmax)) return 0;
        t = tFar;
        kind = BoxLeaving;
    }
    if (!(t < ray.hitDistance)) return 0;
    ray.hitDistance = t;
    ray.hitPrimitive = this;
    ray.hitKind = kind;
    ray.hitID = identity();
    return 1;
}

Vector* BoxPrimitive::getGeomNormal(Vector* out, const RayHit& ray) {
    if (ray.hitKind == BoxCameraInside) {
        // Without a slot the normal is still returned, but the ray stays unmarked and intersect
        // can report the inside hit again.
        if (CameraInsideMark* mark = marks.slot(ray.threadIndex, ray.rayLevel)) {
            mark->stamp = ray.raySerial;
            mark->flag = 1;
        }
        *out = -ray.dir;
        return out;
    }
    const TracePoint p = objectHitPoint(ray);
    double q[3];
    for (int k = 0; k < 3; ++k) {
        const double half = 0.5 * (double(objectBox.pmax[k]) - double(objectBox.pmin[k]));
        // Dividing by the half size brings the coordinate of the touched face to a magnitude near
        // 1. With size (2, 10, 2) and hit (1, 4, 0), q is (1, 0.8, 0) and x wins, although 4 is
        // the largest raw coordinate.
        q[k] = half != 0.0 ? p[k] / half : 0.0;
    }
    const double ax = std::fabs(q[0]), ay = std::fabs(q[1]), az = std::fabs(q[2]);
    int axis = 2;
    if (ax > ay && ax > az)
        axis = 0;
    else if (ay > az && ax < ay)
        axis = 1;
    Vector local;
    local[axis] = q[axis] < 0.0 ? -1.0f : 1.0f;
    *out = normalMatrix * local;
    return out;
}

void BoxPrimitive::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    splitStaticBox(worldBox, axis, value, lower, upper);
}

// ---------------------------------------------------------------------------------------------
// BoxRootPrimitive

uintptr_t BoxRootPrimitive::getInstanceObject() { return instance->registration; }

void BoxRootPrimitive::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    splitStaticBox(worldBox, axis, value, lower, upper);
}

int BoxRootPrimitive::generateChildren(DynamicRaycaster* raycaster, int threadIndex) {
    // Later expansions reuse this ID until compileGeometry resets it to -1.
    if (firstLeafIndex < 0) firstLeafIndex = raycaster->newPrimitiveID();
    box.owner = this;
    raycaster->registerPrimitive(threadIndex, &box, this, firstLeafIndex);
    return 0;
}

int BoxRootPrimitive::freeChildren(DynamicRaycaster* raycaster, int threadIndex) {
    raycaster->unregisterPrimitive(threadIndex, &box);
    return 0;
}

void BoxRootPrimitive::setupHit(const RayRecord& ray, IntersectionData& record) {
    record.primitive = ray.hitPrimitive;
    record.shadeData = shadeData.asShadeable();
    record.quilShadeData = shadeData.asQuilShadeData();
    record.shadeInstance = shadeInstance.asShadeInstance();
    record.registration = instance->registration;
    record.hitID = ray.hitID;
    record.faceIndex = 0;
    record.distance = ray.hitDistance;
    record.point = ray.origin + TracePoint(ray.dir) * ray.hitDistance;
    Vector normal;
    box.getGeomNormal(&normal, ray);
    record.normal = normal;
    record.geomNormal = normal;
    for (float& b : record.bary) b = 0.0f;
    record.p0 = record.edge1 = record.edge2 = Vector();
}

}  // namespace QUtils
