// Two corners' guesses at once, a lane of SSE2 doubles each: after a clip both neighbours of the
// ear are guessed again. The lanes take guessCorner's own operations on the same operands, so
// their guesses are the same to the bit. Corners with a coordinate past 2^100, or whose
// diagonal's coordinates all lie under 2^-100 (where the squares of the bound on points along it
// could leave the normal doubles), are left to guessCorner.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <emmintrin.h>

#include "geometry/nurbs/trims/EarGeometry.h"
#include "geometry/nurbs/trims/EarKey.h"
#include "geometry/nurbs/trims/LoopGeometry.h"
#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {
namespace ear {

// The corners b, between a and c, of two lanes, with the point before a and the one after c
// (neither of them a, b or c).
struct CornerPair {
    void setLane(int lane, const UVPoint& beforeA, const UVPoint& pointA, const UVPoint& corner, const UVPoint& pointC,
                 const UVPoint& afterC) {
        before[lane] = &beforeA;
        a[lane] = &pointA;
        b[lane] = &corner;
        c[lane] = &pointC;
        after[lane] = &afterC;
    }
    const UVPoint *a[2], *b[2], *c[2], *before[2], *after[2];
};

class CornerPairGuess {
public:
    [[gnu::always_inline]] explicit CornerPairGuess(const CornerPair& corners) {
        const Lanes a(corners.a), b(corners.b), c(corners.c);
        const Sides s(a, b, c);
        convex_ = _mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(s.cross, _mm_setzero_pd()), _mm_cmpgt_pd(s.absCross, s.roundOff)));
        if (convex_) guessConvex(corners, a, b, c, s);
    }

    // Whether the lane's corner is reflex (or within round-off of its diagonal): its standing is
    // Reflex, for sure.
    bool reflex(int lane) const { return !(convex_ >> lane & 1); }
    // Whether the lane's convex corner was guessed here; else guessCorner guesses it.
    bool settled(int lane) const { return settled_ >> lane & 1; }
    // Whether its guess is a clean ear, of no point inside or along its diagonal: the most
    // frequent.
    bool clean(int lane) const { return clean_ >> lane & 1; }
    // The guess of a settled convex corner, as guessCorner gives it.
    Standing standing(int lane) const { return standing_[lane]; }
    double rank(int lane) const { return rank_[lane]; }
    bool pointInside(int lane) const { return pointInside_ >> lane & 1; }
    int along(int lane) const { return along_[lane]; }

private:
    // A coordinate of a point a lane.
    struct Lanes {
        explicit Lanes(const UVPoint* const (&p)[2]) {
            const __m128d first = _mm_loadu_pd(&p[0]->x), second = _mm_loadu_pd(&p[1]->x);
            x = _mm_unpacklo_pd(first, second);
            y = _mm_unpackhi_pd(first, second);
        }
        __m128d x, y;
    };

    static __m128d absolute(__m128d v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
    static __m128d splat(double v) { return _mm_set1_pd(v); }
    static __m128d squaredLength(__m128d x, __m128d y) { return _mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)); }
    static __m128d largest(__m128d x, __m128d y) { return _mm_max_pd(absolute(x), absolute(y)); }

    // The differences and products guessCorner starts from, and roundOffSign's band.
    struct Sides {
        Sides(const Lanes& a, const Lanes& b, const Lanes& c)
            : abx(_mm_sub_pd(b.x, a.x)), aby(_mm_sub_pd(b.y, a.y)), acx(_mm_sub_pd(c.x, a.x)), acy(_mm_sub_pd(c.y, a.y)) {
            const __m128d left = _mm_mul_pd(abx, acy), right = _mm_mul_pd(acx, aby);
            cross = _mm_sub_pd(left, right);
            absCross = absolute(cross);
            roundOff = _mm_mul_pd(splat(8.0 * DBL_EPSILON), _mm_add_pd(absolute(left), absolute(right)));
        }
        __m128d abx, aby, acx, acy, cross, absCross, roundOff;
    };

    // A point p against the diagonal a->c, as guessCorner's tests take it (makesSliver with a
    // and c, projectsBetween, offLine, insideByTrimPredicates): the corner b itself, or a point
    // beyond a neighbour. Its cross product (p - a) x (c - a), and its squared distances to a and
    // c, are the ones those tests compute.
    struct Against {
        Against(const Lanes& p, const Lanes& a, const Lanes& c, __m128d acx, __m128d acy, __m128d diagonal, __m128d ends)
            : pax(_mm_sub_pd(p.x, a.x)), pay(_mm_sub_pd(p.y, a.y)) {
            const __m128d cross = _mm_sub_pd(_mm_mul_pd(pax, acy), _mm_mul_pd(acx, pay));
            absCross = absolute(cross);
            toA = squaredLength(pax, pay);
            toC = squaredLength(_mm_sub_pd(p.x, c.x), _mm_sub_pd(p.y, c.y));
            scale = _mm_max_pd(ends, largest(p.x, p.y));
            sliver = makesSliver(scale, _mm_max_pd(_mm_max_pd(toA, toC), diagonal), cross, absCross);
            inside = _mm_and_pd(_mm_cmplt_pd(absCross, splat(kTrimEpsilon)),
                                _mm_and_pd(_mm_cmpgt_pd(diagonal, _mm_add_pd(toA, splat(kTrimEpsilon))),
                                           _mm_cmpgt_pd(diagonal, _mm_add_pd(toC, splat(kTrimEpsilon)))));
        }
        __m128d between(__m128d acx, __m128d acy, __m128d diagonal) const {
            const __m128d along = _mm_add_pd(_mm_mul_pd(pax, acx), _mm_mul_pd(pay, acy));
            return _mm_and_pd(_mm_cmpgt_pd(along, _mm_setzero_pd()), _mm_cmplt_pd(along, diagonal));
        }
        __m128d offLine(__m128d diagonal) const { return _mm_div_pd(absCross, _mm_mul_pd(_mm_sqrt_pd(diagonal), scale)); }

        __m128d pax, pay, absCross, toA, toC, scale, sliver, inside;
    };

    // Where makesSliver answers from the squares, without the root: the corner is no sliver.
    static __m128d farFromLine(__m128d scale, __m128d longest, __m128d cross) {
        const __m128d bound = _mm_mul_pd(splat(kSliverFloatSteps * FLT_EPSILON), scale);
        return _mm_and_pd(
            _mm_and_pd(_mm_cmpge_pd(scale, splat(0x1p-100)), _mm_cmple_pd(scale, splat(0x1p100))),
            _mm_cmpgt_pd(_mm_mul_pd(cross, cross), _mm_mul_pd(_mm_mul_pd(splat(1.000001), _mm_mul_pd(bound, bound)), longest)));
    }

    static __m128d makesSliver(__m128d scale, __m128d longest, __m128d cross, __m128d absCross) {
        const __m128d bound = _mm_mul_pd(splat(kSliverFloatSteps * FLT_EPSILON), scale);
        return _mm_andnot_pd(farFromLine(scale, longest, cross), _mm_cmple_pd(absCross, _mm_mul_pd(bound, _mm_sqrt_pd(longest))));
    }

    // The corners of both lanes, and what every test below starts from.
    struct Corners {
        explicit Corners(const CornerPair& corners)
            : a(corners.a), b(corners.b), c(corners.c), s(a, b, c), ends(_mm_max_pd(largest(a.x, a.y), largest(c.x, c.y))),
              diagonal(squaredLength(s.acx, s.acy)) {}
        Lanes a, b, c;
        Sides s;
        __m128d ends, diagonal;  // the diagonal's largest coordinate and its squared length
    };

    // Most convex corners are far from a sliver, and have no point beyond a neighbour in their
    // diagonal's box: those are told here, the rest out of line, where the lanes are taken anew
    // from the points.
    [[gnu::always_inline]] void guessConvex(const CornerPair& corners, const Lanes& a, const Lanes& b, const Lanes& c,
                                            const Sides& s) {
        const __m128d ends = _mm_max_pd(largest(a.x, a.y), largest(c.x, c.y));
        const __m128d scale = _mm_max_pd(ends, largest(b.x, b.y));
        settled_ = convex_ & _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(ends, splat(0x1p-100)), _mm_cmple_pd(scale, splat(0x1p100))));
        if (!settled_) return;
        const __m128d diagonal = squaredLength(s.acx, s.acy);
        _mm_storeu_pd(rank_, diagonal);
        // b - c is the negation of c - b: its square is the same.
        const __m128d toC = squaredLength(_mm_sub_pd(c.x, b.x), _mm_sub_pd(c.y, b.y));
        const __m128d longest = _mm_max_pd(_mm_max_pd(squaredLength(s.abx, s.aby), toC), diagonal);
        const int plain = _mm_movemask_pd(_mm_and_pd(farFromLine(scale, longest, s.cross),
                                                     _mm_cmpge_pd(s.absCross, splat(kTrimEpsilon))));
        int seekAlong = settled_;
        if (settled_ & ~plain) seekAlong &= ~guessNearLine(corners, settled_ & ~plain);
        if (!seekAlong) return;
        // Past the neighbours, only points in the diagonal's box widened by alongMargin count.
        const Box box(a, c, ends);
        const Lanes before(corners.before), after(corners.after);
        const __m128d beforeInBox = box.holds(before), afterInBox = box.holds(after);
        int near = seekAlong & _mm_movemask_pd(_mm_or_pd(beforeInBox, afterInBox));
        if (near) {
            const NearDiagonal nearDiagonal(a, s, diagonal, ends);
            near &= _mm_movemask_pd(_mm_or_pd(_mm_and_pd(beforeInBox, nearDiagonal.holds(before)),
                                              _mm_and_pd(afterInBox, nearDiagonal.holds(after))));
        }
        clean_ = seekAlong & plain & ~near;
        if (near) lookAlong(corners, seekAlong);
    }

    // A point in the box makes a sliver with a and c only within the reach of the diagonal, in
    // squared cross product: makesSliver's bound, the point's coordinates and its sides to a and c
    // grown by the margin, doubled. Most points in the box (at a right corner) lie far off it.
    struct NearDiagonal {
        NearDiagonal(const Lanes& a, const Sides& s, __m128d diagonal, __m128d ends) : a(a), s(s) {
            const __m128d margin = _mm_mul_pd(splat(32.0 * FLT_EPSILON), ends);
            reach = _mm_mul_pd(_mm_mul_pd(splat(64.0 * FLT_EPSILON * FLT_EPSILON), _mm_mul_pd(ends, ends)),
                               _mm_add_pd(diagonal, _mm_mul_pd(splat(4.0), _mm_mul_pd(margin, margin))));
        }
        __m128d holds(const Lanes& p) const {
            const __m128d cross = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(p.x, a.x), s.acy), _mm_mul_pd(s.acx, _mm_sub_pd(p.y, a.y)));
            return _mm_cmple_pd(_mm_mul_pd(cross, cross), reach);
        }
        const Lanes& a;
        const Sides& s;
        __m128d reach;
    };

    // The diagonal's box, widened by alongMargin: where the points along it lie.
    struct Box {
        Box(const Lanes& a, const Lanes& c, __m128d ends) {
            const __m128d margin = _mm_mul_pd(splat(32.0 * FLT_EPSILON), ends);
            left = _mm_sub_pd(_mm_min_pd(c.x, a.x), margin);
            right = _mm_add_pd(_mm_max_pd(c.x, a.x), margin);
            bottom = _mm_sub_pd(_mm_min_pd(c.y, a.y), margin);
            top = _mm_add_pd(_mm_max_pd(c.y, a.y), margin);
        }
        __m128d holds(const Lanes& p) const {
            return _mm_and_pd(_mm_and_pd(_mm_cmple_pd(left, p.x), _mm_cmple_pd(p.x, right)),
                              _mm_and_pd(_mm_cmple_pd(bottom, p.y), _mm_cmple_pd(p.y, top)));
        }
        __m128d left, right, bottom, top;
    };

    // The lanes' corners that lie within the trim predicates' tolerance of their diagonal, or may
    // make a sliver: whether a point lies inside the diagonal, and which are nearly on it, needles
    // or slivers. The lanes of those that look no further along their diagonal.
    [[gnu::noinline]] int guessNearLine(const CornerPair& corners, int lanes) {
        const Corners k(corners);
        const Against own(k.b, k.a, k.c, k.s.acx, k.s.acy, k.diagonal, k.ends);
        pointInside_ |= lanes & _mm_movemask_pd(own.inside);
        const int sliver = lanes & _mm_movemask_pd(own.sliver);
        if (!sliver) return 0;
        const __m128d offLine = own.offLine(k.diagonal);
        const int nearlyOn = _mm_movemask_pd(_mm_and_pd(own.between(k.s.acx, k.s.acy, k.diagonal),
                                                        _mm_cmplt_pd(offLine, splat(kNearlyOnDiagonal))));
        const __m128d bend = _mm_div_pd(own.absCross, _mm_sqrt_pd(_mm_mul_pd(own.toA, own.toC)));
        const int needle = _mm_movemask_pd(_mm_cmpge_pd(bend, splat(kNeedleBend)));
        alignas(16) double off[2];
        _mm_store_pd(off, offLine);
        int done = 0;
        for (int lane = 0; lane < 2; ++lane) {
            if (!(sliver >> lane & 1)) continue;
            if (nearlyOn >> lane & 1) {
                standing_[lane] = Standing::NearlyOnDiagonal;
                rank_[lane] = -off[lane];
            } else {
                standing_[lane] = needle >> lane & 1 ? Standing::Needle : Standing::Sliver;
            }
            if (standing_[lane] != Standing::Needle) done |= 1 << lane;
        }
        return done;
    }

    // A clean ear or a needle becomes a sliver where a point beyond a neighbour lies along its
    // diagonal (liesAlong), or nearly on the diagonal where one lies that near.
    [[gnu::noinline]] void lookAlong(const CornerPair& corners, int seekAlong) {
        const Corners k(corners);
        const Box box(k.a, k.c, k.ends);
        const Lanes beyond[2] = {Lanes(corners.before), Lanes(corners.after)};
        const NearDiagonal nearDiagonal(k.a, k.s, k.diagonal, k.ends);
        __m128d near[2];
        for (int i = 0; i < 2; ++i) near[i] = _mm_and_pd(box.holds(beyond[i]), nearDiagonal.holds(beyond[i]));
        if (!(seekAlong & _mm_movemask_pd(_mm_or_pd(near[0], near[1])))) return;
        int lies[2], inside[2];
        alignas(16) double off[2][2];
        for (int i = 0; i < 2; ++i) {
            const Against point(beyond[i], k.a, k.c, k.s.acx, k.s.acy, k.diagonal, k.ends);
            lies[i] = _mm_movemask_pd(_mm_and_pd(_mm_and_pd(near[i], point.between(k.s.acx, k.s.acy, k.diagonal)), point.sliver));
            inside[i] = _mm_movemask_pd(point.inside);
            _mm_store_pd(off[i], point.offLine(k.diagonal));
        }
        for (int lane = 0; lane < 2; ++lane) {
            if (!(seekAlong >> lane & 1)) continue;
            double nearest = HUGE_VAL;
            for (int i = 0; i < 2; ++i) {
                if (!(lies[i] >> lane & 1)) continue;
                along_[lane] = i;
                nearest = std::min(nearest, off[i][lane]);
                pointInside_ |= inside[i] & (1 << lane);
            }
            if (nearest < kNearlyOnDiagonal) {
                standing_[lane] = Standing::NearlyOnDiagonal;
                rank_[lane] = -nearest;
                along_[lane] = -1;
            } else if (along_[lane] >= 0) {
                standing_[lane] = Standing::Sliver;
            }
        }
    }

    int convex_ = 0, settled_ = 0, clean_ = 0, pointInside_ = 0;
    Standing standing_[2] = {Standing::Clean, Standing::Clean};
    double rank_[2];
    int along_[2] = {-1, -1};
};

}  // namespace ear
}  // namespace QUtils
