// The UV tree of a map channel: an SD-tree over the channel's UVW triangles laid out in a
// space scaled by 128, with v flipped (the second coordinate runs from the top of UV space).
#pragma once

#include <cstdint>

#include "geometry/mesh/SDTree.h"

// One UVW triangle of a map channel, with its double-precision normal for the ray test.
struct TexFace {
    float corner[3];
    float edge1[3];
    float edge2[3];
    double normal[3];  // edge1 x edge2
    int32_t faceIndex;

    void getCornerAndEdges(void*, float c[3], float e1[3], float e2[3]) const {
        for (int k = 0; k < 3; ++k) {
            c[k] = corner[k];
            e1[k] = edge1[k];
            e2[k] = edge2[k];
        }
    }
    void getCorners(void*, float corners[3][3]) const {
        for (int k = 0; k < 3; ++k) {
            corners[0][k] = corner[k];
            corners[1][k] = corner[k] + edge1[k];
            corners[2][k] = corner[k] + edge2[k];
        }
    }
};

class UVTree : public QUtils::SDTree<TexFace, 20000, 20000> {
public:
    // The tree's split-depth bound, which its walks size their stacks from.
    static constexpr int depthLimit = 60;
    UVTree() { maxDepth = depthLimit; }
};

// Face of the tree whose triangle holds (s, t), else the nearest within maxDist; -1 when
// none, with weights untouched.
int findUVWInTree(const UVTree& tree, float s, float t, float weights[3], float maxDist);
