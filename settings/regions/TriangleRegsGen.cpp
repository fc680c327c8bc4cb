// Regions reordered by recursive halving of triangles: each triangle is cut at the midpoint of
// its long side and the regions whose corners lie in the first half come first.
#include <cstdint>
#include <utility>

#include "settings/regions/RegionGenerators.h"

namespace QUtils {

namespace {

struct Point {
    float x, y;
};

float cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// Whether x lies in the triangle (k, p, q), edges and corners included. The cross products are
// single precision, the comparisons and the sum double precision.
bool inTriangle(Point x, Point k, Point p, Point q) {
    float d = cross(minus(p, k), minus(q, k));
    float u = cross(minus(x, k), minus(q, k));
    float v = cross(minus(p, k), minus(x, k));
    if (d < 0) {
        d = -d;
        u = -u;
        v = -v;
    }
    return double(u) >= 0.0 && double(v) >= 0.0 && double(u) <= double(d) && double(u) + double(v) <= double(d);
}

class TriangleOrder {
public:
    explicit TriangleOrder(RenderRegion* regions) : regions(regions) {}

    // Moves the regions of first..last inside (k, p, q) to the front; returns the last index
    // of the inside part (first - 1 when none is inside).
    int partition(int first, int last, Point k, Point p, Point q) {
        int i = first, e = last;
        while (i <= e) {
            if (inTriangle(corner(i), k, p, q)) {
                i++;
            } else {
                std::swap(regions[i], regions[e]);
                e--;
            }
        }
        return e;
    }

    // p1-p2 is the long side, p3 the opposite corner.
    void halve(int first, int last, Point p1, Point p2, Point p3) {
        if (last - first + 1 < 2) return;
        const Point m{(p1.x + p2.x) * 0.5f, (p1.y + p2.y) * 0.5f};
        const int e = partition(first, last, m, p1, p3);
        if (e == last || e < first) return;
        halve(first, e, p1, p3, m);
        halve(e + 1, last, p3, p2, m);
    }

private:
    Point corner(int i) const { return {float(regions[i].left), float(regions[i].top)}; }

    RenderRegion* regions;
};

}  // namespace

int TriangleRegsGen::arrange() {
    for (int i = 0; i < count; i++) placeCell(i, i % columns, i / columns);
    const float x1 = float(int64_t(left) + imageWidth), y1 = float(int64_t(top) + imageHeight);
    const Point a{float(left), float(top)}, b{float(left), y1}, c{x1, float(top)}, r{x1, y1};
    TriangleOrder order(regions);
    // The lower-left half of the image (diagonal A-R included) first.
    const int e = order.partition(0, count - 1, r, a, b);
    order.halve(0, e, a, r, b);
    order.halve(e + 1, count - 1, r, a, c);
    return 0;
}

}  // namespace QUtils
