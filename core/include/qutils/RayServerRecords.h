// Records shared by the ray server, its trees and the environment settings: the tree
// parameters, the ray (the core's RayRecord, whose hit section is the server's hit) and the
// callback that receives the hits along a ray.
//
// Fields of RayRecord as the ray server reads them: tmin and tmax are the near and far limits
// (no hit at or before tmin, none beyond tmax); hitID is the hit face's id, compared with
// skipID; the two low bits of flags select culling (1: only faces whose geometric normal
// edge1 x edge2 points against the ray, 2: only faces whose normal points along it, 0 and 3:
// both); rayLevel, raySerial and threadIndex are the nesting level, query serial and render
// thread the server writes; segmentStart, segmentEnd, nodeVisits and generatedGeometry serve
// the trees.
#pragma once

#include <cstdint>

#include "qutils/RayRecord.h"

namespace QUtils {

using RayServerRay = RayRecord;
// The hit lives in the ray: hitDistance (1e18 = none), hitPrimitive, hitBary (weights of
// vertex 0, 1, 2), nodeVisits and hitID.
using RayServerHit = RayRecord;

// Culling selected by the two low bits of a ray's flags.
enum RayServerCulling : uint8_t {
    cullNone = 0,
    cullBackFaces = 1,   // accept only faces whose normal points against the ray
    cullFrontFaces = 2,  // accept only faces whose normal points along the ray
    cullMask = 3,        // 3 accepts both, as 0 does
};

struct RayServerParams {
    int maxLevels = 40;          // depth limit of the trees
    float faceLevelCoef = 2.0f;  // how fast the faces-per-leaf limit grows with the level
    float minLeafSize = 0.0f;    // smallest node diagonal that is still split
    int splitMode = 0;           // 0: centre and empty-space split; others: surface-area search
};

// Receives the hits along a ray one at a time, and once more at the end with result 0.
class RayServerCallback {
public:
    // hitIndex is 0 for the first hit, then 2, 3, ...; non-zero asks for the next hit.
    virtual int onIntersection(RayServerRay& ray, int result, int hitIndex) = 0;

protected:
    ~RayServerCallback() {}
};

}  // namespace QUtils
