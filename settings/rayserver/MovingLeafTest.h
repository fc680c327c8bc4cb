// The moving tree's hit test of one leaf: the closest hit among the leaf's triangles (holding
// edges, SimpleTriangles.h) at the ray's time over (lo, hi), exactly as the double-precision
// test of one triangle after another (TriangleHit.h), from the last in the leaf's list to the
// first, finds it: 1 when a hit was recorded (hi then closes at its distance).
#pragma once

#include "geometry/mesh/MBTreeTypes.h"
#include "qutils/RayServerRecords.h"

namespace QUtils {

typedef int (*MovingLeafTest)(const MBTreeNode& leaf, RayServerRay& ray, const double origin[3], unsigned culling,
                              double lo, double& hi);

// Four triangles at a time where the processor has AVX2, else testMovingLeafPortable.
MovingLeafTest fastestMovingLeafTest();
// One triangle after another.
int testMovingLeafPortable(const MBTreeNode& leaf, RayServerRay& ray, const double origin[3], unsigned culling,
                           double lo, double& hi);

}  // namespace QUtils
