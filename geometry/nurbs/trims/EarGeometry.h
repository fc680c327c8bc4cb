// The plane tests of ear clipping: signs bounded by double round-off, and the measures and bands
// that tell an ear's points along or nearly on its diagonal, with which a search of the points
// near an ear passes over boxes that cannot hold one.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "geometry/nurbs/trims/LoopGeometry.h"
#include "geometry/nurbs/trims/LoopPointTree.h"
#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {
namespace ear {

// The sign of (b - a) x (c - a), 0 only where it lies within the round-off of its double
// products: orientationSign's absolute tolerance takes a corner a float step off the line of
// two points a float step apart for a point on it, which at coordinates of 10 or more is a
// corner of real area, and at coordinates of 1e-6 takes every corner for a point on a line.
// Given its two products (b - a).x (c - a).y and (c - a).x (b - a).y.
inline int roundOffSign(double left, double right) {
    const double cross = left - right;
    if (std::fabs(cross) <= 8.0 * DBL_EPSILON * (std::fabs(left) + std::fabs(right))) return 0;
    return cross < 0.0 ? -1 : 1;
}
inline int roundOffSign(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    return roundOffSign((b.x - a.x) * (c.y - a.y), (c.x - a.x) * (b.y - a.y));
}

// p inside the triangle a, b, c (of either orientation) by roundOffSign.
inline bool isInsideByRoundOff(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVPoint& p) {
    const int side = roundOffSign(a, b, p);
    return side != 0 && roundOffSign(b, c, p) == side && roundOffSign(c, a, p) == side;
}

// p projects onto the line a-c strictly between a and c.
inline bool projectsBetween(const UVPoint& a, const UVPoint& c, const UVPoint& p) {
    const double along = (p.x - a.x) * (c.x - a.x) + (p.y - a.y) * (c.y - a.y);
    return along > 0.0 && along < squaredDistance(a, c);
}

// p on the line a-c by roundOffSign, strictly between the ends.
inline bool liesOnDiagonal(const UVPoint& a, const UVPoint& c, const UVPoint& p) {
    return roundOffSign(a, c, p) == 0 && projectsBetween(a, c, p);
}

inline double largestCoordinate(const UVPoint& a, const UVPoint& c) {
    return std::max(std::max(std::fabs(a.x), std::fabs(a.y)), std::max(std::fabs(c.x), std::fabs(c.y)));
}

// How far a point may lie outside a diagonal's box and still be taken as lying along it: 32
// float steps of its largest coordinate. Float trim points along one straight edge stray a few
// steps from its line.
// Given the largest coordinate.
inline double alongMargin(double largest) { return 32.0 * FLT_EPSILON * largest; }
inline double alongMargin(const UVPoint& a, const UVPoint& c) { return alongMargin(largestCoordinate(a, c)); }

// The box of a and c, widened by the margin: where the points along a-c lie.
inline UVBox alongBox(const UVPoint& a, const UVPoint& c, double margin) {
    return {std::min(a.x, c.x) - margin, std::max(a.x, c.x) + margin, std::min(a.y, c.y) - margin,
            std::max(a.y, c.y) + margin};
}

// p between a and c, within their alongBox, and so near the line a-c that a, p, c make a sliver.
inline bool liesAlong(const UVPoint& a, const UVPoint& c, const UVPoint& p, const UVBox& near) {
    return near.holds(p) && projectsBetween(a, c, p) && makesSliver(a, p, c);
}
inline bool liesAlong(const UVPoint& a, const UVPoint& c, const UVPoint& p, double margin) {
    return liesAlong(a, c, p, alongBox(a, c, margin));
}

// A bound, in cross product with the line a-c, on how far a point that liesAlong it may lie off
// that line: makesSliver's 4 float steps of the largest coordinate times the longest side, doubled
// for round-off, where the point's coordinates lie within the margin of a's and c's and its sides
// to them are no longer than the diagonal and twice the margin. Given the diagonal's largest
// coordinate and its length.
inline double alongBand(double scale, double length, double margin) {
    return 8.0 * FLT_EPSILON * scale * (length + 2.0 * margin);
}

// How far q lies off the line a-c, over the largest coordinate of the three: a float step is
// about 6e-8 of it, the round-off of a double 1.1e-16.
double offLine(const UVPoint& a, const UVPoint& q, const UVPoint& c);

// Where a point between the ends lies this near a diagonal (by offLine: 1.5e-11 of the
// coordinates), the ear would leave it all but inside the edge beside it: a corner inside another
// triangle's edge for all but exact arithmetic.
constexpr double kNearlyOnDiagonal = 1.0 / (1ull << 36);

// A bound, in cross product with the line a-c, on how far a point between its ends may lie off
// it for each unit of offLine (kNearlyOnDiagonal of it for a point nearly on the diagonal): its
// coordinates are within twice a's and c's. Given the diagonal's largest coordinate and its length.
inline double offLineBand(double scale, double length) { return 4.0 * scale * length; }

// A bound, in cross product with the line a-c, on how far a point inside the segment a-c by
// isStrictlyInsideSegment may lie off it: the trim predicates' tolerance, where the segment is
// long enough for a point to lie strictly between its ends by their squared distances, else 0.
inline double insideSegmentBand(const UVPoint& a, const UVPoint& c) {
    return squaredDistance(a, c) > kTrimEpsilon ? kTrimEpsilon : 0.0;
}

// p inside the segment a-c by the trim predicates (isStrictlyInsideSegment), their cross product
// against their tolerance looked at first.
// Given the cross product's size.
inline bool insideByTrimPredicates(const UVPoint& a, const UVPoint& c, const UVPoint& p, double crossSize) {
    return crossSize < kTrimEpsilon && isStrictlyInsideSegment(a, c, p);
}
inline bool insideByTrimPredicates(const UVPoint& a, const UVPoint& c, const UVPoint& p) {
    return insideByTrimPredicates(a, c, p, std::fabs((c.x - a.x) * (p.y - a.y) - (c.y - a.y) * (p.x - a.x)));
}

// The sine of the angle at q of the path a, q, c.
double bend(const UVPoint& a, const UVPoint& q, const UVPoint& c);

// A sliver whose corner bends by this much (about 3.6 degrees) or more has a side hardly longer
// than its height: a corner a float step off a line it ends on, not a point along one edge.
constexpr double kNeedleBend = 1.0 / 16;

// The corner b's triangle's box, between a and c, widened by the margin of points along its
// diagonal: the points that can count for its ear.
inline UVBox earBox(const UVPoint& a, const UVPoint& b, const UVPoint& c, double margin) {
    return {std::min(std::min(a.x, b.x), c.x) - margin, std::max(std::max(a.x, b.x), c.x) + margin,
            std::min(std::min(a.y, b.y), c.y) - margin, std::max(std::max(a.y, b.y), c.y) + margin};
}

// How deep points lie inside the clockwise triangle a, b, c: the least of their heights over its
// three sides, negative outside.
class TriangleDepth {
public:
    TriangleDepth(const UVPoint& a, const UVPoint& b, const UVPoint& c) : corner_{a, b, c} {
        for (int i = 0; i < 3; ++i) sideLength_[i] = std::sqrt(squaredDistance(corner_[i], corner_[(i + 1) % 3]));
    }

    double of(const UVPoint& p) const {
        double depth = HUGE_VAL;
        for (int i = 0; i < 3; ++i) {
            const UVPoint &a = corner_[i], &b = corner_[(i + 1) % 3];
            // Inside a clockwise triangle lies right of each side.
            depth = std::min(depth, ((b.y - a.y) * (p.x - a.x) - (b.x - a.x) * (p.y - a.y)) / sideLength_[i]);
        }
        return depth;
    }

private:
    UVPoint corner_[3];
    double sideLength_[3];
};

// The line p->q, for the least and greatest cross product (q - p) x (corner - p) over a node's
// box or slab, with a bound on their round-off: over a box, each at the corner that gives it.
class DirectedLine {
public:
    DirectedLine(const UVPoint& p, const UVPoint& q)
        : p_(p), dx_(q.x - p.x), dy_(q.y - p.y), adx_(std::fabs(dx_)), ady_(std::fabs(dy_)), leastAtTop_(!(dx_ > 0.0)),
          leastAtRight_(dy_ > 0.0) {}

    // Whether every point of the box lies left of the line by more than `beyond` in cross
    // product, and by more than the round-off of the cross products there.
    bool leftOf(const UVBox& box, double beyond) const {
        const double least = leastOver(box);
        return least > beyond && least > beyond + roundOff(box);
    }

    // The same of the box, or else the slab.
    bool leftOf(const PointBounds& bounds, double beyond) const {
        return leftOf(bounds.box, beyond) || (bounds.slab && leftOf(*bounds.slab, beyond));
    }

    // Whether the bounds may hold a point within `band` of the line, in cross product.
    bool meetsBand(const PointBounds& bounds, double band) const {
        const UVBox& box = bounds.box;
        const double least = leastOver(box), greatest = greatestOver(box);
        if (least > band || greatest < -band) {
            const double reach = band + roundOff(box);
            if (least > reach || greatest < -reach) return false;
        }
        return !bounds.slab || meetsBand(*bounds.slab, band);
    }

private:
    // The cross product at the box's corner farthest right of the line, and at the one farthest
    // left: a corner and a product each, with less round-off than roundOff bounds.
    double leastOver(const UVBox& box) const {
        return dx_ * ((leastAtTop_ ? box.top : box.bottom) - p_.y) - dy_ * ((leastAtRight_ ? box.right : box.left) - p_.x);
    }
    double greatestOver(const UVBox& box) const {
        return dx_ * ((leastAtTop_ ? box.bottom : box.top) - p_.y) - dy_ * ((leastAtRight_ ? box.left : box.right) - p_.x);
    }

    // A bound on the round-off of the cross products over the box, its sides relative to p.
    double roundOff(const UVBox& box) const {
        const double x0 = box.left - p_.x, x1 = box.right - p_.x, y0 = box.bottom - p_.y, y1 = box.top - p_.y;
        return 64.0 * DBL_EPSILON *
               (adx_ * std::max(std::fabs(y0), std::fabs(y1)) + ady_ * std::max(std::fabs(x0), std::fabs(x1)));
    }

    // The same over a slab, out of line: the box tests, far more frequent, stay small.
    bool leftOf(const PointSlab& slab, double beyond) const;
    bool meetsBand(const PointSlab& slab, double band) const;

    UVPoint p_;
    double dx_, dy_, adx_, ady_;
    bool leastAtTop_, leastAtRight_;  // where over a box the cross product is least
};

// The clockwise triangle a, b, c with roundOffSign's band along its sides, and `band` (in cross
// product) outside its diagonal c-a: a node may hold a point of it unless one side has the whole
// node that far on its outer (left) side. Only the diagonal, which may run along many points
// (the chord of a fine arc), is worth a node's slab in every walk; the search of an ear tests the
// other sides against slabs too, by which a long ear passes the slices of a star.
class TriangleRegion {
public:
    TriangleRegion(const UVPoint& a, const UVPoint& b, const UVPoint& c, double band)
        : diagonal_(c, a), first_(a, b), second_(b, c), band_(band) {}
    bool mayMeet(const PointBounds& node) const { return !beyondDiagonal(node, band_) && withinSides(node.box); }
    // The node lies outside the diagonal by more than `band`.
    bool beyondDiagonal(const PointBounds& node, double band) const { return diagonal_.leftOf(node, band); }
    // The box lies on the inner side of both other sides, or across them within round-off.
    bool withinSides(const UVBox& box) const { return !first_.leftOf(box, 0.0) && !second_.leftOf(box, 0.0); }
    // The same of the box, or else the slab.
    bool withinSides(const PointBounds& node) const {
        return !first_.leftOf(node, 0.0) && !second_.leftOf(node, 0.0);
    }

private:
    DirectedLine diagonal_, first_, second_;
    double band_;
};

}  // namespace ear
}  // namespace QUtils
