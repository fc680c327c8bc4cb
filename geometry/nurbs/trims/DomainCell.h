// A cell of the adaptive domain tree: a rectangle of the 2^20 x 2^20 integer grid laid over the
// parameter domain, and the trim loops of the surface clipped to it, one entry per trim region.
#pragma once

#include <cstdint>

#include "geometry/nurbs/trims/CellRect.h"
#include "geometry/nurbs/trims/LoopSplitting.h"

namespace QUtils {

// Halves of a rectangle; the midpoint truncates, so halving an extent of 1 leaves the lower
// half empty.
void splitCellRectX(const CellRect& rect, CellRect& lower, CellRect& upper);
void splitCellRectY(const CellRect& rect, CellRect& lower, CellRect& upper);

struct DomainCell {
    CellRect rect{0, 0, 1 << 20, 1 << 20};
    CellTrimRegionList trimRegions;

    void setTrimRegionCount(size_t count) { trimRegions.resize(count); }
    // The loop clipped to the domain, into region i's outer or inner loops.
    void addOuterTrimLoop(size_t region, const UVLoop& loop, const UVDomain& domain);
    void addInnerTrimLoop(size_t region, const UVLoop& loop, const UVDomain& domain);
};

}  // namespace QUtils
