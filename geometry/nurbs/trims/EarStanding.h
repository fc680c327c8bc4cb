// How the ear clipper tells a corner's standing: a guess from the corner's own triangle and the
// points beyond its neighbours, and the look at the points near its ear that decides it. Shared
// by the clipper's paths for small and large loops.
#pragma once

#include <algorithm>
#include <cmath>

#include "geometry/nurbs/trims/EarGeometry.h"
#include "geometry/nurbs/trims/EarKey.h"
#include "geometry/nurbs/trims/LoopGeometry.h"
#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {
namespace ear {

// The best standing the corner b, between a and c, can have, as far as its own triangle and the
// points beyond its neighbours tell: other points can only block it, put points along its
// diagonal, or one nearly on or inside it.
struct CornerGuess {
    Standing standing = Standing::Reflex;  // Reflex for sure where the corner is not convex
    double rank = 0.0;
    bool pointInside = false;
    int along = -1;  // which of the points beyond the neighbours lies along the diagonal: 0, 1 or -1
};

// The points beyond a neighbour count for a clean ear or a needle only: a corner whose diagonal
// runs along many points (the centre of a fine arc) is not looked at in full while better ears are
// left. `beyond` holds the point before a and the one after c, each null where it is a, b or c.
// Inlined into the clippers' guesses, which a step asks of every corner whose triangle changed.
[[gnu::always_inline]] inline CornerGuess guessCorner(const UVPoint& a, const UVPoint& b, const UVPoint& c,
                                                      const UVPoint* const beyond[2]) {
    CornerGuess guess;
    // The products, squares and largest coordinates that the tests below share, each once.
    const double left = (b.x - a.x) * (c.y - a.y), right = (c.x - a.x) * (b.y - a.y);
    if (roundOffSign(left, right) != -1) return guess;
    const double diagonal = squaredDistance(a, c), ends = largestCoordinate(a, c);
    const double doubledArea = left - right;  // (c - a) x (b - a) is its negation, exactly
    const bool sliver = makesSliver(std::max({ends, std::fabs(b.x), std::fabs(b.y)}),
                                    std::max({squaredDistance(a, b), squaredDistance(b, c), diagonal}), doubledArea);
    guess.pointInside = insideByTrimPredicates(a, c, b, std::fabs(doubledArea));
    const double own = sliver && projectsBetween(a, c, b) ? offLine(a, b, c) : HUGE_VAL;
    if (own < kNearlyOnDiagonal) {
        guess.standing = Standing::NearlyOnDiagonal;
        guess.rank = -own;
        return guess;
    }
    guess.standing = !sliver ? Standing::Clean : bend(a, b, c) >= kNeedleBend ? Standing::Needle : Standing::Sliver;
    guess.rank = diagonal;
    if (guess.standing == Standing::Sliver || (!beyond[0] && !beyond[1])) return guess;
    const UVBox near = alongBox(a, c, alongMargin(ends));
    double nearest = HUGE_VAL;
    for (int i = 0; i < 2; ++i) {
        if (!beyond[i] || !liesAlong(a, c, *beyond[i], near)) continue;
        guess.along = i;
        nearest = std::min(nearest, offLine(a, *beyond[i], c));
        guess.pointInside = guess.pointInside || insideByTrimPredicates(a, c, *beyond[i]);
    }
    if (nearest < kNearlyOnDiagonal) {
        guess.standing = Standing::NearlyOnDiagonal;
        guess.rank = -nearest;
        guess.along = -1;
    } else if (guess.along >= 0) {
        guess.standing = Standing::Sliver;
    }
    return guess;
}

// Where no ear is left: the first of the corners offered in turn whose triangle other points
// reach least into.
struct LeastCoveringCorner {
    int corner = -1;
    double depth = HUGE_VAL;
    void offer(int k, double kDepth) {
        if (kDepth < depth) {
            depth = kDepth;
            corner = k;
        }
    }
};

// How deep other points reach into a blocked corner's triangle (TriangleDepth's least height),
// for the triangle between the neighbours prev and next, and the deepest of them. Taking points
// away only makes a triangle shallower, so the depth holds while the corner keeps its neighbours
// and that point is left: each step that finds no ear (most steps, in a loop crossing itself
// throughout) need not look into every blocked corner's triangle again.
struct CoveringDepth {
    int prev = -1, next = -1, deepest = -1;  // the deepest point, or -1 where none lies inside
    double depth = 0.0;

    CoveringDepth() = default;
    CoveringDepth(int cornerPrev, int cornerNext) : prev(cornerPrev), next(cornerNext) {}
    // The first point of the greatest depth counts, as std::max keeps the first of equals.
    void offer(int w, double wDepth) {
        if (depth < wDepth) {
            depth = wDepth;
            deepest = w;
        }
    }
    // Whether it holds for the corner between cornerPrev and cornerNext, isLeft(point) telling
    // whether a point is left.
    template <class IsLeft>
    bool holdsFor(int cornerPrev, int cornerNext, IsLeft&& isLeft) const {
        return prev == cornerPrev && next == cornerNext && (deepest < 0 || isLeft(deepest));
    }
};

// One look at the points near the convex corner b's ear, between a and c, for what decides its
// standing, each point left or clipped handed to take(): whether one left blocks the ear (inside
// its triangle or on its diagonal), else the nearest point nearly on the diagonal, whether one
// lies inside it, and one left along it where that is sought. The band about the diagonal that
// counts narrows as these are found: to the points along it until one is, to those inside it
// until one is, and to those nearer than the nearest so far. Many points may lie along or inside
// a long diagonal, and one is enough.
class EarLook {
public:
    EarLook(const UVPoint& a, const UVPoint& b, const UVPoint& c, bool seekAlong);

    // The corner's triangle's box, wide enough for the points along its diagonal: no point
    // outside it counts.
    const UVBox& box() const { return box_; }
    // The band about the diagonal, in cross product, within which a point clipped (or, with
    // anyLeft, one left) may still count.
    double band(bool anyLeft) const { return band_[anyLeft]; }
    // Whether the point, in the box and not a, b or c, blocks the ear; else what it tells is
    // taken in. Inlined into the walks, which call it for every point they pass.
    [[gnu::always_inline]] bool take(int index, const UVPoint& p, bool removed);

    // What was found: the least offLine of a point between the diagonal's ends, where under
    // kNearlyOnDiagonal (a clipped point is a corner of triangles handed out, so it stays as long
    // as the diagonal does); whether one lies inside the diagonal by the trim predicates (that too
    // stays); one left along it, or -1.
    double nearestOnDiagonal() const { return nearest_; }
    bool pointInside() const { return pointInside_; }
    int along() const { return along_; }

private:
    void narrow();

    const UVPoint &a_, &b_, &c_;
    const bool seekAlong_;
    const double scale_;  // the diagonal's largest coordinate, which the bands below scale by
    const double margin_, length_, alongBand_, inSegment_, perOff_;
    const UVBox box_;
    double band_[2];  // for points clipped, and for points left (which alone count as along)
    double nearest_ = HUGE_VAL;
    bool pointInside_ = false;
    int along_ = -1;
};

// A convex corner's standing in full, where a look at its ear met no blocker, and the point
// along its diagonal that decides it, or -1: its guess left in its key how near the corner itself
// lies to the diagonal, where that counts, and whether it lies inside it; knownAlong is a point
// beyond a neighbour that the guess found along the diagonal, or -1.
struct CornerStanding {
    Standing standing;
    double rank;
    bool pointInside;
    int along;
};

// Given what the look found: its nearestOnDiagonal, pointInside and along.
inline CornerStanding standingInFull(const EarKey& guessed, int knownAlong, double lookNearest, bool lookInside,
                                     int lookAlong) {
    const bool inside = guessed.pointInside() || lookInside;
    const double own = guessed.standing() == Standing::NearlyOnDiagonal ? -guessed.rank() : HUGE_VAL;
    const double nearest = std::min(own, lookNearest);
    if (nearest < kNearlyOnDiagonal) return {Standing::NearlyOnDiagonal, -nearest, inside, -1};
    const int along = knownAlong >= 0 ? knownAlong : lookAlong;
    if (along >= 0) return {Standing::Sliver, guessed.rank(), inside, along};
    return {guessed.standing(), guessed.rank(), inside, -1};
}
inline CornerStanding standingInFull(const EarKey& guessed, int knownAlong, const EarLook& look) {
    return standingInFull(guessed, knownAlong, look.nearestOnDiagonal(), look.pointInside(), look.along());
}

inline EarLook::EarLook(const UVPoint& a, const UVPoint& b, const UVPoint& c, bool seekAlong)
    : a_(a),
      b_(b),
      c_(c),
      seekAlong_(seekAlong),
      scale_(largestCoordinate(a, c)),
      margin_(alongMargin(scale_)),
      length_(std::sqrt(squaredDistance(a, c))),
      alongBand_(alongBand(scale_, length_, margin_)),
      inSegment_(insideSegmentBand(a, c)),
      perOff_(offLineBand(scale_, length_)),
      box_(earBox(a, b, c, margin_)) {
    narrow();
}

inline void EarLook::narrow() {
    const double nearer = perOff_ * std::min(nearest_, kNearlyOnDiagonal);
    band_[0] = std::max(nearer, pointInside_ ? 0.0 : inSegment_);
    band_[1] = std::max(band_[0], seekAlong_ && along_ < 0 ? alongBand_ : 0.0);
}

[[gnu::always_inline]] inline bool EarLook::take(int index, const UVPoint& p, bool removed) {
    const UVPoint &a = a_, &c = c_;
    // Points inside the triangle lie on the diagonal's inner (left) side, those on, nearly on,
    // inside or along it within the band of it.
    const double cross = (c.x - a.x) * (p.y - a.y) - (c.y - a.y) * (p.x - a.x);
    const double near = band_[!removed];
    if (cross < -2.0 * near) return false;
    // A point inside the triangle, or on the diagonal (where the triangle would reach past the
    // loop's edge at a reflex point), blocks the ear.
    if (!removed && isInsideByRoundOff(a, b_, c, p)) return true;
    if (!(cross <= 2.0 * near)) return false;
    if (!removed && liesOnDiagonal(a, c, p)) return true;
    const double off = projectsBetween(a, c, p) ? offLine(a, p, c) : HUGE_VAL;
    const bool inside = !pointInside_ && std::fabs(cross) < inSegment_ && isStrictlyInsideSegment(a, c, p);
    const bool isAlong = !removed && seekAlong_ && along_ < 0 && liesAlong(a, c, p, margin_);
    if (off < nearest_ || inside || isAlong) {
        nearest_ = std::min(nearest_, off);
        pointInside_ = pointInside_ || inside;
        if (isAlong) along_ = index;
        narrow();
    }
    return false;
}

}  // namespace ear
}  // namespace QUtils
