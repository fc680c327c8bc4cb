#include "geometry/nurbs/trims/EarClipping.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/nurbs/trims/BestIndexTree.h"
#include "geometry/nurbs/trims/EarGeometry.h"
#include "geometry/nurbs/trims/LoopGeometry.h"
#include "geometry/nurbs/trims/LoopPointTree.h"

namespace QUtils {

namespace {

using namespace ear;

// What a corner is now, best first: a clean ear (no sliver, and its diagonal runs along no other
// point, which would be left to make one); a sliver with a side hardly longer than its height; an
// ear that leaves a sliver of points along one edge; one whose corner or diagonal passes nearly
// through a loop point; or none.
// Gone is all three bits of the key's standing, so that a gone corner's key, all ones, orders
// after every other.
enum class Standing : uint8_t { Clean, Needle, Sliver, NearlyOnDiagonal, Blocked, Reflex, Gone = 7 };

// An ear's place in the order: ears whose diagonal leaves no loop point inside it by the trim
// predicates first (such a point would be a corner inside the edges beside it); then by standing;
// within one, lower rank first: the squared length of the diagonal, so that the ears stay small
// and each finds few points near it; for ears nearly on a point, how far the nearest lies off the
// diagonal, negated, so that the nearest goes last; then by index.
// Packed into two words compared as one number, high word first, so that the ranking's many
// comparisons are two integer ones: from the top, whether a point lies inside, the standing, the
// rank's bits turned so that their order is its value's, and the index.
class EarKey {
public:
    // A gone corner's: index -1, after every other key.
    EarKey() : high_(~uint64_t(0)), low_(~uint64_t(0)) {}
    EarKey(double rank, int index, Standing standing, bool pointInside) {
        const uint64_t ordered = orderedBits(rank);
        high_ = uint64_t(pointInside) << 63 | uint64_t(standing) << 60 | ordered >> 4;
        low_ = ordered << 60 | uint32_t(index);
    }
    double rank() const { return rankOf(high_ << 4 | low_ >> 60); }
    int index() const { return int32_t(uint32_t(low_)); }
    Standing standing() const { return Standing(high_ >> 60 & 7); }
    bool pointInside() const { return high_ >> 63; }
    bool operator<(const EarKey& o) const { return high_ < o.high_ || (high_ == o.high_ && low_ < o.low_); }
    bool operator==(const EarKey& o) const { return high_ == o.high_ && low_ == o.low_; }

private:
    static constexpr uint64_t kSign = uint64_t(1) << 63;
    // Negative values' bits reversed, positive values' above them: -0 counts as 0, as it compares.
    static uint64_t orderedBits(double rank) {
        const double value = rank + 0.0;
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits & kSign ? ~bits : bits | kSign;
    }
    static double rankOf(uint64_t ordered) {
        const uint64_t bits = ordered & kSign ? ordered & ~kSign : ~ordered;
        double rank;
        std::memcpy(&rank, &bits, sizeof rank);
        return rank;
    }

    uint64_t high_, low_;
};

// The loop's point indices less each point equal to the one kept before it (and the last ones
// equal to the first): a repeated point makes no corner, and would stay unclipped.
void keepPoints(const UVLoop& loop, std::vector<int>& kept) {
    auto same = [&](int i, int j) { return loop[i].x == loop[j].x && loop[i].y == loop[j].y; };
    kept.clear();
    kept.reserve(loop.size());
    for (int i = 0; i < static_cast<int>(loop.size()); ++i)
        if (kept.empty() || !same(i, kept.back())) kept.push_back(i);
    while (kept.size() > 1 && same(kept.back(), kept.front())) kept.pop_back();
}

// What the clipper keeps of a corner (by point index), together in one place.
struct Corner {
    EarKey key;
    int prev = -1, next = -1;  // the neighbours left
    int lastBlocker = -1;      // the point that last blocked the corner's ear, or -1
    // The point whose standing the corner watches and the corner's place in the list of those
    // watching it; as a point, the first corner of the list of those watching it.
    int watched = -1, watchPrev = -1, watchNext = -1, watchHead = -1;
    bool verified = false;  // whether the standing is known, or only guessed
};

// Up to this many corners the best ear is found by a scan of them, which costs less there than
// keeping the ranking tree.
constexpr size_t kScanRanking = 12;

}  // namespace

// On cache lines of its own: each thread's workspace is written by that thread alone.
struct alignas(64) EarClipWorkspace::Buffers {
    std::vector<int> kept;
    std::vector<Corner> corners;
    LoopPointTree points;
    BestIndexTree<EarKey> ranking;
};

EarClipWorkspace::EarClipWorkspace() : buffers_(new Buffers) {}
EarClipWorkspace::~EarClipWorkspace() = default;

namespace {

// Ear clipping that keeps every corner's standing and looks at it again only when it can
// change: when a neighbour of the corner goes, or the point that decided it (one inside its
// triangle or on its diagonal, or one along its diagonal) does. Nothing else changes a
// standing: removing points only takes points away from a triangle. So each step takes the ear
// a scan of every remaining corner would take, without the scan.
class EarClipper {
public:
    // Clips the loop's kept points (the workspace's) in the workspace's storage.
    EarClipper(const UVLoop& loop, EarClipWorkspace::Buffers& buffers)
        : points_(loop),
          kept_(buffers.kept),
          corners_(buffers.corners),
          tree_(buffers.points),
          ranking_(buffers.ranking),
          scansRanking_(kept_.size() <= kScanRanking) {
        corners_.assign(loop.size(), Corner{});
        tree_.reset(loop, kept_);
        const size_t n = kept_.size();
        for (size_t k = 0; k < n; ++k) {
            corners_[kept_[k]].prev = kept_[(k + n - 1) % n];
            corners_[kept_[k]].next = kept_[(k + 1) % n];
        }
        for (int v : kept_) guess(v);
        // The first guesses go into the ranking together, in one pass up from its leaves.
        if (scansRanking_) return;
        ranking_.reset(static_cast<int>(loop.size()), [&](int v) {
            return corners_[v].key.standing() < Standing::Blocked ? corners_[v].key : EarKey{};
        });
        ranked_ = true;
    }

    // The best ear, else the least covering corner, else -1. A corner's standing is first
    // guessed from its own triangle, as the best the other points leave possible; the best by
    // such guesses is looked at in full, until the best is one looked at. So the ear is the one
    // that looking at every corner in full would give.
    int nextCorner() {
        for (int ear = best(); ear >= 0; ear = best())
            if (corners_[ear].verified)
                return ear;
            else
                verify(ear);
        return leastCoveringCorner();
    }

    void clip(int v, TriCallback& callback) {
        const int before = corners_[v].prev, after = corners_[v].next;
        callback.addTriangle(&points_[v].x, &points_[before].x, &points_[after].x);
        corners_[before].next = after;
        corners_[after].prev = before;
        unwatch(v);
        tree_.remove(v);
        leaveRanking(v);
        corners_[v].key = EarKey{};
        guess(before);
        guess(after);
        while (corners_[v].watchHead >= 0) guess(corners_[v].watchHead);
    }

private:
    // The corner of the least key of those that take part, ears and corners guessed ears.
    int best() const {
        if (!scansRanking_) return ranking_.best();
        int best = -1;
        for (int v : kept_)
            if (corners_[v].key.standing() < Standing::Blocked && (best < 0 || corners_[v].key < corners_[best].key))
                best = v;
        return best;
    }

    // The scan reads the keys where they are: only the tree is told of changes, once it is built.
    void updateRanking(const EarKey& key) {
        if (ranked_) ranking_.update(key);
    }
    void leaveRanking(int v) {
        if (ranked_) ranking_.remove(v);
    }

    // The corner's triangle's box, wide enough for the points along its diagonal.
    UVBox searchBox(const UVPoint& a, const UVPoint& b, const UVPoint& c, double margin) const {
        return {std::min({a.x, b.x, c.x}) - margin, std::max({a.x, b.x, c.x}) + margin,
                std::min({a.y, b.y, c.y}) - margin, std::max({a.y, b.y, c.y}) + margin};
    }

    void setStanding(int v, Standing standing, double rank, bool verified, bool pointInside) {
        const EarKey key{rank, v, standing, pointInside};
        const bool same = corners_[v].key == key;
        corners_[v].key = key;
        corners_[v].verified = verified;
        if (standing >= Standing::Blocked)
            leaveRanking(v);
        else if (!same)
            updateRanking(key);
    }

    // The best standing that the corner's own triangle leaves possible (other points can only
    // block it, put points along its diagonal or one nearly on or inside it), and for a clean ear
    // or a needle the points beyond its neighbours too, with its rank; a reflex corner's for sure.
    void guess(int v) {
        unwatch(v);
        const UVPoint &a = points_[corners_[v].prev], &b = points_[v], &c = points_[corners_[v].next];
        if (roundOffSign(a, b, c) != -1) return setStanding(v, Standing::Reflex, 0.0, true, false);
        const bool sliver = makesSliver(a, b, c);
        const bool inside = insideByTrimPredicates(a, c, b);
        const double own = sliver && projectsBetween(a, c, b) ? offLine(a, b, c) : HUGE_VAL;
        if (own < kNearlyOnDiagonal) return setStanding(v, Standing::NearlyOnDiagonal, -own, false, inside);
        const Standing shape = !sliver                         ? Standing::Clean
                               : bend(a, b, c) >= kNeedleBend ? Standing::Needle
                                                              : Standing::Sliver;
        if (shape == Standing::Sliver) return setStanding(v, shape, squaredDistance(a, c), false, inside);
        const NearbyPoints beyond = pointsBeyondNeighbours(v);
        if (beyond.nearest < kNearlyOnDiagonal)
            return setStanding(v, Standing::NearlyOnDiagonal, -beyond.nearest, false, inside || beyond.inside);
        // The guess holds while that point does.
        if (beyond.along >= 0) watch(v, beyond.along);
        setStanding(v, beyond.along >= 0 ? Standing::Sliver : shape, squaredDistance(a, c), false, inside || beyond.inside);
    }

    struct NearbyPoints {
        int along = -1;              // one left along the diagonal
        double nearest = HUGE_VAL;   // the least offLine of those
        bool inside = false;         // one of those inside the diagonal
    };

    // What the points beyond the corner's neighbours tell of its diagonal where they lie along it.
    // The ear leaves a sliver at best, or one nearly on or inside a point: a corner whose diagonal
    // runs along many points (the centre of a fine arc) is not looked at in full while better
    // ears are left.
    NearbyPoints pointsBeyondNeighbours(int v) const {
        const int before = corners_[v].prev, after = corners_[v].next;
        const UVPoint &a = points_[before], &c = points_[after];
        const double margin = alongMargin(a, c);
        NearbyPoints found;
        for (int w : {corners_[before].prev, corners_[after].next}) {
            if (w == v || w == before || w == after || !liesAlong(a, c, points_[w], margin)) continue;
            found.along = w;
            found.nearest = std::min(found.nearest, offLine(a, points_[w], c));
            found.inside = found.inside || insideByTrimPredicates(a, c, points_[w]);
        }
        return found;
    }

    // The convex corner's standing in full, watching the point that decided it where one did.
    void verify(int v) {
        // A guess watches a point beyond a neighbour that lies along the diagonal; a point along it
        // counts only for a clean ear or a needle.
        const int knownAlong = corners_[v].watched;
        unwatch(v);
        const bool seekAlong = corners_[v].key.standing() < Standing::Sliver;
        // The point that blocked the corner's last ear often blocks this one.
        const EarSearch found = blocks(v, corners_[v].lastBlocker) ? EarSearch{corners_[v].lastBlocker} : searchEar(v, seekAlong);
        if (found.blocker >= 0) {
            corners_[v].lastBlocker = found.blocker;
            watch(v, found.blocker);
            return setStanding(v, Standing::Blocked, 0.0, true, false);
        }
        // The guess left in the key how near the corner itself lies to the diagonal, where that
        // counts, and whether it lies inside it.
        const bool inside = corners_[v].key.pointInside() || found.pointInside;
        const double own = corners_[v].key.standing() == Standing::NearlyOnDiagonal ? -corners_[v].key.rank() : HUGE_VAL;
        const double nearest = std::min(own, found.nearestOnDiagonal);
        if (nearest < kNearlyOnDiagonal) return setStanding(v, Standing::NearlyOnDiagonal, -nearest, true, inside);
        const int along = knownAlong >= 0 ? knownAlong : found.along;
        if (along >= 0) {
            watch(v, along);
            return setStanding(v, Standing::Sliver, corners_[v].key.rank(), true, inside);
        }
        setStanding(v, corners_[v].key.standing(), corners_[v].key.rank(), true, inside);
    }

    // Whether the point, left and not v or a neighbour, lies inside v's triangle or on its diagonal.
    bool blocks(int v, int w) const {
        const int before = corners_[v].prev, after = corners_[v].next;
        if (w < 0 || w == before || w == after || corners_[w].key.standing() == Standing::Gone) return false;
        const UVPoint &a = points_[before], &c = points_[after];
        return isInsideByRoundOff(a, points_[v], c, points_[w]) || liesOnDiagonal(a, c, points_[w]);
    }

    struct EarSearch {
        int blocker = -1;  // a point left inside the triangle or on the diagonal
        int along = -1;    // a point left along the diagonal
        // How near the nearest point between the diagonal's ends, clipped or not, lies to it by
        // offLine, where under kNearlyOnDiagonal: a clipped point is a corner of triangles handed
        // out. That stays as long as the diagonal does.
        double nearestOnDiagonal = HUGE_VAL;
        // Whether a point between the diagonal's ends, clipped or not, lies inside it by the trim
        // predicates. That too stays as long as the diagonal does.
        bool pointInside = false;
    };

    // One walk of the tree for what decides the convex corner v's standing, stopping at a blocker:
    // the nearest point nearly on the diagonal, whether a point lies inside it, and one point left
    // along it where that is sought. The band about the diagonal that the walk looks into narrows
    // as these are found: to the points along it until one is, to those inside it until one is,
    // and to those nearer than the nearest so far. Many points may lie along or inside a long
    // diagonal, and one is enough.
    EarSearch searchEar(int v, bool seekAlong) const {
        const int before = corners_[v].prev, after = corners_[v].next;
        const UVPoint &a = points_[before], &b = points_[v], &c = points_[after];
        const double margin = alongMargin(a, c);
        const double along = alongBand(a, c, margin), inSegment = insideSegmentBand(a, c), perOff = offLineBand(a, c);
        const TriangleRegion ear(a, b, c, 0.0);
        const DirectedLine diagonal(a, c);
        EarSearch found;
        // The band for clipped points and for points left (which alone count as along it).
        double band[2];
        auto narrow = [&] {
            const double nearer = perOff * std::min(found.nearestOnDiagonal, kNearlyOnDiagonal);
            band[0] = std::max(nearer, found.pointInside ? 0.0 : inSegment);
            band[1] = std::max(band[0], seekAlong && found.along < 0 ? along : 0.0);
        };
        narrow();
        // Points left inside the triangle, or beside it within the band (past its other sides
        // near the diagonal's ends, or past all three where the band is wider than the triangle).
        auto mayHold = [&](const PointBounds& node, bool anyLeft) {
            if (!anyLeft) return diagonal.meetsBand(node, band[0]);
            return !ear.beyondDiagonal(node, band[1]) && (ear.withinSides(node.box) || diagonal.meetsBand(node, band[1]));
        };
        found.blocker = tree_.search(searchBox(a, b, c, margin), v, mayHold, [&](int w, const UVPoint& p, bool removed) {
            if (w == v || w == before || w == after) return false;
            // Points inside the triangle lie on the diagonal's inner (left) side, those on, nearly
            // on, inside or along it within the band of it.
            const double cross = (c.x - a.x) * (p.y - a.y) - (c.y - a.y) * (p.x - a.x);
            const double near = band[!removed];
            if (cross < -2.0 * near) return false;
            // A point inside the triangle, or on the diagonal (where the triangle would reach
            // past the loop's edge at a reflex point), blocks the ear.
            if (!removed && isInsideByRoundOff(a, b, c, p)) return true;
            if (!(cross <= 2.0 * near)) return false;
            if (!removed && liesOnDiagonal(a, c, p)) return true;
            const double off = projectsBetween(a, c, p) ? offLine(a, p, c) : HUGE_VAL;
            const bool inside = !found.pointInside && std::fabs(cross) < inSegment && isStrictlyInsideSegment(a, c, p);
            const bool isAlong = !removed && seekAlong && found.along < 0 && liesAlong(a, c, p, margin);
            if (off < found.nearestOnDiagonal || inside || isAlong) {
                found.nearestOnDiagonal = std::min(found.nearestOnDiagonal, off);
                found.pointInside = found.pointInside || inside;
                if (isAlong) found.along = w;
                narrow();
            }
            return false;
        });
        return found;
    }

    void watch(int v, int point) {
        corners_[v].watched = point;
        corners_[v].watchPrev = -1;
        corners_[v].watchNext = corners_[point].watchHead;
        if (corners_[point].watchHead >= 0) corners_[corners_[point].watchHead].watchPrev = v;
        corners_[point].watchHead = v;
    }

    void unwatch(int v) {
        const int point = corners_[v].watched;
        if (point < 0) return;
        const int before = corners_[v].watchPrev, after = corners_[v].watchNext;
        (before >= 0 ? corners_[before].watchNext : corners_[point].watchHead) = after;
        if (after >= 0) corners_[after].watchPrev = before;
        corners_[v].watched = -1;
    }

    // How deep the deepest other point lies inside the convex corner v's triangle: the least of
    // its heights over the three sides, 0 where none lies inside.
    double deepestInside(int v) const {
        const int before = corners_[v].prev, after = corners_[v].next;
        const UVPoint* corner[3] = {&points_[before], &points_[v], &points_[after]};
        double sideLength[3];
        for (int i = 0; i < 3; ++i) sideLength[i] = std::sqrt(squaredDistance(*corner[i], *corner[(i + 1) % 3]));
        double deepest = 0.0;
        const UVBox box = searchBox(*corner[0], *corner[1], *corner[2], alongMargin(*corner[0], *corner[2]));
        const TriangleRegion triangle(*corner[0], *corner[1], *corner[2], 0.0);
        auto inTriangle = [&](const PointBounds& node) { return triangle.mayMeet(node); };
        tree_.find(box, v, inTriangle, [&](int w, const UVPoint& p) {
            if (w == v || w == before || w == after) return false;
            double depth = HUGE_VAL;
            for (int i = 0; i < 3; ++i) {
                const UVPoint &a = *corner[i], &b = *corner[(i + 1) % 3];
                // Inside a clockwise triangle lies right of each side.
                depth = std::min(depth, ((b.y - a.y) * (p.x - a.x) - (b.x - a.x) * (p.y - a.y)) / sideLength[i]);
            }
            deepest = std::max(deepest, depth);
            return false;
        });
        return deepest;
    }

    // Where no ear is left the loop crosses itself (the two sides of a slot narrower than a float
    // step cross each other): the convex corner whose triangle other points reach least into, the
    // first such, or -1. Its triangle covers no more than that crossing leaves in doubt.
    int leastCoveringCorner() const {
        int best = -1;
        double bestDepth = HUGE_VAL;
        for (int v = 0; v < static_cast<int>(points_.size()); ++v) {
            if (corners_[v].key.standing() != Standing::Blocked) continue;
            const double depth = deepestInside(v);
            if (depth < bestDepth) {
                bestDepth = depth;
                best = v;
            }
        }
        return best;
    }

    const UVLoop& points_;
    const std::vector<int>& kept_;
    std::vector<Corner>& corners_;  // by point index
    LoopPointTree& tree_;
    BestIndexTree<EarKey>& ranking_;  // of a large loop
    const bool scansRanking_;         // a small loop's
    bool ranked_ = false;             // whether the ranking tree holds the keys
};

bool allFinite(const UVLoop& loop) {
    for (const UVPoint& p : loop)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

}  // namespace

void triangulateLoop(const UVLoop& loop, TriCallback& callback) {
    EarClipWorkspace workspace;
    triangulateLoop(loop, callback, workspace);
}

void triangulateLoop(const UVLoop& loop, TriCallback& callback, EarClipWorkspace& workspace) {
    if (loop.size() < 3 || loop.size() > static_cast<size_t>(INT_MAX / 2) || !allFinite(loop)) return;
    EarClipWorkspace::Buffers& buffers = workspace.buffers();
    keepPoints(loop, buffers.kept);
    if (buffers.kept.size() < 3) return;
    EarClipper clipper(loop, buffers);
    for (size_t remaining = buffers.kept.size() - 2; remaining > 0; --remaining) {
        const int v = clipper.nextCorner();
        if (v < 0) return;
        clipper.clip(v, callback);
    }
}

}  // namespace QUtils
