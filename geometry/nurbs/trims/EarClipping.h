// Ear-clipping triangulation of one clockwise loop of the parameter plane.
#pragma once

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// Hands one counter-clockwise triangle (apex, previous, next) per ear to the callback, taking
// the first ear in the order of the remaining points each time, those that make no sliver of
// points along one edge first, then those whose corner lies off its own diagonal. A corner is an
// ear when it is convex for a clockwise loop and no other remaining point lies strictly inside it
// or strictly inside its cutting diagonal, the sides decided by the signs of double round-off
// (corners and points a float step apart count).
// Where no ear is left the loop crosses itself: the convex corner that other points reach least
// into goes next. Stops when no convex corner is left.
void triangulateLoop(const UVLoop& loop, TriCallback& callback);

}  // namespace QUtils
