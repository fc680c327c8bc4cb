// Cutting a surface down to its parameter domain, a soft consistency check, and the overlap of
// two cell rectangles of the domain grid.
#pragma once

#include <cstdint>

#include "geometry/nurbs/eval/ControlNet.h"
#include "geometry/nurbs/trims/CellRect.h"

namespace QUtils {

// result := the part of surface inside its domain in v (u left as it was). result may be
// surface itself.
void restrictSurfaceToDomainV(const ControlNet& surface, ControlNet& result);
// The same in u (v left as it was).
void restrictSurfaceToDomainU(const ControlNet& surface, ControlNet& result);

// Returns condition; when it is false, first prints "FAIL: <text>\n" on standard output.
bool checkCondition(bool condition, const char* text);

// The overlap of a and b. Not tested for emptiness: negative extents mean the rectangles are
// apart, a zero extent that they touch along an edge.
void intersectCellRects(const CellRect& a, const CellRect& b, CellRect& out);

}  // namespace QUtils
