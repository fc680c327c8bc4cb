#include "geometry/nurbs/eval/DomainRestriction.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "geometry/nurbs/eval/NetSplit.h"

namespace QUtils {

void restrictSurfaceToDomainV(const ControlNet& surface, ControlNet& result) {
    double vStart, vEnd, uStart, uEnd;
    surface.getDomain(vStart, vEnd, uStart, uEnd);
    ControlNet before, from, inside, after;
    splitNetInV(surface, before, from, vStart);
    splitNetInV(from, inside, after, vEnd);
    result = std::move(inside);
}

void restrictSurfaceToDomainU(const ControlNet& surface, ControlNet& result) {
    double vStart, vEnd, uStart, uEnd;
    surface.getDomain(vStart, vEnd, uStart, uEnd);
    ControlNet before, from, inside, after;
    splitNetInU(surface, before, from, uStart);
    splitNetInU(from, inside, after, uEnd);
    result = std::move(inside);
}

bool checkCondition(bool condition, const char* text) {
    if (!condition)
        std::printf("FAIL: %s\n", text ? text : "");
    return condition;
}

void intersectCellRects(const CellRect& a, const CellRect& b, CellRect& out) {
    out = CellRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace QUtils
