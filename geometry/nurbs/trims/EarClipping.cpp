#include "geometry/nurbs/trims/EarClipping.h"

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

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

    // Index into the active list of the first ear, or -1.
    int findEar() const {
        for (size_t k = 0; k < active.size(); ++k)
            if (isEar(active[k])) return static_cast<int>(k);
        return -1;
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
