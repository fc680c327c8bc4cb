// Small steps the disk and streak leaves share: normalising that keeps very short vectors,
// blending the two ends of a motion interval, and the plane test every leaf starts with.
#pragma once

#include "geometry/mesh/Blend.h"
#include "qutils/RayRecord.h"
#include "qutils/Types.h"

namespace QUtils {

// Unit vector along v; a vector shorter than 1e-6 is returned unchanged.
inline Vector normaliseOrKeep(const Vector& v) {
    const float len = v.length();
    return len < 1e-6f ? v : v / len;
}

// -(p . n) in double precision, stored as float.
inline float planeOffset(const Vector& p, const Vector& n) {
    return float(-(double(p.x) * n.x + double(p.y) * n.y + double(p.z) * n.z));
}

// Weight of a moving leaf's end at a time; equal times give the start.
inline float motionFraction(float time, float t0, float t1) { return t1 != t0 ? (time - t0) / (t1 - t0) : 0.0f; }

// The weight at the ray's time, false outside [t0, t1].
inline bool motionWeight(float time, float t0, float t1, float& weight) {
    if (time < t0 || time > t1) return false;
    weight = motionFraction(time, t0, t1);
    return true;
}

// Rate per time unit of a value going from a at t0 to b at t1 (0 for equal times).
inline Vector rateOf(const Vector& a, const Vector& b, float t0, float t1) {
    return t1 != t0 ? (b - a) / (t1 - t0) : Vector();
}
inline float rateOf(float a, float b, float t0, float t1) { return t1 != t0 ? (b - a) / (t1 - t0) : 0.0f; }

// Where the ray meets the plane n . x + d = 0: false when the ray runs parallel to it (the
// denominator in double precision exactly 0). t in single precision; h the point at t.
inline bool planeHit(const RayRecord& ray, const Vector& n, float d, float& t, TracePoint& h) {
    const double denom = double(ray.dir.x) * n.x + double(ray.dir.y) * n.y + double(ray.dir.z) * n.z;
    if (denom == 0.0) return false;
    const double no = ray.origin.x * n.x + ray.origin.y * n.y + ray.origin.z * n.z;
    t = float(-(no + d) / denom);
    h = ray.origin + TracePoint(ray.dir) * double(t);
    return true;
}

// Strictly inside the searched interval and not beyond the hit so far.
inline bool acceptedDistance(const RayRecord& ray, float t) {
    return ray.tmin < t && t < ray.tmax && !(t > ray.hitDistance);
}

inline Vector offsetFrom(const TracePoint& h, const Vector& p) {
    return Vector(float(h.x - p.x), float(h.y - p.y), float(h.z - p.z));
}

}  // namespace QUtils
