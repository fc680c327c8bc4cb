// Ear clipping of a loop of few points by plain scans, on the stack.
#pragma once

#include <cstddef>

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// Loops of up to this many points are clipped by scans of their points: for the few points the
// cells of a tessellation mostly hand over, a tree of them and of the ears costs more to build
// than the scans it saves. Past 32 points, a scan looks only into the groups of eight points in
// loop order whose boxes meet an ear's, and ends at the first point that blocks the ear; past 64,
// it passes over the points in the box but outside the ear's triangle four at a time, so that a
// loop whose ears' boxes hold many points (a fan) costs little more. At 512 points the scans of
// most loops take 0.4-0.9 of the tree's time, a fan's as much as the tree's: the masks of groups
// and of blocks of corners take one word.
constexpr size_t kSmallLoopPoints = 512;

// The triangles triangulateLoop gives, by the same rules, for a loop of 3 to kSmallLoopPoints
// finite points. Allocates nothing.
void clipSmallLoop(const UVLoop& loop, TriCallback& callback);

}  // namespace QUtils
