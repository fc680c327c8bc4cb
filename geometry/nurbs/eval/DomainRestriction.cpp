/*
 * Cuts a control net down to its parameter domain with two successive splits in one direction,
 * keeping the middle piece. A printed check and a rectangle overlap stand beside it and share no
 * state with the cutting.
 */
#include "geometry/nurbs/eval/DomainRestriction.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "geometry/nurbs/eval/NetSplit.h"

namespace QUtils {

namespace {

using NetSplit = void (*)(const ControlNet&, ControlNet&, ControlNet&, double);

// Keeps the part of surface between start and end in the direction that split cuts.
void restrictBetween(const ControlNet& surface, ControlNet& result, NetSplit split, double start, double end) {
    // The splits write only to these locals, because a split's outputs must differ from its input;
    // result is assigned last, so it may be surface itself.
    ControlNet before, from, inside, after;
    split(surface, before, from, start);
    split(from, inside, after, end);
    result = std::move(inside);
}

}  // namespace

void restrictSurfaceToDomainV(const ControlNet& surface, ControlNet& result) {
    double vStart, vEnd, uStart, uEnd;
    surface.getDomain(vStart, vEnd, uStart, uEnd);
    restrictBetween(surface, result, splitNetInV, vStart, vEnd);
}

void restrictSurfaceToDomainU(const ControlNet& surface, ControlNet& result) {
    double vStart, vEnd, uStart, uEnd;
    surface.getDomain(vStart, vEnd, uStart, uEnd);
    restrictBetween(surface, result, splitNetInU, uStart, uEnd);
}

bool checkCondition(bool condition, const char* text) {
    if (!condition)
        std::printf("FAIL: %s\n", text ? text : "");
    return condition;
}

void intersectCellRects(const CellRect& a, const CellRect& b, CellRect& out) {
    // In x, 0..1 and 3..5 give x0 = 3 and x1 = 1, an extent of −2.
    out = CellRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace QUtils
