#include "geometry/nurbs/trims/EarClipping.h"

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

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
        if (makesSliver(a, points[v], c)) return false;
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
