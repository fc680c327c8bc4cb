// Joining the holes that lie wholly inside a clockwise loop into it by cuts, so that one loop
// without holes covers the area between them.
#pragma once

#include <vector>

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// One loop covering the area of outer minus the holes that lie wholly inside it, each hole
// joined to the boundary by a cut along a segment that meets no other edge: holes rightmost
// first, each to the loop built so far by a cut that crosses no edge, passes through no vertex
// and has its middle inside outer and off every hole. The cut runs from the hole's first point in
// x order that has such a cut, to that point's nearest clear point of the loop; but once 16 of
// the cuts so tried were blocked (as from the top right corners of a column of holes, where the
// hole itself hides all the points below), the hole takes its shortest clear cut from any of its
// points instead (of equal ones, from the point first in x order). A hole with no such cut is left
// out. The holes are run counter-clockwise, so the loop stays clockwise. Cuts are looked for
// through a quadtree of the points and edges, nearest first, and a cut's middle is placed from a
// point of its leaf whose standing is known, so the cost grows with the points near each cut
// rather than with all of them, in any layout.
UVLoop bridgeHoles(const UVLoop& outer, const std::vector<const UVLoop*>& holes);

}  // namespace QUtils
