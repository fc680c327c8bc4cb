#include "geometry/nurbs/trims/EarClipping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

// The sign of (b - a) x (c - a), 0 only where it lies within the round-off of its double
// products: orientationSign's absolute tolerance takes a corner a float step off the line of
// two points a float step apart for a point on it, which at coordinates of 10 or more is a
// corner of real area.
int roundOffSign(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    const double left = (b.x - a.x) * (c.y - a.y), right = (c.x - a.x) * (b.y - a.y);
    const double cross = left - right;
    if (std::fabs(cross) <= 8.0 * DBL_EPSILON * (std::fabs(left) + std::fabs(right))) return 0;
    return cross < 0.0 ? -1 : 1;
}

// p inside the triangle a, b, c (of either orientation) by roundOffSign.
bool isInsideByRoundOff(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVPoint& p) {
    const int side = roundOffSign(a, b, p);
    return side != 0 && roundOffSign(b, c, p) == side && roundOffSign(c, a, p) == side;
}

// p between a and c and so near the line a-c that a, p, c make a sliver.
bool liesAlong(const UVPoint& a, const UVPoint& c, const UVPoint& p) {
    const double along = (p.x - a.x) * (c.x - a.x) + (p.y - a.y) * (c.y - a.y);
    const double length = (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y);
    return along > 0.0 && along < length && makesSliver(a, p, c);
}

struct EarClipper {
    const UVLoop& points;
    std::vector<int> active, prev, next;

    explicit EarClipper(const UVLoop& loop) : points(loop) {
        const int n = static_cast<int>(loop.size());
        active.resize(n);
        prev.resize(n);
        next.resize(n);
        for (int i = 0; i < n; ++i) {
            active[i] = i;
            prev[i] = i == 0 ? n - 1 : i - 1;
            next[i] = i == n - 1 ? 0 : i + 1;
        }
    }

    // An ear by the signs of round-off alone: a convex corner whose triangle holds no other
    // point and whose diagonal passes through none (a reflex vertex there would leave the
    // triangle reaching past the loop's edge). orientationSign's tolerance takes a corner a
    // float step off the line of points a float step apart for no corner, and a point a float
    // step inside such a triangle for one outside, so that ears by it may overlap where such
    // points lie at coordinates of 10 or more.
    bool isEarByRoundOff(int v) const {
        const UVPoint& a = points[prev[v]];
        const UVPoint& b = points[v];
        const UVPoint& c = points[next[v]];
        if (roundOffSign(a, b, c) != -1) return false;
        // Signs that are not 0 are exact, so a point outside the triangle's box lies outside it.
        const double left = std::min({a.x, b.x, c.x}), right = std::max({a.x, b.x, c.x});
        const double bottom = std::min({a.y, b.y, c.y}), top = std::max({a.y, b.y, c.y});
        for (int w : active) {
            if (w == v || w == prev[v] || w == next[v]) continue;
            const UVPoint& p = points[w];
            const bool inBox = left <= p.x && p.x <= right && bottom <= p.y && p.y <= top;
            if ((inBox && isInsideByRoundOff(a, b, c, p)) || isStrictlyInsideSegment(a, c, p)) return false;
        }
        return true;
    }

    // How deep the deepest other point lies inside the convex corner v's triangle: the least of
    // its heights over the three sides, 0 where none lies inside.
    double deepestInside(int v) const {
        const UVPoint* corner[3] = {&points[prev[v]], &points[v], &points[next[v]]};
        double deepest = 0.0;
        for (int w : active) {
            if (w == v || w == prev[v] || w == next[v]) continue;
            const UVPoint& p = points[w];
            double depth = HUGE_VAL;
            for (int i = 0; i < 3; ++i) {
                const UVPoint &a = *corner[i], &b = *corner[(i + 1) % 3];
                const double length = std::hypot(b.x - a.x, b.y - a.y);
                // Inside a clockwise triangle lies right of each side.
                const double height = ((b.y - a.y) * (p.x - a.x) - (b.x - a.x) * (p.y - a.y)) / length;
                depth = std::min(depth, height);
            }
            deepest = std::max(deepest, depth);
        }
        return deepest;
    }

    // Where no ear is left the loop crosses itself (the two sides of a slot narrower than a float
    // step cross each other): the convex corner whose triangle other points reach least into,
    // or -1. Its triangle covers no more than that crossing leaves in doubt.
    int leastCoveringCorner() const {
        int best = -1;
        double bestDepth = HUGE_VAL;
        for (size_t k = 0; k < active.size(); ++k) {
            const int v = active[k];
            if (roundOffSign(points[prev[v]], points[v], points[next[v]]) != -1) continue;
            const double depth = deepestInside(v);
            if (depth < bestDepth) {
                bestDepth = depth;
                best = static_cast<int>(k);
            }
        }
        return best;
    }

    // An ear that is no sliver and whose diagonal runs along no other point, which would be
    // left to make one: where trim points lie along an edge, such ears join them to the
    // corners off it.
    bool isCleanEar(int v) const {
        const UVPoint& a = points[prev[v]];
        const UVPoint& c = points[next[v]];
        if (makesSliver(a, points[v], c)) return false;
        for (int w : active)
            if (w != v && w != prev[v] && w != next[v] && liesAlong(a, c, points[w])) return false;
        return true;
    }

    // Whether the corner v lies on its own diagonal by the trim predicates: its ear would have
    // no area, and clipping it would leave v inside the diagonal, a T-vertex of the triangle
    // across it. A piece of hole edge a float step long that points straight at a cell corner
    // makes such an ear with that corner.
    bool liesOnItsDiagonal(int v) const { return isStrictlyInsideSegment(points[prev[v]], points[next[v]], points[v]); }

    // Index into the active list of the first clean ear, else of the first ear whose corner lies
    // off its diagonal, else of the first ear, else of the least covering corner, else -1.
    int findEar() const {
        int offDiagonal = -1, exact = -1;
        for (size_t k = 0; k < active.size(); ++k) {
            const int v = active[k];
            if (isEarByRoundOff(v)) {
                if (isCleanEar(v)) return static_cast<int>(k);
                if (offDiagonal < 0 && !liesOnItsDiagonal(v)) offDiagonal = static_cast<int>(k);
                if (exact < 0) exact = static_cast<int>(k);
            }
        }
        if (offDiagonal >= 0) return offDiagonal;
        return exact >= 0 ? exact : leastCoveringCorner();
    }
};

}  // namespace

void triangulateLoop(const UVLoop& loop, TriCallback& callback) {
    if (loop.size() < 3) return;
    EarClipper clipper(loop);
    for (size_t remaining = loop.size() - 2; remaining > 0; --remaining) {
        const int entry = clipper.findEar();
        if (entry < 0) return;
        const int v = clipper.active[entry];
        const int before = clipper.prev[v], after = clipper.next[v];
        callback.addTriangle(&loop[v].x, &loop[before].x, &loop[after].x);
        clipper.next[before] = after;
        clipper.prev[after] = before;
        clipper.active.erase(clipper.active.begin() + entry);
    }
}

}  // namespace QUtils
