// Splitting closed loops at lines of constant x or y into the closed pieces on either side,
// each piece closed along the line and keeping the loop's orientation. Every split only appends
// to its output lists. A piece that runs over the start of its loop holds the start point twice
// in a row; the cell triangulation removes such repeats.
#pragma once

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// The part of one trim region that lies in one cell: pieces of its outer boundary and of its
// holes, all clockwise.
struct CellTrimRegion {
    UVLoopList outerLoops;
    UVLoopList innerLoops;
};

typedef std::vector<CellTrimRegion> CellTrimRegionList;

// The loop gets a temporary closing point during the call and is restored before it returns.
void splitLoopAtY(double value, UVLoop& loop, UVLoopList& lower, UVLoopList& upper);
void splitLoopAtX(double value, UVLoop& loop, UVLoopList& lower, UVLoopList& upper);
void splitLoopsAtY(double value, UVLoopList& loops, UVLoopList& lower, UVLoopList& upper);
void splitLoopsAtX(double value, UVLoopList& loops, UVLoopList& lower, UVLoopList& upper);
// What a region split leaves in its source: the loops as they were, or (for a source that is
// not read again) loops moved out or emptied, so that a loop wholly on one side is not copied.
enum class SplitSource { kKeep, kHandOver };
// Both outputs get as many entries as the source; entry i holds the pieces of source entry i on
// its side, inner loops first split, then outer loops. Pieces that enclose no area (of doubled
// area within kTrimEpsilon) are left out. loopsHaveArea tells that no loop of the source is such a
// piece (as in what an earlier split made), so that only the loops the line cuts are measured.
void splitRegionsAtY(double value, CellTrimRegionList& source, CellTrimRegionList& lower, CellTrimRegionList& upper,
                     SplitSource use = SplitSource::kKeep, bool loopsHaveArea = false);
void splitRegionsAtX(double value, CellTrimRegionList& source, CellTrimRegionList& lower, CellTrimRegionList& upper,
                     SplitSource use = SplitSource::kKeep, bool loopsHaveArea = false);
// Appends the pieces of the loop inside the domain to out.
void clipLoopToDomain(const UVDomain& domain, const UVLoop& loop, UVLoopList& out);

}  // namespace QUtils
