/*
 * Intersects flat ribbons with rays and supplies their normals and boxes. Set-up turns a direction
 * and a camera vector into a frame of side, axis and normal, which the later queries read. A
 * static ribbon caches its plane offset, while a moving one blends its two end frames at the ray's
 * time and derives the offset anew for each ray. Both then run the same hit test, which writes to
 * the ray only after its checks have passed.
 */
#include "geometry/simple/particles/Streaks.h"

#include "geometry/simple/SplitBounds.h"
#include "geometry/simple/particles/LeafMath.h"

namespace QUtils {

namespace {

// Records a hit of the ribbon s with plane offset d.
int hitStreak(RayRecord& ray, const GeometryGenerator* leaf, const StreakShape& s, float d) {
    float t;
    TracePoint h;
    if (!planeHit(ray, s.normal, d, t, h)) return 0;
    const Vector q = offsetFrom(h, s.start);
    const float along = dot(s.axis, q);
    // The negated range also rejects a NaN, while both end values still count as inside.
    if (!(along >= 0.0f && along <= s.length)) return 0;
    const float across = dot(s.side, q);
    if (!(across >= -s.halfWidth && across <= s.halfWidth)) return 0;
    if (!acceptedDistance(ray, t)) return 0;
    ray.hitDistance = t;
    ray.hitPrimitive = leaf;
    ray.hitID = leaf->primitiveId;
    ray.hitParam = s.length > 0.0f ? along / s.length : 0.0f;
    return 1;
}

}  // namespace

void StreakShape::setup(const Vector& P, const Vector& V, float L, const Vector& W, float H) {
    // An all-zero shape has a zero normal, so planeHit finds a zero denominator and reports no
    // hit.
    if (V.lengthSqr() < 1e-12f) {
        *this = StreakShape();
        return;
    }
    const Vector towardsCamera = normaliseOrKeep(W);
    axis = normaliseOrKeep(V);
    // With the axis (1,0,0) and the camera along (0,0,1), the side is (0,-1,0) and the normal
    // (0,0,1), facing the camera.
    side = normaliseOrKeep(cross(axis, towardsCamera));
    normal = normaliseOrKeep(cross(side, axis));
    start = P;
    length = L;
    halfWidth = H;
}

// MovingStreak::getBBox pairs corners of both ends by index, so this order must stay the same for
// every shape.
void StreakShape::corners(Vector out[4]) const {
    const Vector w = side * halfWidth, l = axis * length;
    out[0] = start + w;
    out[1] = start - w;
    out[2] = start + w + l;
    out[3] = start - w + l;
}

void StaticStreak::setup(const Vector& P, const Vector& V, float L, const Vector& W, float H) {
    shape.setup(P, V, L, W, H);
    d = planeOffset(shape.start, shape.normal);
}

int StaticStreak::intersect(RayRecord& ray) {
    if (ray.skipID == primitiveId) return 0;
    return hitStreak(ray, this, shape, d);
}

void StaticStreak::getBBox(StaticBox& out) {
    Vector c[4];
    shape.corners(c);
    StaticBox box;
    for (const Vector& p : c) box.add(p);
    out = box;
}

void StaticStreak::splitBBox(int axis, float value, StaticBox& lower, StaticBox& upper) {
    splitStaticBox(bbox(), axis, value, lower, upper);
}

void MovingStreak::setup(const Vector& P0, const Vector& P1, const Vector& V0, const Vector& V1, float L0, float L1,
                         const Vector& W0, const Vector& W1, float H0, float H1, float time0, float time1) {
    end0.setup(P0, V0, L0, W0, H0);
    end1.setup(P1, V1, L1, W1, H1);
    t0 = time0;
    t1 = time1;
}

Vector* MovingStreak::getGeomNormal(Vector* out, const RayHit& ray) {
    *out = normaliseOrKeep(blend(end0.normal, end1.normal, motionFraction(ray.time, t0, t1)));
    return out;
}

int MovingStreak::intersect(RayRecord& ray) {
    if (ray.skipID == primitiveId) return 0;
    float a;
    if (!motionWeight(ray.time, t0, t1, a)) return 0;
    StreakShape s;
    // Blending two unit vectors shortens them, and hitStreak needs unit axes to measure along and
    // across in world lengths.
    s.side = normaliseOrKeep(blend(end0.side, end1.side, a));
    s.axis = normaliseOrKeep(blend(end0.axis, end1.axis, a));
    s.start = blend(end0.start, end1.start, a);
    s.normal = normaliseOrKeep(blend(end0.normal, end1.normal, a));
    s.length = blend(end0.length, end1.length, a);
    s.halfWidth = blend(end0.halfWidth, end1.halfWidth, a);
    return hitStreak(ray, this, s, planeOffset(s.start, s.normal));
}

void MovingStreak::getBBox(MovingBox& out) {
    Vector c0[4], c1[4];
    end0.corners(c0);
    end1.corners(c1);
    MovingBox box;
    box.t0 = t0;
    box.t1 = t1;
    for (int k = 0; k < 4; ++k) {
        const Vector rate = rateOf(c0[k], c1[k], t0, t1);
        // Extrapolates the corner back to time 0: x = 2 at 0.25 and 4 at 0.75 gives rate 4 and
        // position 1.
        box.position.add(c0[k] - rate * t0);
        box.velocity.add(rate);
    }
    out = box;
}

void MovingStreak::splitBBox(int code, float value, MovingBox& lower, MovingBox& upper) {
    splitMovingBox(bbox(), code, value, lower, upper);
}

}  // namespace QUtils
