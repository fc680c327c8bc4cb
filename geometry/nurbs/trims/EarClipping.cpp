#include "geometry/nurbs/trims/EarClipping.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/nurbs/trims/BestIndexTree.h"
#include "geometry/nurbs/trims/CornerPairGuess.h"
#include "geometry/nurbs/trims/EarGeometry.h"
#include "geometry/nurbs/trims/EarKey.h"
#include "geometry/nurbs/trims/EarStanding.h"
#include "geometry/nurbs/trims/LoopGeometry.h"
#include "geometry/nurbs/trims/LoopPointTree.h"
#include "geometry/nurbs/trims/SmallLoopClipper.h"

namespace QUtils {

namespace {

using namespace ear;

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

// What the clipper keeps of a corner (by point index), together in one place, 32 bytes; the
// key of a corner that takes part in the ranking is the ranking's.
struct Corner {
    int prev = -1, next = -1;  // the neighbours left
    int lastBlocker = -1;      // the point that last blocked the corner's ear, or -1
    // The point whose standing the corner watches and the corner's place in the list of those
    // watching it; as a point, the first corner of the list of those watching it.
    int watched = -1, watchPrev = -1, watchNext = -1, watchHead = -1;
    Standing standing = Standing::Gone;
    bool verified = false;  // whether the standing is known, or only guessed
};
static_assert(sizeof(Corner) == 32, "two corners a cache line");

}  // namespace

// On cache lines of its own: each thread's workspace is written by that thread alone.
struct alignas(64) EarClipWorkspace::Buffers {
    std::vector<int> kept;
    std::vector<Corner> corners;
    LoopPointTree points;
    BestIndexTree<EarKey, EarKey::BranchlessLess> ranking;
    std::vector<ear::CoveringDepth> depths;  // by point index, once a step finds no ear
    SmallLoopRoom smallLoops;                // for the loops scanned that are too large for the stack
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
          depths_(buffers.depths) {
        corners_.assign(loop.size(), Corner{});
        tree_.reset(loop, kept_);
        ranking_.reset(static_cast<int>(loop.size()));
        const size_t n = kept_.size();
        for (size_t k = 0; k < n; ++k) {
            corners_[kept_[k]].prev = kept_[(k + n - 1) % n];
            corners_[kept_[k]].next = kept_[(k + 1) % n];
        }
        // The first guesses go up the ranking in batches, as later ones do: in loop order they
        // share most nodes, and a one-pass build of the nodes takes as many instructions (within
        // 0.4%) from 100 points up.
        for (size_t k = 0; k + 1 < n; k += 2) guessPair(kept_[k], kept_[k + 1]);
        if (n % 2) guess(kept_[n - 1]);
    }

    // The best ear, else the least covering corner, else -1. A corner's standing is first
    // guessed from its own triangle, as the best the other points leave possible; the best by
    // such guesses is looked at in full, until the best is one looked at. So the ear is the one
    // that looking at every corner in full would give.
    int nextCorner() {
        for (int ear = ranking_.best(); ear >= 0; ear = ranking_.best())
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
        ranking_.remove(v);
        corners_[v].standing = Standing::Gone;
        guessPair(before, after);
        while (corners_[v].watchHead >= 0) guess(corners_[v].watchHead);
    }

private:
    // Blocked and reflex corners take no part in the ranking.
    void setStanding(int v, Standing standing, double rank, bool verified, bool pointInside) {
        corners_[v].standing = standing;
        corners_[v].verified = verified;
        if (standing >= Standing::Blocked)
            ranking_.remove(v);
        else
            ranking_.update(EarKey{rank, v, standing, pointInside});
    }

    // The best standing the corner can have, as far as its own triangle and the points beyond its
    // neighbours tell; a reflex corner's for sure. The guess holds while a point it finds along
    // the diagonal does.
    void guess(int v) {
        unwatch(v);
        const int before = corners_[v].prev, after = corners_[v].next;
        const int outer[2] = {corners_[before].prev, corners_[after].next};
        const UVPoint* beyond[2];
        for (int i = 0; i < 2; ++i)
            beyond[i] = outer[i] == v || outer[i] == before || outer[i] == after ? nullptr : &points_[outer[i]];
        const CornerGuess guess = guessCorner(points_[before], points_[v], points_[after], beyond);
        if (guess.standing == Standing::Reflex) return setStanding(v, Standing::Reflex, 0.0, true, false);
        if (guess.along >= 0) watch(v, outer[guess.along]);
        setStanding(v, guess.standing, guess.rank, false, guess.pointInside);
    }

    // Two corners' guesses at once: most settle in a lane each. Where the points beyond a
    // corner's neighbours are its own (of fewer than four corners left), guess() takes both.
    void guessPair(int v0, int v1) {
        const int corner[2] = {v0, v1};
        CornerPair pair;
        int outer[2][2];
        for (int lane = 0; lane < 2; ++lane) {
            const int v = corner[lane], before = corners_[v].prev, after = corners_[v].next;
            outer[lane][0] = corners_[before].prev;
            outer[lane][1] = corners_[after].next;
            if (outer[lane][0] == v || outer[lane][0] == after || outer[lane][1] == v || outer[lane][1] == before) {
                guess(v0);
                return guess(v1);
            }
            pair.setLane(lane, points_[outer[lane][0]], points_[before], points_[v], points_[after], points_[outer[lane][1]]);
        }
        const CornerPairGuess guessed(pair);
        for (int lane = 0; lane < 2; ++lane) {
            const int v = corner[lane];
            if (!guessed.reflex(lane) && !guessed.settled(lane)) {
                guess(v);
                continue;
            }
            unwatch(v);
            if (guessed.reflex(lane)) {
                setStanding(v, Standing::Reflex, 0.0, true, false);
                continue;
            }
            if (guessed.along(lane) >= 0) watch(v, outer[lane][guessed.along(lane)]);
            setStanding(v, guessed.standing(lane), guessed.rank(lane), false, guessed.pointInside(lane));
        }
    }

    // The convex corner's standing in full, watching the point that decided it where one did.
    void verify(int v) {
        // A guess watches a point beyond a neighbour that lies along the diagonal.
        const int knownAlong = corners_[v].watched;
        unwatch(v);
        // The point that blocked the corner's last ear often blocks this one.
        if (blocks(v, corners_[v].lastBlocker)) return setBlocked(v, corners_[v].lastBlocker);
        const EarKey guessed = ranking_.key(v);
        // A point along the diagonal counts only for a clean ear or a needle.
        EarLook look(points_[corners_[v].prev], points_[v], points_[corners_[v].next],
                     guessed.standing() < Standing::Sliver);
        const int blocker = searchEar(v, look);
        if (blocker >= 0) return setBlocked(v, blocker);
        const CornerStanding found = standingInFull(guessed, knownAlong, look);
        if (found.along >= 0) watch(v, found.along);
        setStanding(v, found.standing, found.rank, true, found.pointInside);
    }

    void setBlocked(int v, int blocker) {
        corners_[v].lastBlocker = blocker;
        watch(v, blocker);
        setStanding(v, Standing::Blocked, 0.0, true, false);
    }

    // Whether the point, left and not v or a neighbour, lies inside v's triangle or on its diagonal.
    bool blocks(int v, int w) const {
        const int before = corners_[v].prev, after = corners_[v].next;
        if (w < 0 || w == before || w == after || corners_[w].standing == Standing::Gone) return false;
        const UVPoint &a = points_[before], &c = points_[after];
        return isInsideByRoundOff(a, points_[v], c, points_[w]) || liesOnDiagonal(a, c, points_[w]);
    }

    // One walk of the tree with the look at the convex corner v's ear, returning the point that
    // blocks it, or -1; only nodes that may hold a point of the ear or within the look's band are
    // looked into.
    int searchEar(int v, EarLook& look) const {
        const int before = corners_[v].prev, after = corners_[v].next;
        const UVPoint &a = points_[before], &b = points_[v], &c = points_[after];
        const TriangleRegion ear(a, b, c, 0.0);
        const DirectedLine diagonal(a, c);
        // Points left inside the triangle, or beside it within the band (past its other sides
        // near the diagonal's ends, or past all three where the band is wider than the triangle).
        const bool slices = tree_.splitsInLoopOrder();
        auto mayHold = [&](const PointBounds& node, bool anyLeft) {
            if (!anyLeft) return diagonal.meetsBand(node, look.band(false));
            const double band = look.band(true);
            if (ear.beyondDiagonal(node, band)) return false;
            return (slices ? ear.withinSides(node) : ear.withinSides(node.box)) || diagonal.meetsBand(node, band);
        };
        return tree_.search(look.box(), v, mayHold, [&](int w, const UVPoint& p, bool removed) {
            return w != v && w != before && w != after && look.take(w, p, removed);
        });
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
    CoveringDepth deepestInside(int v) const {
        const int before = corners_[v].prev, after = corners_[v].next;
        const UVPoint &a = points_[before], &b = points_[v], &c = points_[after];
        const TriangleDepth depth(a, b, c);
        const TriangleRegion triangle(a, b, c, 0.0);
        auto inTriangle = [&](const PointBounds& node) { return triangle.mayMeet(node); };
        CoveringDepth deepest(before, after);
        tree_.find(earBox(a, b, c, alongMargin(a, c)), v, inTriangle, [&](int w, const UVPoint& p) {
            if (w != v && w != before && w != after) deepest.offer(w, depth.of(p));
            return false;
        });
        return deepest;
    }

    // Where no ear is left the loop crosses itself (the two sides of a slot narrower than a float
    // step cross each other): the convex corner whose triangle other points reach least into, the
    // first such, or -1. Its triangle covers no more than that crossing leaves in doubt.
    int leastCoveringCorner() {
        if (!depthsKept_) depths_.assign(points_.size(), CoveringDepth{});
        depthsKept_ = true;
        LeastCoveringCorner least;
        for (int v = 0; v < static_cast<int>(points_.size()); ++v) {
            const Corner& corner = corners_[v];
            if (corner.standing != Standing::Blocked) continue;
            CoveringDepth& depth = depths_[v];
            if (!depth.holdsFor(corner.prev, corner.next, [&](int w) { return corners_[w].standing != Standing::Gone; }))
                depth = deepestInside(v);
            least.offer(v, depth.depth);
        }
        return least.corner;
    }

    const UVLoop& points_;
    const std::vector<int>& kept_;
    std::vector<Corner>& corners_;  // by point index
    LoopPointTree& tree_;
    BestIndexTree<EarKey, EarKey::BranchlessLess>& ranking_;
    std::vector<CoveringDepth>& depths_;
    bool depthsKept_ = false;  // whether depths_ holds this loop's
};

bool allFinite(const UVLoop& loop) {
    for (const UVPoint& p : loop)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

}  // namespace

void triangulateLoop(const UVLoop& loop, TriCallback& callback) {
    if (loop.size() > kStackLoopPoints) {
        EarClipWorkspace workspace;
        return triangulateLoop(loop, callback, workspace);
    }
    if (loop.size() >= 3 && allFinite(loop)) clipSmallLoop(loop, callback);
}

void triangulateLoop(const UVLoop& loop, TriCallback& callback, EarClipWorkspace& workspace) {
    // A small loop is clipped on the stack, a larger one scanned in the workspace's room.
    if (loop.size() <= kStackLoopPoints) return triangulateLoop(loop, callback);
    if (loop.size() > static_cast<size_t>(INT_MAX / 2) || !allFinite(loop)) return;
    EarClipWorkspace::Buffers& buffers = workspace.buffers();
    if (loop.size() <= kSmallLoopPoints) return buffers.smallLoops.clip(loop, callback);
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
