#include "geometry/nurbs/trims/SmallLoopClipper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "geometry/nurbs/trims/CornerPairGuess.h"
#include "geometry/nurbs/trims/EarGeometry.h"
#include "geometry/nurbs/trims/EarKey.h"
#include "geometry/nurbs/trims/EarStanding.h"
#include "geometry/nurbs/trims/LoopGeometry.h"
#include "geometry/nurbs/trims/PointMask.h"

namespace QUtils {

namespace {

using namespace ear;

// The ear clipper's rules over a few points: every corner's standing is first guessed from its
// own triangle, the best that the other points leave possible, and the best corner by such
// guesses is looked at in full by a scan of the points, until the best is one looked at. A
// standing looked at in full changes only when a neighbour goes, or the point that decided it (one
// blocking the ear, or one along its diagonal) does; points clipped count too for what lies
// nearly on or inside a diagonal, so their going changes nothing else.
template <int Words>
class SmallLoopClipper {
public:
    // A bit a point, in as many words as the loop's points take.
    using Mask = PointMask<Words>;
    static constexpr int kCapacity = Mask::kBits;
    // A loop of more than kUngroupedPoints points keeps the boxes of groups of points in loop
    // order: a scan of up to 48 points whole costs less than the groups'. Groups of eight, past
    // 512 points of sixteen and past 1,024 of thirty-two, whose boxes take fewer tests than twice
    // as many groups' save.
    static constexpr int kUngroupedPoints = 48, kGroupPoints = Words > 16 ? 32 : Words > 8 ? 16 : 8,
                         kGroups = kCapacity / kGroupPoints;
    static_assert(kGroups <= 64, "the groups fit a word's bits");

    SmallLoopClipper(const UVLoop& loop, TriCallback& callback) : loop_(loop), callback_(callback) { keepPoints(); }

    void run() {
        if (count_ < 3) return;
        left_ = all_;
        leftCount_ = count_;
        for (int k = 0; k < blocks_ * kBlockCorners; ++k) new (key_ + k) EarKey();
        for (int block = 0; block < blocks_; ++block) new (blockLeast_ + block) EarKey();
        for (int k = 0; k < count_; ++k) {
            prev_[k] = static_cast<Index>(k == 0 ? count_ - 1 : k - 1);
            next_[k] = static_cast<Index>(k + 1 == count_ ? 0 : k + 1);
        }
        for (int k = 0; k + 1 < count_; k += 2) guessPair(k, k + 1);
        if (count_ % 2) guess(count_ - 1);
        for (int remaining = count_ - 2; remaining > 0; --remaining) {
            const int k = nextCorner();
            if (k < 0) return;
            // The loop's last triangle leaves no corner to stand.
            if (remaining == 1) return emit(k);
            clip(k);
        }
    }

private:
    // The loop's points less each equal to the one kept before it (and the last ones equal to the
    // first): a repeated point makes no corner, and would stay unclipped.
    void keepPoints() {
        auto same = [](const UVPoint& p, const UVPoint& q) { return p.x == q.x && p.y == q.y; };
        for (size_t i = 0; i < loop_.size(); ++i)
            if (count_ == 0 || !same(loop_[i], points_[count_ - 1])) {
                points_[count_] = loop_[i];
                index_[count_++] = static_cast<int>(i);
            }
        while (count_ > 1 && same(points_[count_ - 1], points_[0])) --count_;
        // Scans take four points a step, or a group at a time in a longer loop: the points
        // past the last repeat it, outside all_, so that the last group's box is its points'. The
        // hardware's conversion makes a coordinate past the floats' range an infinity.
        const int step = count_ > kUngroupedPoints ? kGroupPoints : 4, padded = (count_ + step - 1) / step * step;
        for (int k = count_; k < padded; ++k) points_[k] = points_[count_ - 1];
        for (int k = 0; k < padded; k += 4) {
            const UVPoint* p = points_ + k;
            _mm_store_ps(xs_ + k, _mm_movelh_ps(_mm_cvtpd_ps(_mm_set_pd(p[1].x, p[0].x)),
                                                _mm_cvtpd_ps(_mm_set_pd(p[3].x, p[2].x))));
            for (int i = 0; i < 4; ++i) {
                xd_[k + i] = p[i].x;
                yd_[k + i] = p[i].y;
            }
            _mm_store_ps(ys_ + k, _mm_movelh_ps(_mm_cvtpd_ps(_mm_set_pd(p[1].y, p[0].y)),
                                                _mm_cvtpd_ps(_mm_set_pd(p[3].y, p[2].y))));
        }
        all_ = Mask::first(count_);
        blocks_ = (count_ + kBlockCorners - 1) / kBlockCorners;
        if (count_ > kUngroupedPoints) keepGroupBoxes();
    }

    // The floats' box of each group of points in loop order: on a curve or along an edge
    // the points of a group lie together, and an ear's box meets the boxes of few groups.
    void keepGroupBoxes() {
        groups_ = (count_ + kGroupPoints - 1) / kGroupPoints;
        // Groups past the last, tested four at a time, meet no box.
        for (int group = groups_; group % 4 != 0; ++group)
            groupLeft_[group] = groupRight_[group] = groupBottom_[group] = groupTop_[group] = NAN;
        for (int group = 0; group < groups_; ++group) {
            const int w = group * kGroupPoints;
            __m128 left = _mm_load_ps(xs_ + w), right = left, bottom = _mm_load_ps(ys_ + w), top = bottom;
            for (int four = w + 4; four < w + kGroupPoints; four += 4) {
                const __m128 x = _mm_load_ps(xs_ + four), y = _mm_load_ps(ys_ + four);
                left = _mm_min_ps(left, x);
                right = _mm_max_ps(right, x);
                bottom = _mm_min_ps(bottom, y);
                top = _mm_max_ps(top, y);
            }
            groupLeft_[group] = leastOf(left);
            groupRight_[group] = greatestOf(right);
            groupBottom_[group] = leastOf(bottom);
            groupTop_[group] = greatestOf(top);
        }
    }
    static float leastOf(__m128 v) {
        v = _mm_min_ps(v, _mm_movehl_ps(v, v));
        return _mm_cvtss_f32(_mm_min_ss(v, _mm_shuffle_ps(v, v, 1)));
    }
    static float greatestOf(__m128 v) {
        v = _mm_max_ps(v, _mm_movehl_ps(v, v));
        return _mm_cvtss_f32(_mm_max_ss(v, _mm_shuffle_ps(v, v, 1)));
    }

    // The corner of the least key, of those that take part; -1 if none. A step changes the keys
    // of a few neighbours only: the least of each block of corners is kept, and found again only
    // in the blocks where a key changed. A loop of few corners is scanned whole.
    int best() {
        if (count_ <= kScannedCorners) {
            EarKey least = key_[0];
            for (int k = 1; k < count_; ++k) least = lesser(key_[k], least);
            return least.index();
        }
        for (uint64_t stale = staleBlocks_; stale; stale &= stale - 1) {
            const int block = __builtin_ctzll(stale);
            const EarKey* keys = key_ + block * kBlockCorners;
            EarKey least = keys[0];
            for (int k = 1; k < kBlockCorners; ++k) least = lesser(keys[k], least);
            blockLeast_[block] = least;
        }
        staleBlocks_ = 0;
        EarKey least = blockLeast_[0];
        for (int block = 1; block < blocks_; ++block) least = lesser(blockLeast_[block], least);
        return least.index();
    }

    // A guess is the best the corner can be, so a corner whose guess is the best of all and holds
    // when looked at in full is the ear.
    int nextCorner() {
        for (int k = best(); k >= 0; k = best()) {
            if (verified_.has(k)) return k;
            const EarKey guessed = key_[k];
            verify(k);
            if (key_[k] == guessed) return k;
        }
        return leastCoveringCorner();
    }

    void emit(int k) {
        callback_.addTriangle(&loop_[index_[k]].x, &loop_[index_[prev_[k]]].x, &loop_[index_[next_[k]]].x);
    }

    void clip(int k) {
        const int before = prev_[k], after = next_[k];
        emit(k);
        next_[before] = static_cast<Index>(after);
        prev_[after] = static_cast<Index>(before);
        left_.reset(k);
        --leftCount_;
        set(k, Standing::Gone, 0.0, false, true);
        guessPair(before, after);
        // Over a copy: each guess sets its own corner's bit anew.
        const Mask watching = watching_;
        watching.forEach([&](int w) {
            if (decidedBy_[w] == k) guess(w);
        });
    }

    static EarKey lesser(const EarKey& p, const EarKey& q) { return p < q ? p : q; }

    void set(int k, Standing standing, double rank, bool pointInside, bool verified, int decidedBy = -1) {
        // Only corners that take part are ranked: the others are kept as gone.
        key_[k] = standing < Standing::Blocked ? EarKey(rank, k, standing, pointInside) : EarKey{};
        staleBlocks_ |= uint64_t(1) << (k / kBlockCorners);
        verified_.assign(k, verified);
        blocked_.assign(k, standing == Standing::Blocked);
        watching_.assign(k, decidedBy >= 0);
        decidedBy_[k] = static_cast<Index>(decidedBy);
    }

    // The same for a convex corner's guess that no point decided: it takes part, not yet looked
    // at in full.
    void setGuessed(int k, Standing standing, double rank, bool pointInside) {
        key_[k] = EarKey(rank, k, standing, pointInside);
        staleBlocks_ |= uint64_t(1) << (k / kBlockCorners);
        verified_.reset(k);
        blocked_.reset(k);
        watching_.reset(k);
        decidedBy_[k] = -1;
    }

    // The best standing the corner can have, as far as its own triangle and the points beyond its
    // neighbours tell; a reflex corner's for sure. The guess holds while a point it finds along
    // the diagonal does.
    void guess(int k) {
        const int before = prev_[k], after = next_[k], outer[2] = {prev_[before], next_[after]};
        // Of fewer than four corners left, those beyond the neighbours are the corner's own.
        const bool beyondOwn = leftCount_ < 4;
        const UVPoint* const beyond[2] = {beyondOwn ? nullptr : &points_[outer[0]],
                                          beyondOwn ? nullptr : &points_[outer[1]]};
        const CornerGuess guess = guessCorner(points_[before], points_[k], points_[after], beyond);
        const bool reflex = guess.standing == Standing::Reflex;
        set(k, guess.standing, guess.rank, guess.pointInside, reflex, guess.along >= 0 ? outer[guess.along] : -1);
    }

    // Two corners' guesses at once: most settle in a lane each; of fewer than four corners left,
    // those beyond the neighbours are the corners' own, which guess() takes.
    void guessPair(int k0, int k1) {
        if (leftCount_ < 4) {
            guess(k0);
            return guess(k1);
        }
        const int corner[2] = {k0, k1};
        CornerPair pair;
        int outer[2][2];
        for (int lane = 0; lane < 2; ++lane) {
            const int k = corner[lane], before = prev_[k], after = next_[k];
            outer[lane][0] = prev_[before];
            outer[lane][1] = next_[after];
            pair.setLane(lane, points_[outer[lane][0]], points_[before], points_[k], points_[after], points_[outer[lane][1]]);
        }
        const CornerPairGuess guessed(pair);
        for (int lane = 0; lane < 2; ++lane) {
            const int k = corner[lane], along = guessed.along(lane);
            if (guessed.reflex(lane)) set(k, Standing::Reflex, 0.0, false, true);
            else if (guessed.clean(lane)) setGuessed(k, Standing::Clean, guessed.rank(lane), false);
            else if (!guessed.settled(lane)) guess(k);
            else if (along < 0) setGuessed(k, guessed.standing(lane), guessed.rank(lane), guessed.pointInside(lane));
            else set(k, guessed.standing(lane), guessed.rank(lane), guessed.pointInside(lane), false, outer[lane][along]);
        }
    }

    // The floats' boxes of four groups, by side, and the least and greatest over each of a cross
    // product d x (corner - p), d and p given by coordinate.
    struct FourBoxes {
        __m128 left, right, bottom, top;
        __m128 least(__m128 dx, __m128 dy, __m128 px, __m128 py) const {
            return _mm_sub_ps(_mm_min_ps(_mm_mul_ps(dx, _mm_sub_ps(bottom, py)), _mm_mul_ps(dx, _mm_sub_ps(top, py))),
                              _mm_max_ps(_mm_mul_ps(dy, _mm_sub_ps(left, px)), _mm_mul_ps(dy, _mm_sub_ps(right, px))));
        }
        __m128 greatest(__m128 dx, __m128 dy, __m128 px, __m128 py) const {
            return _mm_sub_ps(_mm_max_ps(_mm_mul_ps(dx, _mm_sub_ps(bottom, py)), _mm_mul_ps(dx, _mm_sub_ps(top, py))),
                              _mm_min_ps(_mm_mul_ps(dy, _mm_sub_ps(left, px)), _mm_mul_ps(dy, _mm_sub_ps(right, px))));
        }
    };

    // A box's floats, for four points or four groups at a time.
    struct FloatBox {
        explicit FloatBox(const UVBox& box)
            : left(_mm_set1_ps(floatOf(box.left))), right(_mm_set1_ps(floatOf(box.right))),
              bottom(_mm_set1_ps(floatOf(box.bottom))), top(_mm_set1_ps(floatOf(box.top))) {}
        // A bit each of the four points that the box holds.
        unsigned holds(const float* xs, const float* ys) const {
            const __m128 x = _mm_load_ps(xs), y = _mm_load_ps(ys);
            return unsigned(_mm_movemask_ps(_mm_and_ps(_mm_and_ps(_mm_cmple_ps(left, x), _mm_cmple_ps(x, right)),
                                                       _mm_and_ps(_mm_cmple_ps(bottom, y), _mm_cmple_ps(y, top)))));
        }
        __m128 left, right, bottom, top;
    };

    // A bit each of the points of the group from w on whose floats the box holds.
    uint64_t heldInGroup(const FloatBox& box, int w) const {
        uint64_t held = 0;
        for (int four = 0; four < kGroupPoints; four += 4) held |= uint64_t(box.holds(xs_ + w + four, ys_ + w + four)) << four;
        return held;
    }

    // A bit each of the groups whose boxes meet the box.
    uint64_t groupsMeeting(const FloatBox& box) const {
        uint64_t meeting = 0;
        for (int g = 0; g < groups_; g += 4) {
            const __m128 meets = _mm_and_ps(
                _mm_and_ps(_mm_cmple_ps(_mm_load_ps(groupLeft_ + g), box.right), _mm_cmple_ps(box.left, _mm_load_ps(groupRight_ + g))),
                _mm_and_ps(_mm_cmple_ps(_mm_load_ps(groupBottom_ + g), box.top), _mm_cmple_ps(box.bottom, _mm_load_ps(groupTop_ + g))));
            meeting |= uint64_t(_mm_movemask_ps(meets)) << g;
        }
        return meeting;
    }

    // The cross products, in floats, of points with the triangle's sides a->b and b->c and its
    // diagonal a->c, and the margins past which their signs are those the doubles give: for a point
    // in the box, a product of floats lies within 49 float round-offs (FLT_EPSILON / 2) of the box's
    // largest coordinate squared of the doubles' exact one, the coordinates' rounding to floats
    // counted; 64 cover that, the doubles' round-off and roundOffSign's band. Past 1e15 the floats'
    // products could overflow, under 1e-15 lose their precision: there no point is shown outside.
    struct FloatSides {
        FloatSides(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVBox& box, double band) {
            const double largest =
                std::max(std::max(std::fabs(box.left), std::fabs(box.right)), std::max(std::fabs(box.bottom), std::fabs(box.top)));
            const bool inRange = largest >= 1e-15 && largest <= 1e15;
            const double roundOff = inRange ? 32.0 * FLT_EPSILON * largest * largest : HUGE_VAL;
            ax = _mm_set1_ps(floatOf(a.x));
            ay = _mm_set1_ps(floatOf(a.y));
            bx = _mm_set1_ps(floatOf(b.x));
            by = _mm_set1_ps(floatOf(b.y));
            abx = _mm_sub_ps(bx, ax);
            aby = _mm_sub_ps(by, ay);
            bcx = _mm_sub_ps(_mm_set1_ps(floatOf(c.x)), bx);
            bcy = _mm_sub_ps(_mm_set1_ps(floatOf(c.y)), by);
            acx = _mm_sub_ps(_mm_set1_ps(floatOf(c.x)), ax);
            acy = _mm_sub_ps(_mm_set1_ps(floatOf(c.y)), ay);
            sideRoundOff = _mm_set1_ps(float(roundOff));
            beyondBand = _mm_set1_ps(float(2.0 * band + 2.0 * roundOff));
        }

        // Where the doubles' cross products show the point more than twice the band outside the
        // diagonal, or as far inside it with roundOffSign of c, a and it the opposite of that of
        // a, b and it or of b, c and it (so not inside by isInsideByRoundOff).
        __m128 outside(__m128 x, __m128 y) const {
            const __m128 fromAx = _mm_sub_ps(x, ax), fromAy = _mm_sub_ps(y, ay);
            const __m128 inner = _mm_sub_ps(_mm_mul_ps(acx, fromAy), _mm_mul_ps(acy, fromAx));
            const __m128 first = _mm_sub_ps(_mm_mul_ps(abx, fromAy), _mm_mul_ps(aby, fromAx));
            const __m128 second =
                _mm_sub_ps(_mm_mul_ps(bcx, _mm_sub_ps(y, by)), _mm_mul_ps(bcy, _mm_sub_ps(x, bx)));
            const __m128 outsideSides = _mm_or_ps(_mm_cmpgt_ps(first, sideRoundOff), _mm_cmpgt_ps(second, sideRoundOff));
            return _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(inner, beyondBand), outsideSides),
                             _mm_cmplt_ps(inner, _mm_sub_ps(_mm_setzero_ps(), beyondBand)));
        }

        // Where every point of the boxes lies as outside() tells: each product is least and
        // greatest at corners of a box, where the floats' products, which keep their order, give
        // bounds on those of its points.
        __m128 boxesOutside(const FourBoxes& box) const {
            const __m128 outsideSides = _mm_or_ps(_mm_cmpgt_ps(box.least(abx, aby, ax, ay), sideRoundOff),
                                                  _mm_cmpgt_ps(box.least(bcx, bcy, bx, by), sideRoundOff));
            return _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(box.least(acx, acy, ax, ay), beyondBand), outsideSides),
                             _mm_cmplt_ps(box.greatest(acx, acy, ax, ay), _mm_sub_ps(_mm_setzero_ps(), beyondBand)));
        }

        __m128 ax, ay, bx, by, abx, aby, bcx, bcy, acx, acy, sideRoundOff, beyondBand;
    };

    // Of the groups given by bits, those whose points in the box all lie as outsideByFloats tells:
    // a long diagonal runs past many groups of points clipped before it, and a fan's thin ears past
    // the groups of its arc. Each group's box is cut to the ear's first, within which the floats'
    // round-off is bounded.
    uint64_t groupsOutside(const FloatSides& sides, const FloatBox& box, uint64_t bits) const {
        uint64_t outside = 0;
        for (uint64_t fours = bits; fours; fours &= ~(uint64_t(15) << (__builtin_ctzll(fours) & ~3))) {
            const int g = __builtin_ctzll(fours) & ~3;
            const FourBoxes cut = {_mm_max_ps(_mm_load_ps(groupLeft_ + g), box.left),
                                 _mm_min_ps(_mm_load_ps(groupRight_ + g), box.right),
                                 _mm_max_ps(_mm_load_ps(groupBottom_ + g), box.bottom),
                                 _mm_min_ps(_mm_load_ps(groupTop_ + g), box.top)};
            outside |= uint64_t(_mm_movemask_ps(sides.boxesOutside(cut))) << g;
        }
        return outside & bits;
    }

    // Of the points in the box from w on given by bits, those that lie, by more than the floats'
    // round-off, outside the diagonal a->c's band, or beyond it on its inner (left) side and
    // outside the side a->b or b->c: EarLook::take passes over them (its band only narrows), and a
    // wide ear's box holds mostly such. Four points a step, at the fours that hold one.
    uint64_t outsideByFloats(const FloatSides& sides, int w, uint64_t bits) const {
        uint64_t outside = 0;
        for (; bits; bits &= ~(uint64_t(15) << (__builtin_ctzll(bits) & ~3))) {
            const int four = __builtin_ctzll(bits) & ~3;
            outside |= uint64_t(_mm_movemask_ps(sides.outside(_mm_load_ps(xs_ + w + four), _mm_load_ps(ys_ + w + four))))
                       << four;
        }
        return outside;
    }

    // The points in the box and on the diagonal a->c's inner (left) side or within the band
    // outside it, in cross product: the only ones that can block the ear, or lie nearly on,
    // inside or along its diagonal. Two points a step: the products and differences round as one
    // at a time would.
    struct DiagonalBand {
        DiagonalBand(const UVPoint& a, const UVPoint& c, const UVBox& box, double band)
            : ax(_mm_set1_pd(a.x)), ay(_mm_set1_pd(a.y)), dx(_mm_set1_pd(c.x - a.x)), dy(_mm_set1_pd(c.y - a.y)),
              least(_mm_set1_pd(-2.0 * band)), boxLeft(_mm_set1_pd(box.left)), boxRight(_mm_set1_pd(box.right)),
              boxBottom(_mm_set1_pd(box.bottom)), boxTop(_mm_set1_pd(box.top)) {}
        // A bit each of the two points that lie so.
        unsigned holds(const double* xs, const double* ys) const {
            const __m128d x = _mm_load_pd(xs), y = _mm_load_pd(ys);
            const __m128d cross = _mm_sub_pd(_mm_mul_pd(dx, _mm_sub_pd(y, ay)), _mm_mul_pd(dy, _mm_sub_pd(x, ax)));
            const __m128d inBox = _mm_and_pd(_mm_and_pd(_mm_cmple_pd(boxLeft, x), _mm_cmple_pd(x, boxRight)),
                                             _mm_and_pd(_mm_cmple_pd(boxBottom, y), _mm_cmple_pd(y, boxTop)));
            return unsigned(_mm_movemask_pd(_mm_and_pd(inBox, _mm_cmpge_pd(cross, least))));
        }
        __m128d ax, ay, dx, dy, least, boxLeft, boxRight, boxBottom, boxTop;
    };

    // Of the points from w on given by bits, those the band holds, at the pairs that hold one.
    uint64_t inBand(const DiagonalBand& band, int w, uint64_t bits) const {
        uint64_t found = 0;
        for (uint64_t pairs = bits; pairs; pairs &= ~(uint64_t(3) << (__builtin_ctzll(pairs) & ~1))) {
            const int pair = __builtin_ctzll(pairs) & ~1;
            found |= uint64_t(band.holds(xd_ + w + pair, yd_ + w + pair)) << pair;
        }
        return found & bits;
    }

    // The value's float, as the points' floats are rounded: rounding keeps the order, so a double
    // in a box has its float in the box of the sides' floats.
    static float floatOf(double v) { return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v))); }

    // The convex corner's standing in full, from a look at the points near its ear.
    void verify(int k) {
        if (count_ > kUngroupedPoints) return verifyByGroups(k);
        const int before = prev_[k], after = next_[k];
        const UVPoint &a = points_[before], &b = points_[k], &c = points_[after];
        const EarKey guessed = key_[k];
        // The points, left or clipped, but a, b and c, whose floats lie in the ear's box's floats:
        // every point in the box, and few more. Four points a step.
        const FloatBox floats(earBox(a, b, c, alongMargin(a, c)));
        uint64_t inBox = 0;
        for (int w = 0; w < count_; w += 4) inBox |= uint64_t(floats.holds(xs_ + w, ys_ + w)) << w;
        inBox &= candidatesBut(k).bitsFrom(0);
        // Where no point lies in the ear's box, the guess holds as the look would leave it.
        if (!inBox) return setUnblocked(k, guessed, HUGE_VAL, false, -1);
        // A point along the diagonal counts only for a clean ear or a needle.
        EarLook look(a, b, c, guessed.standing() < Standing::Sliver);
        const int blocker = firstBlocker(look, 0, inBand(DiagonalBand(a, c, look.box(), look.band(true)), 0, inBox));
        if (blocker >= 0) return set(k, Standing::Blocked, 0.0, false, true, blocker);
        setUnblocked(k, guessed, look.nearestOnDiagonal(), look.pointInside(), look.along());
    }

    // The same in a loop of groups: the groups whose boxes meet the ear's, 64 points at a time in
    // loop order, and the look takes each 64's points near the ear as it comes to them, so that
    // the first blocker ends the scan (a corner whose triangle covers much of the loop, as a
    // fan's apex, is blocked by the first points inside it). The tests that pick those points keep
    // the band of the look's start: the look takes the points a scan of all would give it, in the
    // same order.
    void verifyByGroups(int k) {
        const int before = prev_[k], after = next_[k];
        const UVPoint &a = points_[before], &b = points_[k], &c = points_[after];
        const EarKey guessed = key_[k];
        const Mask candidates = candidatesBut(k);
        const FloatBox floats(earBox(a, b, c, alongMargin(a, c)));
        uint64_t groups = groupsMeeting(floats), inBox = 0;
        int first = 0;
        // The next 64 points that hold one in the box, from `first` on: false past the last.
        auto nextPoints = [&] {
            for (inBox = 0; groups && !inBox;) {
                first = __builtin_ctzll(groups) * kGroupPoints & ~63;
                for (; groups && __builtin_ctzll(groups) * kGroupPoints < first + 64; groups &= groups - 1) {
                    const int w = __builtin_ctzll(groups) * kGroupPoints;
                    inBox |= heldInGroup(floats, w) << (w - first);
                }
                inBox &= candidates.bitsFrom(first);
            }
            return inBox != 0;
        };
        if (!nextPoints()) return setUnblocked(k, guessed, HUGE_VAL, false, -1);
        EarLook look(a, b, c, guessed.standing() < Standing::Sliver);
        const DiagonalBand band(a, c, look.box(), look.band(true));
        // Of more than 64 points, those of a box mostly cost less passed over in floats first.
        const FloatSides sides(a, b, c, look.box(), look.band(true));
        if constexpr (kCapacity > 64) groups &= ~groupsOutside(sides, floats, groups);
        do {
            uint64_t near = inBox;
            if constexpr (kCapacity > 64) near &= ~outsideByFloats(sides, first, near);
            const int blocker = firstBlocker(look, first, inBand(band, first, near));
            if (blocker >= 0) return set(k, Standing::Blocked, 0.0, false, true, blocker);
        } while (nextPoints());
        setUnblocked(k, guessed, look.nearestOnDiagonal(), look.pointInside(), look.along());
    }

    // The look takes the points from `first` on given by bits, in order: the first that blocks
    // the ear, or -1.
    [[gnu::always_inline]] int firstBlocker(EarLook& look, int first, uint64_t bits) const {
        for (; bits; bits &= bits - 1) {
            const int p = first + __builtin_ctzll(bits);
            if (look.take(p, points_[p], !left_.has(p))) return p;
        }
        return -1;
    }

    // The points, left or clipped, but corner k and its neighbours.
    Mask candidatesBut(int k) const {
        Mask candidates = all_;
        candidates.reset(k);
        candidates.reset(prev_[k]);
        candidates.reset(next_[k]);
        return candidates;
    }

    // A convex corner whose look found no blocker, from what the look found: a guess is decided
    // by the point beyond a neighbour it found along the diagonal, if any.
    void setUnblocked(int k, const EarKey& guessed, double nearest, bool inside, int along) {
        const CornerStanding found = standingInFull(guessed, decidedBy_[k], nearest, inside, along);
        set(k, found.standing, found.rank, found.pointInside, true, found.along);
    }

    // How deep the deepest point left lies inside the convex corner's triangle: of the points in
    // its ear's box, as the tree of a larger loop takes them (no other lies inside), through the
    // groups that meet the box in a loop of groups.
    CoveringDepth deepestInside(int k) const {
        const UVPoint &a = points_[prev_[k]], &b = points_[k], &c = points_[next_[k]];
        const TriangleDepth depth(a, b, c);
        const UVBox box = earBox(a, b, c, alongMargin(a, c));
        CoveringDepth deepest(prev_[k], next_[k]);
        Mask others = left_;
        others.reset(k);
        others.reset(prev_[k]);
        others.reset(next_[k]);
        auto offer = [&](int w) {
            if (box.holds(points_[w])) deepest.offer(w, depth.of(points_[w]));
        };
        if (count_ <= kUngroupedPoints) {
            others.forEach(offer);
            return deepest;
        }
        const FloatBox floats(box);
        for (uint64_t groups = groupsMeeting(floats); groups; groups &= groups - 1) {
            const int w = __builtin_ctzll(groups) * kGroupPoints;
            for (uint64_t bits = heldInGroup(floats, w) & others.bitsFrom(w); bits; bits &= bits - 1)
                offer(w + __builtin_ctzll(bits));
        }
        return deepest;
    }

    // Where no ear is left the loop crosses itself: the convex corner whose triangle other points
    // reach least into, the first such, or -1. A blocked corner's depth is kept while it holds.
    [[gnu::noinline]] int leastCoveringCorner() {
        if (!depthsKept_)
            for (int k = 0; k < count_; ++k) new (depths_ + k) CoveringDepth();
        depthsKept_ = true;
        LeastCoveringCorner least;
        blocked_.forEach([&](int k) {
            CoveringDepth& depth = depths_[k];
            if (!depth.holdsFor(prev_[k], next_[k], [&](int w) { return left_.has(w); })) depth = deepestInside(k);
            least.offer(k, depth.depth);
        });
        return least.corner;
    }

    const UVLoop& loop_;
    TriCallback& callback_;
    int count_ = 0, leftCount_ = 0;
    // By point kept: its place in the loop, the neighbours left, the corner's key (as gone where
    // it takes no part) and the point that decided its standing (-1 for none).
    UVPoint points_[kCapacity];
    // Their floats by coordinate, for scans four points a step.
    alignas(16) float xs_[kCapacity];
    alignas(16) float ys_[kCapacity];
    alignas(16) double xd_[kCapacity];  // and their doubles, for scans two points a step
    alignas(16) double yd_[kCapacity];
    // Of a loop of more than kUngroupedPoints points, the float boxes of its groups (NaN past the
    // last).
    alignas(16) float groupLeft_[kGroups];
    alignas(16) float groupRight_[kGroups];
    alignas(16) float groupBottom_[kGroups];
    alignas(16) float groupTop_[kGroups];
    int groups_ = 0;
    int index_[kCapacity];
    // A point's index, in the fewest bytes: the arrays of many points stay small.
    using Index = std::conditional_t<(kCapacity <= 128), int8_t, int16_t>;
    Index prev_[kCapacity], next_[kCapacity];
    // Corners are ranked in blocks of eight, past 512 points of sixteen and past 1,024 of
    // thirty-two: a bit a block in one word.
    static constexpr int kBlockCorners = Words > 16 ? 32 : Words > 8 ? 16 : 8, kScannedCorners = 16;
    static_assert(kCapacity / kBlockCorners <= 64, "the blocks fit a word's bits");
    // Made by run(), to the end of the last block only: a loop of few points fills few.
    union {
        EarKey key_[kCapacity];  // the corners past the last are gone
    };
    union {
        EarKey blockLeast_[kCapacity / kBlockCorners];
    };
    uint64_t staleBlocks_ = 0;  // a bit by block whose least may have changed
    int blocks_ = 0;
    Index decidedBy_[kCapacity];
    // By point kept, a bit each: left; standing looked at in full; blocked; decided by a point.
    Mask all_, left_, verified_, blocked_, watching_;
    // By blocked corner, made once a step finds no ear: how deep other points reach into its
    // triangle.
    union {
        CoveringDepth depths_[kCapacity];
    };
    bool depthsKept_ = false;
};

}  // namespace

static_assert(kStackLoopPoints <= size_t(SmallLoopClipper<8>::kCapacity), "a loop on the stack fits the masks");
static_assert(kSmallLoopPoints <= size_t(SmallLoopClipper<32>::kCapacity), "a small loop's points fit the masks");
// Nothing to undo when a callback throws.
static_assert(std::is_trivially_destructible<SmallLoopClipper<32>>::value, "the clipper holds no resources");

void clipSmallLoop(const UVLoop& loop, TriCallback& callback) {
    // The masks take as many words as the points do.
    if (loop.size() <= size_t(SmallLoopClipper<1>::kCapacity)) return SmallLoopClipper<1>(loop, callback).run();
    if (loop.size() <= size_t(SmallLoopClipper<2>::kCapacity)) return SmallLoopClipper<2>(loop, callback).run();
    if (loop.size() <= size_t(SmallLoopClipper<4>::kCapacity)) return SmallLoopClipper<4>(loop, callback).run();
    SmallLoopClipper<8>(loop, callback).run();
}

struct SmallLoopRoom::Storage {
    alignas(SmallLoopClipper<32>) unsigned char bytes[sizeof(SmallLoopClipper<32>)];
};

SmallLoopRoom::SmallLoopRoom() = default;
SmallLoopRoom::~SmallLoopRoom() = default;

void SmallLoopRoom::clip(const UVLoop& loop, TriCallback& callback) {
    if (loop.size() <= kStackLoopPoints) return clipSmallLoop(loop, callback);
    if (!storage_) storage_.reset(new Storage);
    // Up to 1,024 points, groups and blocks of sixteen.
    if (loop.size() <= size_t(SmallLoopClipper<16>::kCapacity))
        return (new (storage_->bytes) SmallLoopClipper<16>(loop, callback))->run();
    (new (storage_->bytes) SmallLoopClipper<32>(loop, callback))->run();
}

}  // namespace QUtils
