// Splitting the bounds of the box, plane and particle primitives at a plane: both halves start
// as the whole box, then the lower half's maximum and the upper half's minimum on the split
// coordinate become the split value. A code that names no coordinate leaves both halves whole.
#pragma once

#include "qutils/Boxes.h"

namespace QUtils {

inline void splitStaticBox(const StaticBox& box, int axis, float value, StaticBox& lower, StaticBox& upper) {
    lower = box;
    upper = box;
    if (axis < 0 || axis > 2) return;
    lower.pmax[axis] = value;
    upper.pmin[axis] = value;
}

// code = 4 * part + axis: part 0 splits the time-0 box, part 1 the rate box.
inline void splitMovingBox(const MovingBox& box, int code, float value, MovingBox& lower, MovingBox& upper) {
    lower = box;
    upper = box;
    const int axis = code & 3;
    if (code < 0 || code > 6 || axis == 3) return;
    StaticBox& lo = (code >> 2) ? lower.velocity : lower.position;
    StaticBox& hi = (code >> 2) ? upper.velocity : upper.position;
    lo.pmax[axis] = value;
    hi.pmin[axis] = value;
}

}  // namespace QUtils
