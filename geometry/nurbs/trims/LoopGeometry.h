// Plane predicates on parameter points, all with the absolute tolerance kTrimEpsilon, and the
// loop measures built on them.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// The farthest a point can lie from a segment and still lie inside it by isStrictlyInsideSegment
// (or on a loop's boundary by isPointInLoop): the tolerance is on the cross product, length x
// distance, and the point lies within one length of both ends, so the distance stays below
// min(tolerance / length, length), at most 1e-6.
constexpr double kSegmentReach = 1e-6;

// The index after i in a loop of n points: a compare in place of the division that % takes,
// which the edge walks over long loops would pay at every edge.
inline size_t nextIndex(size_t i, size_t n) { return i + 1 == n ? 0 : i + 1; }

inline double squaredDistance(const UVPoint& a, const UVPoint& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Sign of the turn a -> b -> c: 1 when c lies left of a->b, -1 right, 0 within tolerance.
int orientationSign(const UVPoint& a, const UVPoint& b, const UVPoint& c);
// c on the line a-b and strictly between the ends (by squared distances, with tolerance).
bool isStrictlyInsideSegment(const UVPoint& a, const UVPoint& b, const UVPoint& c);
// The segments cross at one point inside both; touching or collinear segments do not.
bool segmentsCrossProperly(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVPoint& d);
bool pointsCoincide(const UVPoint& a, const UVPoint& b);
// Intersection of the lines a-b and c-d; false (out untouched) when they are parallel.
bool intersectLines(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVPoint& d, UVPoint& out);
// Whether a loop through apex with neighbours ap, an crosses a loop through apex with
// neighbours bp, bn (rather than touching it): one neighbour inside B's corner, one outside.
bool crossesAtSharedVertex(const UVPoint& apex, const UVPoint& bp, const UVPoint& bn, const UVPoint& ap,
                           const UVPoint& an);
// Strictly inside; a point on an edge line is outside.
bool isPointInTriangle(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVPoint& p);
// How far, in float steps of its coordinates, a point may lie off the line of its neighbours
// and still make a sliver with them.
constexpr double kSliverFloatSteps = 4.0;

// Whether three points make a triangle of no real area, from their largest coordinate, their
// longest side squared and the doubled area (b - a) x (c - a); see the overload below. Inline, as
// ear clipping asks it of every corner it looks at.
inline bool makesSliver(double scale, double longestSquared, double doubledArea) {
    const double bound = kSliverFloatSteps * FLT_EPSILON * scale;
    // Most corners are far from a sliver: their squares tell them without the square root. Where
    // the coordinates lie within 2^+-100 no square leaves the normal doubles, and a millionth
    // more than their round-off keeps the answer the root's.
    if (scale >= 0x1p-100 && scale <= 0x1p100 && doubledArea * doubledArea > 1.000001 * (bound * bound) * longestSquared)
        return false;
    // The square root rounds monotonically, so the root of the greatest is the greatest root.
    return std::fabs(doubledArea) <= bound * std::sqrt(longestSquared);
}
// Whether b lies so near the line a-c, within a few float steps of the coordinates, that the
// three make a triangle of no real area: trim points come from float curves, so three of them on
// one straight edge stray from its line that much. It orders the ears only, and moves no point.
inline bool makesSliver(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    const double scale = std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y), std::fabs(c.x), std::fabs(c.y)});
    const double longestSquared = std::max({squaredDistance(a, b), squaredDistance(b, c), squaredDistance(c, a)});
    return makesSliver(scale, longestSquared, (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}
// Inside or on the boundary; an empty loop contains nothing.
bool isPointInLoop(const UVLoop& loop, const UVPoint& p);
// The far end of the ray that isPointInLoop casts from p, and its test of one edge a-b against
// that ray, given side, the turn a -> b -> p (not 0: p off the edge's line).
UVPoint loopRayEnd(const UVPoint& p);
bool edgeCrossesRay(const UVPoint& a, const UVPoint& b, int side, const UVPoint& p, const UVPoint& far);
// Whether every point of the box lies on one side of the line p-far by orientationSign, beyond
// its tolerance and the round-off of its cross product: then no edge within the box can cross a
// ray along that line.
bool boxOffRayLine(const UVBox& box, const UVPoint& p, const UVPoint& far);
// Sum over edges of (x_next + x_cur)(y_next - y_cur): negative for clockwise loops.
double doubledSignedArea(const UVLoop& loop);
// The smallest box holding the loop's points; an empty loop gives an empty box.
UVBox boxOfLoop(const UVLoop& loop);
// Whether the boxes, each widened by reach, overlap.
inline bool boxesMeet(const UVBox& a, const UVBox& b, double reach) {
    return a.left <= b.right + 2 * reach && b.left <= a.right + 2 * reach && a.bottom <= b.top + 2 * reach &&
           b.bottom <= a.top + 2 * reach;
}
// Drops every point that coincides with the kept point before it (the first of a run stays);
// the last point is not compared with the first.
void removeRepeatedPoints(UVLoop& loop);
// The same, then the last points that coincide with the first are dropped too.
void removeRepeatedPointsAround(UVLoop& loop);
// The same, then every spur is dropped: a run the loop walks out along a line and straight back,
// which encloses nothing (splitting a loop at a line it runs along leaves them).
void removeSpurs(UVLoop& loop);
// The loop with each of points that lies inside one of its edges along x or y put into that
// edge, in order along it: both ends within tolerance of the point's line, the point more than
// the tolerance from both. Coordinates alone decide, so cells of any size are alike.
UVLoop withPointsOnAxisEdges(const UVLoop& loop, const UVLoop& points);
// The points in order of x and in order of y, sorted once for many loops.
struct AxisSortedPoints {
    explicit AxisSortedPoints(const UVLoop& points);
    UVLoop byX, byY;
};
UVLoop withPointsOnAxisEdges(const UVLoop& loop, const AxisSortedPoints& points);
// The lobes of a loop that touches itself: each of its vertices that lies inside one of its
// edges goes into that edge, then the loop is cut at every point it passes twice where neither
// part runs counter-clockwise (such a part is a hole joined to the rest, by a bridge or where it
// touches the boundary, and stays joined). Lobes without area (walked out and back) are dropped.
void splitAtTouchingPoints(const UVLoop& loop, UVLoopList& out);
// Whether splitAtTouchingPoints gives the loop back as it is, its one lobe: no two of its points
// coincide, none lies inside an edge, and it encloses area. Told pair by pair for a loop of up
// to kFewLobePoints points, without the orders and the dozen allocations of the splitting (by
// instruction counts a fifth of its cost at 8 points, as much at 32); false for a longer loop.
constexpr size_t kFewLobePoints = 32;
bool isOwnOnlyLobe(const UVLoop& loop);

}  // namespace QUtils
