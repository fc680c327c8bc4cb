// The ray server's tree over moving triangles: the mesh core's motion-blur tree over
// SimpleMovingTriangle faces (20000 per block in the triangle, node and leaf-list stores).
// Nodes split space or time and move with the mean velocity of their triangles; a triangle
// lives only over its own interval [t0, t1] within the frame's [0, 1]. After a build the
// triangles hold edges in place of vertices 1 and 2 (SimpleTriangles.h); a rebuild turns them
// back first.
//
// Use: addFace for each triangle, build(progress, threadManager), then intersect from the
// render threads at the ray's time. The walk keeps its stack on the calling thread.
#pragma once

#include "geometry/mesh/MBTree.h"
#include "qutils/RayServerRecords.h"
#include "settings/rayserver/MovingLeafTest.h"
#include "settings/rayserver/RayServerAllocators.h"
#include "settings/rayserver/SimpleTriangles.h"

namespace QUtils {

class MovingTriangleTree : public MBTree<SimpleMovingTriangle, rayServerBlockSize, rayServerBlockSize> {
public:
    void setParams(const RayServerParams& params);

    // Builds the tree (on the calling thread without a thread manager). Returns the triangle
    // count when it is below 1, else 1.
    int buildTree(ProgressCallback* progress, ThreadManager* threadManager);
    void build(ProgressCallback* progress, ThreadManager* threadManager) override;
    void freeTree() override;

    // Closest hit at the ray's time in [tmin, min(tmax, hitDistance)]: 1 when this query
    // recorded a hit. Counts the nodes it visits in ray.nodeVisits; takes no lock and
    // allocates nothing.
    int intersect(RayServerRay& ray) const;
    // The same query with the leaf test of processors without AVX2 (which intersect uses there).
    int intersectPortable(RayServerRay& ray) const;

    bool hasEdges() const { return edgesStored; }

protected:
    // Each triangle's bounds over its own interval within [0, 1]; triangles whose interval
    // misses [0, 1] are left out.
    void appendFaceRecords(MotionBuildList& list, MovingBounds& bounds) override;

private:
    void setEdges(bool edges);
    int walk(RayServerRay& ray, MovingLeafTest testLeaf) const;

    bool edgesStored = false;
};

// Bounds of a triangle with corners start (time 0) and end (time 1) over [a, b].
MovingBounds triangleMotionBounds(const float start[3][3], const float end[3][3], float a, float b);

}  // namespace QUtils
