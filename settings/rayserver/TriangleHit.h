// The ray server's hit test of one triangle, in double precision, shared by its trees.
#pragma once

#include <algorithm>

#include "qutils/GeometryGenerator.h"
#include "qutils/RayServerRecords.h"

namespace QUtils {
namespace rayserver {

// A triangle's hit: distance and the weights u (of vertex 1) and v (of vertex 2).
struct TriangleHit {
    double t, u, v;
};

// Tests the triangle v0, v0 + e1, v0 + e2 against the ray from origin along the ray's
// direction. Accepts a hit whose distance lies strictly inside (start, end), with u, v and
// u + v within [0, 1] (edges and vertices included), on a face the culling bits accept.
inline bool hitTriangle(const RayServerRay& ray, const double origin[3], const double v0[3], const double e1[3],
                        const double e2[3], unsigned culling, double start, double end, TriangleHit& hit) {
    const double d[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double a = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    if ((culling == cullBackFaces && a >= 0.0) || (culling == cullFrontFaces && a <= 0.0)) return false;
    const double q[3] = {v0[0] - origin[0], v0[1] - origin[1], v0[2] - origin[2]};
    const double t = (n[0] * q[0] + n[1] * q[1] + n[2] * q[2]) / a;
    if (!(t > start && t < end)) return false;  // also a = 0 (NaN or infinite t)
    // Triple products: u = d . (e2 x q) / a, v = d . (q x e1) / a.
    const double u = (d[0] * (e2[1] * q[2] - e2[2] * q[1]) + d[1] * (e2[2] * q[0] - e2[0] * q[2]) +
                      d[2] * (e2[0] * q[1] - e2[1] * q[0])) / a;
    if (u < 0.0 || u > 1.0) return false;
    const double v = (d[0] * (q[1] * e1[2] - q[2] * e1[1]) + d[1] * (q[2] * e1[0] - q[0] * e1[2]) +
                      d[2] * (q[0] * e1[1] - q[1] * e1[0])) / a;
    if (v < 0.0 || u + v > 1.0) return false;
    hit = {t, u, v};
    return true;
}

// Records an accepted hit in the ray, all but its primitive.
inline void recordHitExceptPrimitive(RayServerRay& ray, const TriangleHit& hit, uint32_t id) {
    ray.hitDistance = hit.t;
    ray.hitID = id;
    ray.hitBary[0] = static_cast<float>(1.0 - hit.u - hit.v);
    ray.hitBary[1] = static_cast<float>(hit.u);
    ray.hitBary[2] = static_cast<float>(hit.v);
}

// Records an accepted hit of primitive in the ray.
inline void recordHit(RayServerRay& ray, const TriangleHit& hit, const GeometryGenerator* primitive, uint32_t id) {
    recordHitExceptPrimitive(ray, hit, id);
    ray.hitPrimitive = primitive;
}

// Tests one triangle over (lo, hi) and records an accepted hit, closing hi at its distance.
inline int takeTriangle(RayServerRay& ray, const double origin[3], const double v0[3], const double e1[3],
                        const double e2[3], unsigned culling, double lo, double& hi, const GeometryGenerator& triangle) {
    TriangleHit hit;
    if (!hitTriangle(ray, origin, v0, e1, e2, culling, lo, hi, hit)) return 0;
    recordHit(ray, hit, &triangle, triangle.primitiveId);
    hi = hit.t;
    return 1;
}

// A leaf's interval: its segment [start, end] widened against rounding at the leaf's planes
// (by start * (1 - margin) - margin and end * (1 + margin) + margin), but never before the
// near limit nor beyond the far limit or the current hit.
inline void leafInterval(const RayServerRay& ray, double start, double end, double margin, double& lo, double& hi) {
    lo = std::max(ray.tmin, start * (1.0 - margin) - margin);
    hi = std::min({ray.hitDistance, ray.tmax, end * (1.0 + margin) + margin});
}

// Clips [start, end] to the part of the ray inside box; false when nothing is left (start
// above end beyond the tolerance 1 + 2^-20). The side of each slab is taken from the sign of
// the inverse direction, so a -0.0 component is handled as its reciprocal says.
template <class Box>
inline bool clipToBox(const RayServerRay& ray, const double origin[3], const Box& box, double& start, double& end) {
    for (int k = 0; k < 3; ++k) {
        const double inv = ray.invDir[k];
        const double nearSide = inv < 0.0 ? box.bmax[k] : box.bmin[k];
        const double farSide = inv < 0.0 ? box.bmin[k] : box.bmax[k];
        const double tNear = (nearSide - origin[k]) * inv;
        const double tFar = (farSide - origin[k]) * inv;
        if (tNear > start) start = tNear;
        if (tFar < end) end = tFar;
    }
    return !(start > 1.0000009536743164 * end);
}

// A node waiting on the walk's stack with its segment.
template <class Node>
struct WalkEntry {
    const Node* node;
    double start, end;
};

// The step at a plane that the ray meets at distance d: within the segment, the far child
// (when it exists) waits with [d, end] and the walk goes on with the near child over
// [start, d]; otherwise only the child on the segment's side is walked.
template <class Node>
inline const Node* stepAcross(double d, const Node* nearChild, const Node* farChild, WalkEntry<Node>* stack, int& top,
                              double start, double& end) {
    if (d >= start && d <= end) {
        if (farChild) stack[top++] = {farChild, d, end};
        end = d;
        return nearChild;
    }
    return d > end ? nearChild : farChild;
}

// Goes on with the last waiting node; false when none waits or the hit lies before it.
template <class Node>
inline bool popWaiting(const WalkEntry<Node>* stack, int& top, const RayServerRay& ray, const Node*& node,
                       double& start, double& end) {
    if (top == 0) return false;
    const WalkEntry<Node>& entry = stack[--top];
    if (ray.hitDistance < entry.start) return false;
    node = entry.node;
    start = entry.start;
    end = entry.end;
    return true;
}

}  // namespace rayserver
}  // namespace QUtils
