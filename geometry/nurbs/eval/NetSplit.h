// Splitting a control net in two by knot insertion, every row (split in v) or every column
// (split in u) cut as a curve at the same parameter.
#pragma once

#include "geometry/nurbs/eval/ControlNet.h"

namespace QUtils {

// lower covers v <= t, upper v >= t; both keep the net's u direction. The outputs are rebuilt
// and must differ from net.
void splitNetInV(const ControlNet& net, ControlNet& lower, ControlNet& upper, double t);
// lower covers u <= t, upper u >= t; both keep the net's v direction.
void splitNetInU(const ControlNet& net, ControlNet& lower, ControlNet& upper, double t);

// Split at the middle of the net's parameter range in that direction (not of its knot indices).
void splitNetInVAtMiddle(const ControlNet& net, ControlNet& lower, ControlNet& upper);
void splitNetInUAtMiddle(const ControlNet& net, ControlNet& lower, ControlNet& upper);

}  // namespace QUtils
