// The ray server's tree over static triangles: the mesh core's SD-tree over
// SimpleStaticTriangle faces (20000 per block in the triangle, node and leaf-list stores), with
// what the server adds: one traversal stack per render thread, sized when the tree is built,
// and the double-precision closest-hit query with culling, a skipped face id and a near limit.
//
// After the build the tree is copied for the walk (PackedTriangleLeaves.h): rays walk the copy,
// whose leaves hold their triangles eight at a time, in the order of the tree's leaf lists.
//
// Use: addFace for each triangle, then build(progress, threadManager, renderThreadCount), then
// intersect from the render threads (each with its own threadIndex). Nodes are the SD-tree's
// 64-bit nodes (SDTreeNode, leaf lists of triangle pointers): memory figures are this
// platform's sizes.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/mesh/SDTree.h"
#include "qutils/RayServerRecords.h"
#include "settings/rayserver/PackedTriangleLeaves.h"
#include "settings/rayserver/RayServerAllocators.h"
#include "settings/rayserver/SimpleTriangles.h"
#include "settings/rayserver/SplitSearch.h"

namespace QUtils {

// A node waiting on the static tree's walk, by value, with its split's distance and its
// segment of the ray.
struct StaticWalkEntry {
    PackedTriangleLeaves::Node node;
    double d;
    double start, end;
};

class StaticTriangleTree : public SDTree<SimpleStaticTriangle, rayServerBlockSize, rayServerBlockSize> {
public:
    StaticTriangleTree();
    ~StaticTriangleTree() override;

    // maxLevels, faceLevelCoef and minLeafSize are the tree's maxDepth, leafFactor and
    // minLeafSize (maxDepth bounds the level, and the depth at four times it); a non-zero
    // splitMode chooses splits by surface-area cost (SplitSearch.h), split mode 0 takes the
    // middle-and-empty-space split unless it copies too many triangles to both sides
    // (limitsCopies).
    void setParams(const RayServerParams& params);

    // Builds the tree and gives each of renderThreadCount render threads a traversal stack.
    // Returns the triangle count when it is below 1; otherwise 1 with a progress object and
    // 0 without.
    int build(ProgressCallback* progress, ThreadManager* threadManager, int renderThreadCount);
    // A rebuild for the render threads of the last build.
    void build(ProgressCallback* progress, ThreadManager* threadManager) override;

    // Closest hit in [tmin, min(tmax, hitDistance)] on the ray's thread: 1 when this query
    // recorded a hit (distance, primitive, hitID, weights), else 0. Takes no lock, allocates
    // nothing; 0 for a thread index the last build made no stack for.
    int intersect(RayServerRay& ray) const;
    int traverse(RayServerRay& ray) const { return intersect(ray); }

    void freeTree() override;
    uint64_t getMemoryUsage() override;
    int getTraversalCount() const { return traversalCount; }

protected:
    void appendFaceRecords(FaceBuildList& list, ProgressCallback* progress, TreeBox& bounds) override;
    void logStatistics(ProgressCallback* progress, int faces) override;
    // A build on the calling thread starts at level 0 and depth 0 (leaf limit 1 at the root).
    int unthreadedRootLevel() const override { return 0; }
    // The level limits the middle splits; empty-space cuts may go on to four times as deep.
    bool isTooDeep(int level, int depth) const override { return level > maxDepth || depth > 4LL * maxDepth; }

private:
    typedef PackedTriangleLeaves::Node WalkNode;
    typedef StaticWalkEntry TraversalEntry;
    // A render thread's stack: 2 * depth + 5 entries, aligned to 128 bytes.
    struct TraversalRecord {
        TraversalEntry* stack = nullptr;
        int depth = 0;
    };

    void resizeTraversal(int count);
    void makeTraversalStacks();
    void freeTraversalStacks();
    uint64_t traversalMemory() const;
    void packLeaves();
    // Takes the leaf and its segment by value: the walk's own copies then stay in registers.
    int testLeaf(WalkNode leaf, RayServerRay& ray, const double origin[3], double start, double end,
                 size_t& hitSlot) const;

    int splitMode = 0;
    SurfaceAreaSplitSearch areaSearch;
    std::unique_ptr<TraversalRecord[]> traversal;
    int traversalCount = 0;
    bool stacksMade = false;  // for the current build
    PackedTriangleLeaves packed;
    bool leavesPacked = false;  // for the current build
};

}  // namespace QUtils
