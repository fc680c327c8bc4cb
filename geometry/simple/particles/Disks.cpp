/*
 * Intersects rays with flat disks, either fixed or moving between two times. Both kinds end in
 * hitDisk: the fixed disk passes the values prepared in setup, while the moving disk first blends
 * centre, normal and radius to the ray's time. The bounds extend by the radius on every axis,
 * which holds for any orientation, so the normal plays no part in them.
 */
#include "geometry/simple/particles/Disks.h"

#include <cmath>

#include "geometry/simple/SplitBounds.h"
#include "geometry/simple/particles/LeafMath.h"

namespace QUtils {

namespace {

// Records a hit of the disk with centre c, normal n, plane offset d and squared radius r2.
int hitDisk(RayRecord& ray, const GeometryGenerator* leaf, const Vector& c, const Vector& n, float d, float r2) {
    float t;
    TracePoint h;
    if (!planeHit(ray, n, d, t, h)) return 0;
    // Comparing squares avoids a root: with radius 2, an offset of (1, 1, 0) gives 2 against 4 and
    // is inside. An offset equal to the radius still hits.
    if (offsetFrom(h, c).lengthSqr() > r2) return 0;
    if (!acceptedDistance(ray, t)) return 0;
    ray.hitDistance = t;
    ray.hitPrimitive = leaf;
    ray.hitID = leaf->primitiveId;
    return 1;
}

}  // namespace

void StaticDisk::setup(const Vector& c, const Vector& n, float radius) {
    centre = c;
    normal = normaliseOrKeep(n);
    radiusSqr = radius * radius;
    // Must follow the normalisation, since hitDisk needs an offset that belongs to the stored
    // normal.
    d = planeOffset(centre, normal);
}

int StaticDisk::intersect(RayRecord& ray) {
    if (ray.skipID == primitiveId) return 0;
    return hitDisk(ray, this, centre, normal, d, radiusSqr);
}

void StaticDisk::getBBox(StaticBox& out) {
    const float r = std::sqrt(radiusSqr);
    const Vector extent(r, r, r);
    out = StaticBox(centre - extent, centre + extent);
}

void StaticDisk::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    splitStaticBox(bbox(), axis, value, lower, upper);
}

void MovingDisk::setup(const Vector& c0, const Vector& c1, const Vector& n0, const Vector& n1, float r0, float r1,
                       float time0, float time1) {
    centre0 = c0;
    centre1 = c1;
    normal0 = normaliseOrKeep(n0);
    normal1 = normaliseOrKeep(n1);
    radius0 = r0;
    radius1 = r1;
    t0 = time0;
    t1 = time1;
}

Vector* MovingDisk::getGeomNormal(Vector* out, const RayHit& ray) {
    *out = normaliseOrKeep(blend(normal0, normal1, motionFraction(ray.time, t0, t1)));
    return out;
}

int MovingDisk::intersect(RayRecord& ray) {
    if (ray.skipID == primitiveId) return 0;
    float a;
    if (!motionWeight(ray.time, t0, t1, a)) return 0;
    const Vector c = blend(centre0, centre1, a);
    // Blending shortens unit normals: halfway between (1, 0, 0) and (0, 1, 0) lies (0.5, 0.5, 0),
    // of length about 0.71.
    const Vector n = normaliseOrKeep(blend(normal0, normal1, a));
    const float r = blend(radius0, radius1, a);
    return hitDisk(ray, this, c, n, planeOffset(c, n), r * r);
}

void MovingDisk::getBBox(MovingBox& out) {
    const Vector v = rateOf(centre0, centre1, t0, t1);
    // The centre is carried back to time 0, because the box is a position plus time times a rate.
    // With centre x 4 at t0 = 1 and 6 at t1 = 2, the rate is 2 and the time-0 value 2, so time 1
    // gives 4 again. The radius is treated likewise.
    const Vector c = centre0 - v * t0;
    const float k = rateOf(radius0, radius1, t0, t1);
    const float r = radius0 - t0 * k;
    MovingBox box;
    box.t0 = t0;
    box.t1 = t1;
    box.position = StaticBox(c - Vector(r, r, r), c + Vector(r, r, r));
    box.velocity = StaticBox(v - Vector(k, k, k), v + Vector(k, k, k));
    out = box;
}

void MovingDisk::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    splitMovingBox(bbox(), code, value, lower, upper);
}

}  // namespace QUtils
