// Ear-clipping triangulation of one clockwise loop of the parameter plane.
#pragma once

#include <memory>

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// Hands one counter-clockwise triangle (apex, previous, next) per ear to the callback. A corner
// is an ear when it is convex for a clockwise loop and no other remaining point lies strictly
// inside its triangle or strictly inside its cutting diagonal, every side decided by the signs of
// double round-off (corners and points a float step apart count at any scale, and a loop scaled
// by a power of two gets the same triangles, unless a diagonal passes within the trim
// predicates' absolute tolerance of a point at one of the two scales).
// Ears whose diagonal leaves no loop point, clipped or not, inside it by the trim predicates
// (isStrictlyInsideSegment: a corner inside the edges beside it) go before those that do; within
// each, in this order: clean ones, that make no sliver and leave no point along their diagonal to
// make one; slivers with a side hardly longer than their height (a corner a float step off a line
// it ends on); ears that leave a sliver of points along one edge; last, ears whose corner or
// diagonal passes nearly through a loop point, clipped or not (which would leave it all but
// inside a triangle's edge), the nearest last. Within each, the shortest diagonal first, then the
// first point, so that ears stay small.
// Where no ear is left the loop crosses itself: the convex corner that other points reach least
// into goes next. Stops when no convex corner is left.
// A point equal to the one before it (or the last points equal to the first) makes no corner and
// is skipped; a loop with a coordinate that is not finite gives no triangle.
// Each corner's standing is kept and looked at again only where it can change, through a tree
// of the points: a loop of n points whose ears stay small costs about n log n. A loop of up to
// 2,048 points is clipped by scans of its points, which cost less there; up to 512 points, it
// allocates nothing.
void triangulateLoop(const UVLoop& loop, TriCallback& callback);

// The clipper's storage, kept from loop to loop at the size of the largest: a caller that
// triangulates many loops passes one in, and once it has grown, triangulating allocates nothing.
// Serves one call at a time.
class EarClipWorkspace {
public:
    EarClipWorkspace();
    ~EarClipWorkspace();
    EarClipWorkspace(const EarClipWorkspace&) = delete;
    EarClipWorkspace& operator=(const EarClipWorkspace&) = delete;

    struct Buffers;  // the clipper's own
    Buffers& buffers() { return *buffers_; }

private:
    std::unique_ptr<Buffers> buffers_;
};

// The same triangles, the loop clipped in the workspace's storage.
void triangulateLoop(const UVLoop& loop, TriCallback& callback, EarClipWorkspace& workspace);

}  // namespace QUtils
