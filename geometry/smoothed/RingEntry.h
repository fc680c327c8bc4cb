// One entry of a corner's one-ring in the control mesh, and the ring itself.
#pragma once

#include "framework/plugin/Table.h"

namespace QUtils {

struct RingEntry {
    int vertex;
    // 1 when the vertex shares a control-mesh edge with the ring's centre; 0 when it is the
    // far corner of a quadrilateral, diagonal to the centre.
    unsigned char edgeNeighbour;
};

// The neighbours of a corner in cyclic order, followed by the corner itself as the last entry
// (with edgeNeighbour 0).
typedef Table<RingEntry> CornerRing;

// Growth step of corner rings.
constexpr int cornerRingGrowthStep = 8;

}  // namespace QUtils
