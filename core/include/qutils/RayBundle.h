// Bundles of up to 64 rays that the core may hand to static primitives at once, and the hit
// records it keeps for them (structure of arrays, one entry per lane). The stand-in core routes
// no bundles; tests call the bundle operations directly.
#pragma once

#include <cstdint>

#include "qutils/IntersectionData.h"
#include "qutils/RayRecord.h"

namespace QUtils {

constexpr int rayBundleLanes = 64;

struct RayBundle {
    float originX[rayBundleLanes], originY[rayBundleLanes], originZ[rayBundleLanes];
    // Need not be unit length: hit distances are in units of the direction.
    float dirX[rayBundleLanes], dirY[rayBundleLanes], dirZ[rayBundleLanes];
    float time[rayBundleLanes];
    // A primitive whose ID equals a lane's skip ID is not hit by that lane.
    uint32_t skipID[rayBundleLanes];
    // The render thread tracing the bundle.
    int threadIndex = 0;
};

struct HitBundle {
    uint8_t hit[rayBundleLanes];
    double distance[rayBundleLanes];
    const void* primitive[rayBundleLanes];
    uint32_t hitID[rayBundleLanes];
    // Weights of the hit triangle's corners 0, 1 and 2.
    float bary0[rayBundleLanes], bary1[rayBundleLanes], bary2[rayBundleLanes];
    // Surface data of each hit, filled by setupHitBundle.
    HitInfo info[rayBundleLanes];
};

// Ray `lane` of a bundle with its hit, as a single ray (origin widened to double; unbounded
// interval), for geometry that answers bundle queries through its single-ray code.
inline RayHit bundleRay(const RayBundle& rays, const HitBundle& hits, int lane) {
    RayHit ray;
    ray.origin = TracePoint(rays.originX[lane], rays.originY[lane], rays.originZ[lane]);
    ray.dir = Vector(rays.dirX[lane], rays.dirY[lane], rays.dirZ[lane]);
    ray.time = rays.time[lane];
    ray.skipID = rays.skipID[lane];
    ray.threadIndex = rays.threadIndex;
    ray.hitDistance = hits.distance[lane];
    ray.hitPrimitive = hits.primitive[lane];
    ray.hitID = hits.hitID[lane];
    ray.hitBary[0] = hits.bary0[lane];
    ray.hitBary[1] = hits.bary1[lane];
    ray.hitBary[2] = hits.bary2[lane];
    return ray;
}

// The inverse: stores a single ray and its hit as lane `lane` of a bundle (origin narrowed to
// float; the interval is the bundle's own business).
inline void setBundleRay(RayBundle& rays, HitBundle& hits, int lane, const RayHit& ray) {
    rays.originX[lane] = float(ray.origin.x);
    rays.originY[lane] = float(ray.origin.y);
    rays.originZ[lane] = float(ray.origin.z);
    rays.dirX[lane] = ray.dir.x;
    rays.dirY[lane] = ray.dir.y;
    rays.dirZ[lane] = ray.dir.z;
    rays.time[lane] = ray.time;
    rays.skipID[lane] = ray.skipID;
    hits.distance[lane] = ray.hitDistance;
    hits.primitive[lane] = ray.hitPrimitive;
    hits.hitID[lane] = ray.hitID;
    hits.bary0[lane] = ray.hitBary[0];
    hits.bary1[lane] = ray.hitBary[1];
    hits.bary2[lane] = ray.hitBary[2];
}

}  // namespace QUtils
