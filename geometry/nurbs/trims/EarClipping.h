// Ear-clipping triangulation of one clockwise loop of the parameter plane.
#pragma once

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// Hands one counter-clockwise triangle (apex, previous, next) per ear to the callback. A corner
// is an ear when it is convex for a clockwise loop and no other remaining point lies strictly
// inside its triangle or strictly inside its cutting diagonal, every side decided by the signs of
// double round-off (corners and points a float step apart count, and a loop scaled by a power of
// two gets the same triangles). Clean ears go first, the first in the order of the remaining
// points each time: those that make no sliver of points along one edge. Then the others, the one
// whose corner or nearest point along its diagonal lies farthest off that diagonal first, so that
// an ear leaving a point nearly inside a triangle's edge goes last.
// Where no ear is left the loop crosses itself: the convex corner that other points reach least
// into goes next. Stops when no convex corner is left.
// A point equal to the one before it (or the last points equal to the first) makes no corner and
// is skipped; a loop with a coordinate that is not finite gives no triangle.
// Each step costs about log n for a loop of n points where ears stay small.
void triangulateLoop(const UVLoop& loop, TriCallback& callback);

}  // namespace QUtils
