// Reads trims packed into three number streams (the lists of a TrimmingRegionsComplex):
//
//   counts: R, then per region entries ended by -1. An entry is a kind code and, for 1 (the
//           outer boundary, replacing an earlier one) or 0 (one more inner boundary), a boundary:
//           a group count G and G groups, each any number of curve headers ended by -1. A curve
//           header is N (control vertices), K (knots), degree. Other kind codes are skipped.
//   cvs:    N pairs (a, b) per curve, kept as the homogeneous vertex (a, b, 1).
//   knots:  K values per curve; the curve keeps K + 2 knots, its first and last given knot
//           repeated once more (K = 0 gives the knots 0, 0).
//
// The streams come from the scene, so every read is checked against the stream's length. A
// stream that ends early, or a negative count (of regions, groups, vertices or knots; -1 only
// where a marker is read), stops the reading silently: what was read whole stays (the regions
// before, and the interrupted region with the curves it got, when it got any).
#pragma once

#include "geometry/nurbs/TrimData.h"

template <class T>
struct PackedStream {
    const T* data;
    int length;  // 0 for a missing stream
};

// Replaces the contents of trims with the regions the streams describe.
void readPackedTrims(PackedStream<int> counts, PackedStream<float> cvs, PackedStream<float> knots,
                     TrimRegionList& trims);
