#include "geometry/nurbs/trims/EarClipping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

// How far, in float steps of its coordinates, a corner may lie off the line of its neighbours
// and still make a sliver.
constexpr double kSliverFloatSteps = 4.0;

// Trim points come from float curves, so three of them on one straight edge stray from its line
// by a few float steps of their coordinates, enough to pass for a corner. A triangle of such
// points is a sliver of no real area.
bool isSliver(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    double scale = 0.0, longest = 0.0;
    for (const UVPoint* p : {&a, &b, &c}) scale = std::max({scale, std::fabs(p->x), std::fabs(p->y)});
    for (const auto& e : {std::make_pair(&a, &b), std::make_pair(&b, &c), std::make_pair(&c, &a)})
        longest = std::max(longest, std::hypot(e.second->x - e.first->x, e.second->y - e.first->y));
    const double doubledArea = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    return std::fabs(doubledArea) <= kSliverFloatSteps * FLT_EPSILON * scale * longest;
}

// p between a and c and so near the line a-c that a, p, c make a sliver.
bool liesAlong(const UVPoint& a, const UVPoint& c, const UVPoint& p) {
    const double along = (p.x - a.x) * (c.x - a.x) + (p.y - a.y) * (c.y - a.y);
    const double length = (c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y);
    return along > 0.0 && along < length && isSliver(a, p, c);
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

    // A reflex vertex on the diagonal would leave the triangle reaching past the loop's edge,
    // so the diagonal's inside counts as well as the triangle's.
    bool isEar(int v) const {
        const UVPoint& a = points[prev[v]];
        const UVPoint& b = points[v];
        const UVPoint& c = points[next[v]];
        if (orientationSign(a, b, c) != -1) return false;
        for (int w : active) {
            if (w == v || w == prev[v] || w == next[v]) continue;
            if (isPointInTriangle(a, b, c, points[w]) || isStrictlyInsideSegment(a, c, points[w])) return false;
        }
        return true;
    }

    // An ear that is no sliver and whose diagonal runs along no other point, which would be
    // left to make one: where trim points lie along an edge, such ears join them to the
    // corners off it.
    bool isCleanEar(int v) const {
        const UVPoint& a = points[prev[v]];
        const UVPoint& c = points[next[v]];
        if (isSliver(a, points[v], c)) return false;
        for (int w : active)
            if (w != v && w != prev[v] && w != next[v] && liesAlong(a, c, points[w])) return false;
        return true;
    }

    // Index into the active list of the first clean ear, else of the first ear, else -1: any
    // order of ears covers the loop's area.
    int findEar() const {
        int fallback = -1;
        for (size_t k = 0; k < active.size(); ++k) {
            const int v = active[k];
            if (!isEar(v)) continue;
            if (isCleanEar(v)) return static_cast<int>(k);
            if (fallback < 0) fallback = static_cast<int>(k);
        }
        return fallback;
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
