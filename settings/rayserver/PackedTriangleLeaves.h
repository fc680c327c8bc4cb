// The static tree's leaves laid out for its hit test. Each leaf gets one block: its triangles
// four at a time (vertices and face ids side by side, in the order the leaf is tested: its
// list from the end), then a copy of its triangle list. The leaf node is relinked to that
// copy, so whoever reads the leaf's list (SDTree::leafFaces) reads the same triangles in the
// same order, and the test finds the quads just before it without reading a triangle record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/mesh/SDTreeTypes.h"
#include "qutils/RayServerRecords.h"
#include "settings/rayserver/SimpleTriangles.h"

namespace QUtils {

class PackedTriangleLeaves {
public:
    struct alignas(32) Quad {
        static constexpr int lanes = 4;
        float v[3][3][lanes];  // [vertex][axis][lane]
        uint32_t id[lanes];
    };

    PackedTriangleLeaves() = default;
    PackedTriangleLeaves(const PackedTriangleLeaves&) = delete;
    PackedTriangleLeaves& operator=(const PackedTriangleLeaves&) = delete;
    ~PackedTriangleLeaves() { clear(); }

    // Packs every leaf under root and relinks it to its block, in the memory of earlier blocks
    // when it suffices.
    void pack(SDTreeNode* root);
    void clear();
    uint64_t memoryUsage() const { return bytes; }

    // The closest hit among the leaf's triangles over (lo, hi), exactly as the double-precision
    // test of one triangle after another (TriangleHit.h) finds it: 1 when a hit was recorded
    // (hi then closes at its distance).
    static int testLeaf(const SDTreeNode& leaf, RayServerRay& ray, const double origin[3], unsigned culling,
                        double lo, double& hi);

private:
    unsigned char* blocks = nullptr;
    size_t bytes = 0;
};

}  // namespace QUtils
