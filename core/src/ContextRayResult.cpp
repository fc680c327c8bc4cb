// The shading context's ray and ray result, as used when geometry shades a point itself.
#include "qutils/IntersectionData.h"
#include "qutils/QuilContext.h"

namespace QUtils {

// The stamp moves on instead of being reset, so whatever was cached under the old one no longer
// matches.
void QuilContext::clear() {
    hitKind = 0;
    shadePoint = uvwRefPoint = secondHitPoint = TracePoint();
    shadePointF = dPdx = dPdy = Vector();
    shadeInstance = shadeData = nullptr;
    faceIndex = 0;
    bary = Vector();
    hitTriangleOrigin = TracePoint();
    hitTriangleEdge1 = hitTriangleEdge2 = Vector();
    geomNormal = bumpedNormal = smoothNormal = Vector();
    hitDistance = 0.0;
    surfaceTangent1 = surfaceTangent2 = Vector();
    setRay(TracePoint(), Vector(), Vector(), 0.0, 0.0);
    rayResult = nullptr;
    rayHit = 0;
    hitInfo = HitInfo();
    shadeStamp = shadeStamp + 1 != 0 ? shadeStamp + 1 : 1;  // 0 marks an empty cache entry
}

// Returns the next stamp without storing it; the caller has to assign it. A wrap to 0 yields 1.
uint32_t QuilContext::newShadeStamp() {
    ++stampUpdates;
    return shadeStamp + 1 != 0 ? shadeStamp + 1 : 1;
}

// Passes on both the unit direction and the one given: (0, 0, 2) goes in as (0, 0, 1) followed by
// (0, 0, 2).
void QuilContext::setRay(const TracePoint& origin, const Vector& dir, int rayKind, double time, double tmin,
                         double tmax) {
    setRay(origin, normalize(dir), dir, tmin, tmax);
    rayType = rayKind;
    motionTime = time;
}

// Keeps the address of the hit as well as a copy, so the hit must outlive any use of rayResult.
void QuilContext::setRayResult(const IntersectionData& hit, int hitFlag) {
    rayResult = &hit;
    rayHit = hitFlag;
    hitInfo = hit;
    shadePoint = secondHitPoint = hit.point;
    shadePointF = hit.point.toVector();
    uvwRefPoint = hit.point;
    faceIndex = hit.faceIndex;
    bary = Vector(hit.bary[0], hit.bary[1], hit.bary[2]);
    shadeData = hit.shadeData;
    shadeInstance = hit.shadeInstance;
    hitTriangleOrigin = TracePoint(hit.p0);
    hitTriangleEdge1 = hit.edge1;
    hitTriangleEdge2 = hit.edge2;
    geomNormal = normalize(hit.geomNormal);
    // Both start from the same normal, so any earlier bump is discarded.
    smoothNormal = bumpedNormal = normalize(hit.normal);
    hitDistance = hit.distance;
    // The tangents are the raw triangle edges, neither normalized nor made perpendicular.
    surfaceTangent1 = hit.edge1;
    surfaceTangent2 = hit.edge2;
}

}  // namespace QUtils
