// The difference of two clockwise loops on their boundary graph, tolerant of touching and
// shared vertices, and the triangulation of a crossed cell's trimmed area built on it.
#pragma once

#include <cstdint>

#include "geometry/nurbs/trims/DomainCell.h"

namespace QUtils {

// One vertex of the boundary graph of loops A and B: its neighbours along each loop, -1 when
// it is not on that loop.
struct LoopGraphVertex {
    int32_t prevA = -1, nextA = -1;
    int32_t prevB = -1, nextB = -1;
    UVPoint point{0.0, 0.0};

    bool isSharedVertex() const { return prevA != -1 && nextA != -1 && prevB != -1 && nextB != -1; }
};

// A's points, then B's, then the crossing vertices.
typedef std::vector<LoopGraphVertex> LoopGraph;

enum LoopDifferenceCode : int32_t {
    kLoopsMet = 0,       // the contours of A minus B were walked
    kAInsideB = 1,       // nothing left of A
    kBInsideA = 2,       // B is a hole in A; nothing appended
    kLoopsApart = 3,     // A appended unchanged
};

// Appends the clockwise loops of A minus B to out; both loops clockwise and not empty.
int32_t subtractLoop(const UVLoop& a, const UVLoop& b, UVLoopList& out);
// Keep test for a walked contour: clockwise and not of zero area.
bool differenceKeepsLoop(double doubledArea);
// Triangles of the cell's trimmed area: per region, every outer piece minus every inner loop,
// ear-clipped into the callback lobe by lobe where a loop touches itself. The cell's pieces
// and holes are first cleaned in place of repeated points (the last against the first too).
// sidePoints are the points the cell's neighbours put on its sides: each goes into the edges
// along the side that pass through it, so that the triangles end where the neighbours' edges do.
// Every trim point is triangulated where the loops put it.
void triangulateCrossedCell(DomainCell& cell, TriCallback& callback, const UVLoop& sidePoints = UVLoop());

}  // namespace QUtils
