// Ear-clipping triangulation of one clockwise loop of the parameter plane.
#pragma once

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// Hands one counter-clockwise triangle (apex, previous, next) per ear to the callback, taking
// the first ear in the order of the remaining points each time; stops when no ear is left.
// A corner is an ear when it is convex for a clockwise loop and no other remaining point lies
// strictly inside it or strictly inside its cutting diagonal. Ears that are so by the signs of
// double round-off come first (corners and points a float step apart count there), and among
// them those that make no sliver of points along one edge.
void triangulateLoop(const UVLoop& loop, TriCallback& callback);

}  // namespace QUtils
