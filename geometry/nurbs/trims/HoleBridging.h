// Joining the holes that lie wholly inside a clockwise loop into it by cuts, so that one loop
// without holes covers the area between them.
#pragma once

#include <vector>

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// One loop covering the area of outer minus the holes that lie wholly inside it, each hole
// joined to the boundary by a cut along a segment that meets no other edge: holes rightmost
// first, from their rightmost point first, to the nearest point of the loop built so far whose
// cut crosses no edge, passes through no vertex and has its middle inside outer and off every
// hole. A hole with no such cut is left out. The holes are run counter-clockwise, so the loop
// stays clockwise. Cuts are looked for through a grid of the points and edges, so the cost grows
// with the points near each cut rather than with all of them.
UVLoop bridgeHoles(const UVLoop& outer, const std::vector<const UVLoop*>& holes);

}  // namespace QUtils
