#include "geometry/nurbs/trims/SmallLoopClipper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "geometry/nurbs/trims/EarGeometry.h"
#include "geometry/nurbs/trims/EarKey.h"
#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

using namespace ear;

// A bit a point in the clipper's masks.
static_assert(kSmallLoopPoints <= 64, "a small loop's points fit the bits of one word");

// The ear clipper's rules over a few points: every corner's standing is first guessed from its
// own triangle, the best that the other points leave possible, and the best corner by such
// guesses is looked at in full by a scan of the points, until the best is one looked at. A
// standing looked at in full changes only when a neighbour goes, or the point that decided it (one
// blocking the ear, or one along its diagonal) does; points clipped count too for what lies
// nearly on or inside a diagonal, so their going changes nothing else.
class SmallLoopClipper {
public:
    SmallLoopClipper(const UVLoop& loop, TriCallback& callback) : loop_(loop), callback_(callback) { keepPoints(); }

    void run() {
        if (count_ < 3) return;
        left_ = count_ == 64 ? ~uint64_t(0) : (uint64_t(1) << count_) - 1;
        for (int k = 0; k < count_; ++k) {
            prev_[k] = static_cast<int8_t>(k == 0 ? count_ - 1 : k - 1);
            next_[k] = static_cast<int8_t>(k + 1 == count_ ? 0 : k + 1);
            guess(k);
        }
        for (int remaining = count_ - 2; remaining > 0; --remaining) {
            const int k = nextCorner();
            if (k < 0) return;
            clip(k);
        }
    }

private:
    // A corner's place in the order, least first: whether a point lies inside its diagonal, then
    // its standing, for the corners that take part; kOut for the others.
    static constexpr uint8_t kOut = 0xff;
    static uint8_t tierOf(Standing standing, bool pointInside) {
        return standing < Standing::Blocked ? static_cast<uint8_t>(4 * pointInside + static_cast<int>(standing)) : kOut;
    }
    static Standing standingOf(uint8_t tier) { return static_cast<Standing>(tier & 3); }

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
    }

    // The corner of the least tier, then rank, then index, of those that take part; -1 if none.
    int best() const {
        int best = 0;
        for (int k = 1; k < count_; ++k) {
            const bool better = tier_[k] < tier_[best] || (tier_[k] == tier_[best] && rank_[k] < rank_[best]);
            best = better ? k : best;
        }
        return tier_[best] == kOut ? -1 : best;
    }

    // A guess is the best the corner can be, so a corner whose guess is the best of all and holds
    // when looked at in full is the ear.
    int nextCorner() {
        for (int k = best(); k >= 0; k = best()) {
            if (verified_ >> k & 1) return k;
            const uint8_t tier = tier_[k];
            const double rank = rank_[k];
            verify(k);
            if (tier_[k] == tier && rank_[k] == rank) return k;
        }
        return leastCoveringCorner();
    }

    void clip(int k) {
        const int before = prev_[k], after = next_[k];
        callback_.addTriangle(&loop_[index_[k]].x, &loop_[index_[before]].x, &loop_[index_[after]].x);
        next_[before] = static_cast<int8_t>(after);
        prev_[after] = static_cast<int8_t>(before);
        left_ &= ~bit(k);
        set(k, Standing::Gone, 0.0, false, true);
        guess(before);
        guess(after);
        for (uint64_t watching = watching_; watching; watching &= watching - 1) {
            const int w = lowest(watching);
            if (decidedBy_[w] == k) guess(w);
        }
    }

    static uint64_t bit(int k) { return uint64_t(1) << k; }
    static int lowest(uint64_t bits) { return __builtin_ctzll(bits); }

    void set(int k, Standing standing, double rank, bool pointInside, bool verified, int decidedBy = -1) {
        tier_[k] = tierOf(standing, pointInside);
        rank_[k] = rank;
        verified_ = verified ? verified_ | bit(k) : verified_ & ~bit(k);
        blocked_ = standing == Standing::Blocked ? blocked_ | bit(k) : blocked_ & ~bit(k);
        watching_ = decidedBy >= 0 ? watching_ | bit(k) : watching_ & ~bit(k);
        decidedBy_[k] = static_cast<int8_t>(decidedBy);
    }

    // The best standing that the corner's own triangle leaves possible, with its rank; a reflex
    // corner's for sure.
    void guess(int k) {
        const UVPoint &a = points_[prev_[k]], &b = points_[k], &c = points_[next_[k]];
        if (roundOffSign(a, b, c) != -1) return set(k, Standing::Reflex, 0.0, false, true);
        const bool sliver = makesSliver(a, b, c);
        const bool inside = insideByTrimPredicates(a, c, b);
        const double own = sliver && projectsBetween(a, c, b) ? offLine(a, b, c) : HUGE_VAL;
        if (own < kNearlyOnDiagonal) return set(k, Standing::NearlyOnDiagonal, -own, inside, false);
        const Standing shape = !sliver                         ? Standing::Clean
                               : bend(a, b, c) >= kNeedleBend ? Standing::Needle
                                                              : Standing::Sliver;
        set(k, shape, squaredDistance(a, c), inside, false);
    }

    // Beyond the bands of points nearly on and along the diagonal a->c, in cross product, and
    // without their square roots: |dx| + |dy| is no shorter than the diagonal, 1.5 times it no
    // shorter than its rounded length.
    static double outerBand(const UVPoint& a, const UVPoint& c, double margin, bool seekAlong) {
        const double length = 1.5 * (std::fabs(c.x - a.x) + std::fabs(c.y - a.y)), scale = largestCoordinate(a, c);
        const double nearly = 4.0 * scale * length * kNearlyOnDiagonal;
        return seekAlong ? std::max(nearly, 8.0 * FLT_EPSILON * scale * (length + 2.0 * margin)) : nearly;
    }

    // The points, left or clipped, on the diagonal a->c's inner (left) side or within the band
    // outside it, in cross product: the only ones that can lie inside the ear, or on, nearly on,
    // inside or along its diagonal.
    uint64_t notBeyond(const UVPoint& a, const UVPoint& c, double band) const {
        const double dx = c.x - a.x, dy = c.y - a.y, least = -2.0 * band;
        uint64_t found = 0;
        for (int w = 0; w < count_; ++w)
            found |= uint64_t(dx * (points_[w].y - a.y) - dy * (points_[w].x - a.x) >= least) << w;
        return found;
    }

    // The convex corner's standing in full: a scan of the other points, left or clipped, for one
    // that blocks the ear, the nearest one nearly on the diagonal, one inside it, and (for a clean
    // ear or a needle) one left along it. Only points within the corner's triangle's box, widened
    // by the margin of points along its diagonal, count, as for a large loop.
    void verify(int k) {
        const int before = prev_[k], after = next_[k];
        const UVPoint &a = points_[before], &b = points_[k], &c = points_[after];
        const Standing guessed = standingOf(tier_[k]);
        const bool seekAlong = guessed < Standing::Sliver;
        const double margin = alongMargin(a, c);
        const double inSegment = insideSegmentBand(a, c);
        const double band = std::max(inSegment, outerBand(a, c, margin, seekAlong));
        const UVBox box{std::min({a.x, b.x, c.x}) - margin, std::max({a.x, b.x, c.x}) + margin,
                        std::min({a.y, b.y, c.y}) - margin, std::max({a.y, b.y, c.y}) + margin};
        double nearest = guessed == Standing::NearlyOnDiagonal ? -rank_[k] : HUGE_VAL;
        bool inside = tier_[k] >= 4;
        int along = -1;
        const uint64_t candidates = notBeyond(a, c, band) & ~(bit(k) | bit(before) | bit(after));
        for (uint64_t rest = candidates; rest; rest &= rest - 1) {
            const int w = lowest(rest);
            const UVPoint& p = points_[w];
            if (!box.holds(p)) continue;
            const bool removed = !(left_ >> w & 1);
            if (!removed && isInsideByRoundOff(a, b, c, p)) return set(k, Standing::Blocked, 0.0, false, true, w);
            const double cross = (c.x - a.x) * (p.y - a.y) - (c.y - a.y) * (p.x - a.x);
            if (!(cross <= 2.0 * band)) continue;
            if (!removed && liesOnDiagonal(a, c, p)) return set(k, Standing::Blocked, 0.0, false, true, w);
            if (projectsBetween(a, c, p)) nearest = std::min(nearest, offLine(a, p, c));
            inside = inside || (std::fabs(cross) < inSegment && isStrictlyInsideSegment(a, c, p));
            if (along < 0 && !removed && seekAlong && liesAlong(a, c, p, margin)) along = w;
        }
        if (nearest < kNearlyOnDiagonal) return set(k, Standing::NearlyOnDiagonal, -nearest, inside, true);
        if (along >= 0) return set(k, Standing::Sliver, rank_[k], inside, true, along);
        set(k, guessed, rank_[k], inside, true);
    }

    // How deep the deepest point left lies inside the convex corner's triangle: the least of its
    // heights over the three sides, 0 where none lies inside.
    double deepestInside(int k) const {
        const UVPoint* corner[3] = {&points_[prev_[k]], &points_[k], &points_[next_[k]]};
        double sideLength[3];
        for (int i = 0; i < 3; ++i) sideLength[i] = std::sqrt(squaredDistance(*corner[i], *corner[(i + 1) % 3]));
        double deepest = 0.0;
        for (uint64_t rest = left_ & ~(bit(k) | bit(prev_[k]) | bit(next_[k])); rest; rest &= rest - 1)
            deepest = std::max(deepest, depthInside(corner, sideLength, points_[lowest(rest)]));
        return deepest;
    }

    // Where no ear is left the loop crosses itself: the convex corner whose triangle other points
    // reach least into, the first such, or -1.
    int leastCoveringCorner() const {
        int best = -1;
        double bestDepth = HUGE_VAL;
        for (uint64_t rest = blocked_; rest; rest &= rest - 1) {
            const int k = lowest(rest);
            const double depth = deepestInside(k);
            if (depth < bestDepth) {
                bestDepth = depth;
                best = k;
            }
        }
        return best;
    }

    const UVLoop& loop_;
    TriCallback& callback_;
    int count_ = 0;
    // By point kept: its place in the loop, the neighbours left, and the corner's tier, rank and
    // the point that decided its standing (-1 for none).
    UVPoint points_[kSmallLoopPoints];
    int index_[kSmallLoopPoints];
    int8_t prev_[kSmallLoopPoints], next_[kSmallLoopPoints];
    uint8_t tier_[kSmallLoopPoints];
    double rank_[kSmallLoopPoints];
    int8_t decidedBy_[kSmallLoopPoints];
    // By point kept, a bit each: left; standing looked at in full; blocked; decided by a point.
    uint64_t left_ = 0, verified_ = 0, blocked_ = 0, watching_ = 0;
};

}  // namespace

void clipSmallLoop(const UVLoop& loop, TriCallback& callback) { SmallLoopClipper(loop, callback).run(); }

}  // namespace QUtils
