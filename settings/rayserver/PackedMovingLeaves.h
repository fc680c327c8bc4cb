// The moving tree's leaves laid out for its hit test. Each leaf gets one block: its triangles
// four at a time (vertex 0 and the two edges at the start sample, their change to the end
// sample, the triangle's interval and face id, side by side in the order the leaf is tested:
// its list from the end), then a copy of its triangle list. The leaf node is relinked to that
// copy, so whoever reads the leaf's list (MBTree::leafFaces) reads the same triangles in the
// same order, and the test finds the quads just before it without reading a triangle record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/mesh/MBTreeTypes.h"
#include "qutils/RayServerRecords.h"

namespace QUtils {

class ThreadManager;

class PackedMovingLeaves {
public:
    // What the test reads first leads, so that a quad is read from its start.
    struct alignas(16) Quad {
        static constexpr int lanes = 4;
        float t0[lanes], t1[lanes];
        uint32_t id[lanes];
        float start[3][3][lanes];   // [vertex 0, edge 1, edge 2][axis][lane] at the start sample
        float change[3][3][lanes];  // end sample minus start sample, as the test subtracts them
    };

    // The closest hit among the leaf's triangles at the ray's time over (lo, hi), exactly as
    // the double-precision test of one triangle after another (TriangleHit.h) finds it: 1 when
    // a hit was recorded (hi then closes at its distance).
    typedef int (*LeafTest)(const MBTreeNode& leaf, RayServerRay& ray, const double origin[3], unsigned culling,
                            double lo, double& hi);

    PackedMovingLeaves() = default;
    PackedMovingLeaves(const PackedMovingLeaves&) = delete;
    PackedMovingLeaves& operator=(const PackedMovingLeaves&) = delete;
    ~PackedMovingLeaves() { clear(); }

    // Packs every leaf under root (its triangles holding edges) and relinks it to its block, in
    // the memory of earlier blocks when it suffices; on threadCount threads of the manager when
    // there is one (not from one of its workers). Throws std::bad_alloc when memory runs out.
    void pack(MBTreeNode* root, ThreadManager* manager = nullptr, int threadCount = 1);
    void clear();
    uint64_t memoryUsage() const { return bytes; }

    // Four triangles at a time where the processor has AVX2, else testLeafPortable.
    static LeafTest fastestTest();
    // One triangle after another.
    static int testLeafPortable(const MBTreeNode& leaf, RayServerRay& ray, const double origin[3], unsigned culling,
                                double lo, double& hi);

private:
    unsigned char* blocks = nullptr;
    size_t bytes = 0;
};

}  // namespace QUtils
