#include "geometry/nurbs/trims/HoleBridging.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <utility>

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

// Room for the round-off of the cell arithmetic, relative to a cell.
constexpr double kCellSlack = 1e-9;
// The direction of the ray of the point-in-loop test: towards its far point.
const UVPoint kRayDirection{12341341.12345, 13343434.14541};
// Cells of the grid: about one for every two points, at most this many.
constexpr size_t kMostCells = size_t(1) << 20;

struct Segment {
    UVPoint a, b;
    int32_t loop;  // 0 the outer loop, k + 1 hole k, -1 a cut
};

// A grid of nearly square cells over the box of the points; a coordinate past an edge of the
// box (or not a number) falls into the edge cell.
class CellGrid {
public:
    CellGrid(double x0, double y0, double x1, double y1, size_t points) : x0(x0), y0(y0), x1(x1), y1(y1) {
        const double w = x1 - x0, h = y1 - y0, target = double(std::max<size_t>(points / 2, 1));
        const double side = w > 0 && h > 0 ? std::sqrt(w * h / target) : std::max(w, h) / target;
        columns = side > 0 ? clampCount(std::ceil(w / side)) : 1;
        rows = side > 0 ? clampCount(std::ceil(h / side)) : 1;
        while (columns * rows > kMostCells) {
            columns = std::max<size_t>(columns / 2, 1);
            rows = std::max<size_t>(rows / 2, 1);
        }
        cellW = w > 0 ? w / double(columns) : 1.0;
        cellH = h > 0 ? h / double(rows) : 1.0;
    }

    size_t cellCount() const { return columns * rows; }
    size_t column(double x) const { return index((x - x0) / cellW, columns); }
    size_t row(double y) const { return index((y - y0) / cellH, rows); }
    size_t cellOf(const UVPoint& p) const { return column(p.x) * rows + row(p.y); }
    double smallerSide() const { return std::min(cellW, cellH); }
    size_t span() const { return std::max(columns, rows); }

    // Calls visit(cell) for every cell with a point within margin of the segment a-b.
    template <class Visit>
    void forCellsAlong(const UVPoint& a, const UVPoint& b, double margin, Visit visit) const {
        margin += kCellSlack * (cellW + cellH);
        const double xLow = std::min(a.x, b.x), xHigh = std::max(a.x, b.x);
        const double dx = b.x - a.x, dy = b.y - a.y;
        auto yAt = [&](double x) {
            x = std::min(std::max(x, xLow), xHigh);
            return dx != 0.0 ? a.y + (x - a.x) * (dy / dx) : a.y;
        };
        const size_t first = column(xLow - margin), last = column(xHigh + margin);
        for (size_t c = first; c <= last; ++c) {
            const double left = x0 + double(c) * cellW, right = left + cellW;
            double yLow, yHigh;
            if (dx == 0.0 || !std::isfinite(dy / dx)) {
                yLow = std::min(a.y, b.y);
                yHigh = std::max(a.y, b.y);
            } else {
                const double ya = yAt(left - margin), yb = yAt(right + margin);
                yLow = std::min(ya, yb);
                yHigh = std::max(ya, yb);
            }
            const size_t top = row(yHigh + margin);
            for (size_t r = row(yLow - margin); r <= top; ++r) visit(c * rows + r);
        }
    }

    // Calls visit(cell) for every cell ring cells away from p's (in the larger of the two
    // directions) that lies in the grid.
    template <class Visit>
    void forCellsOnRing(const UVPoint& p, size_t ring, Visit visit) const {
        const long c0 = long(column(p.x)), r0 = long(row(p.y)), d = long(ring);
        auto at = [&](long c, long r) {
            if (c >= 0 && r >= 0 && c < long(columns) && r < long(rows)) visit(size_t(c) * rows + size_t(r));
        };
        if (d == 0) {
            at(c0, r0);
            return;
        }
        for (long c = c0 - d; c <= c0 + d; ++c) {
            at(c, r0 - d);
            at(c, r0 + d);
        }
        for (long r = r0 - d + 1; r <= r0 + d - 1; ++r) {
            at(c0 - d, r);
            at(c0 + d, r);
        }
    }

    const double x0, y0, x1, y1;

private:
    static size_t clampCount(double count) { return count >= 1024.0 ? 1024 : count >= 1.0 ? size_t(count) : 1; }
    static size_t index(double at, size_t count) {
        if (!(at >= 0.0)) return 0;
        return at >= double(count) ? count - 1 : size_t(at);
    }

    size_t columns = 1, rows = 1;
    double cellW = 1.0, cellH = 1.0;
};

// The outer loop as a linked ring of nodes, each at a point; joining a hole links its points in
// and adds one more node at each end of the cut.
class HoleBridger {
public:
    HoleBridger(const UVLoop& outer, const std::vector<const UVLoop*>& holes);
    UVLoop run();

private:
    bool bridge(size_t hole);
    // Whether the cut from h to o runs inside the area: crosses no edge, passes through no
    // vertex, and its middle lies inside the outer loop and off every hole.
    bool cutIsClear(const UVPoint& h, const UVPoint& o);
    bool middleIsInside(const UVPoint& p);
    // The node of point o whose corner the cut towards h enters; the first when none does.
    uint32_t nodeFacing(uint32_t o, const UVPoint& h) const;
    void join(size_t hole, uint32_t holePoint, uint32_t node);
    void addSegment(const UVPoint& a, const UVPoint& b, int32_t loop);
    void addCandidate(uint32_t point) { candidateCells[grid.cellOf(points[point])].push_back(point); }
    uint32_t addNode(uint32_t point);

    std::vector<UVPoint> points;        // the outer loop's, then each hole's
    std::vector<uint32_t> holeStart;    // first point of each hole, and the end
    std::vector<uint32_t> next, prev, origin, firstNode, sameNext;  // nodes; firstNode by point
    CellGrid grid;
    std::vector<Segment> segments;
    std::vector<std::vector<uint32_t>> segmentCells, pointCells, candidateCells;
    std::vector<uint64_t> segmentSeen;  // query stamp per segment
    uint64_t query = 0;
    std::vector<char> holeParity, holeTouched;  // of the ray's crossings, per hole
    std::vector<size_t> touchedHoles;
};

CellGrid boxOf(const UVLoop& outer, const std::vector<const UVLoop*>& holes) {
    UVBox box = boxOfLoop(outer);
    size_t count = outer.size();
    for (const UVLoop* hole : holes) {
        const UVBox holeBox = boxOfLoop(*hole);
        box = {std::min(box.left, holeBox.left), std::max(box.right, holeBox.right),
               std::min(box.bottom, holeBox.bottom), std::max(box.top, holeBox.top)};
        count += hole->size();
    }
    return CellGrid(box.left, box.bottom, box.right, box.top, count);
}

HoleBridger::HoleBridger(const UVLoop& outer, const std::vector<const UVLoop*>& holes)
    : points(outer), grid(boxOf(outer, holes)) {
    for (const UVLoop* hole : holes) {
        holeStart.push_back(uint32_t(points.size()));
        points.insert(points.end(), hole->begin(), hole->end());
    }
    holeStart.push_back(uint32_t(points.size()));
    const uint32_t count = uint32_t(points.size()), outerCount = uint32_t(outer.size());
    next.assign(count, 0);
    prev.assign(count, 0);
    origin.resize(count);
    sameNext.assign(count, UINT32_MAX);
    firstNode.resize(count);
    for (uint32_t i = 0; i < count; ++i) origin[i] = firstNode[i] = i;
    for (uint32_t i = 0; i < outerCount; ++i) {
        next[i] = i + 1 == outerCount ? 0 : i + 1;
        prev[i] = i == 0 ? outerCount - 1 : i - 1;
    }
    // Every loop edge, and one cut per hole.
    segments.reserve(points.size() + holes.size());
    segmentSeen.reserve(points.size() + holes.size());
    segmentCells.resize(grid.cellCount());
    pointCells.resize(grid.cellCount());
    candidateCells.resize(grid.cellCount());
    holeParity.assign(holes.size(), 0);
    holeTouched.assign(holes.size(), 0);
    for (size_t k = 0; k <= holes.size(); ++k) {
        const uint32_t start = k == 0 ? 0 : holeStart[k - 1], end = k == 0 ? outerCount : holeStart[k];
        for (uint32_t i = start; i < end; ++i) {
            addSegment(points[i], points[i + 1 == end ? start : i + 1], int32_t(k));
            pointCells[grid.cellOf(points[i])].push_back(i);
        }
    }
    for (uint32_t i = 0; i < outerCount; ++i) addCandidate(i);
}

void HoleBridger::addSegment(const UVPoint& a, const UVPoint& b, int32_t loop) {
    const uint32_t id = uint32_t(segments.size());
    segments.push_back({a, b, loop});
    segmentSeen.push_back(0);
    grid.forCellsAlong(a, b, 0.0, [&](size_t cell) { segmentCells[cell].push_back(id); });
}

uint32_t HoleBridger::addNode(uint32_t point) {
    const uint32_t node = uint32_t(next.size());
    next.push_back(0);
    prev.push_back(0);
    origin.push_back(point);
    sameNext.push_back(sameNext[firstNode[point]]);
    sameNext[firstNode[point]] = node;
    return node;
}

bool HoleBridger::middleIsInside(const UVPoint& p) {
    ++query;
    touchedHoles.clear();
    bool onOuter = false, outerParity = false, onHole = false;
    const UVPoint far{p.x + kRayDirection.x, p.y + kRayDirection.y};
    // Points on an edge or a vertex: only edges passing near p can hold it.
    grid.forCellsAlong(p, p, kSegmentReach, [&](size_t cell) {
        for (uint32_t id : segmentCells[cell]) {
            const Segment& s = segments[id];
            if (s.loop < 0) continue;
            if (pointsCoincide(p, s.a) || pointsCoincide(p, s.b) || isStrictlyInsideSegment(s.a, s.b, p))
                (s.loop == 0 ? onOuter : onHole) = true;
        }
    });
    if (onHole) return false;
    // Crossings of the ray towards the far point, which leaves the grid's box for good.
    const double t = std::min((grid.x1 - p.x) / kRayDirection.x, (grid.y1 - p.y) / kRayDirection.y);
    if (t > 0.0) {
        const UVPoint end{p.x + t * kRayDirection.x, p.y + t * kRayDirection.y};
        grid.forCellsAlong(p, end, kCellSlack, [&](size_t cell) {
            for (uint32_t id : segmentCells[cell]) {
                const Segment& s = segments[id];
                if (s.loop < 0 || segmentSeen[id] == query) continue;
                segmentSeen[id] = query;
                if (orientationSign(s.a, s.b, p) * orientationSign(s.a, s.b, far) < 0 &&
                    orientationSign(p, far, s.a) * orientationSign(p, far, s.b) < 0) {
                    if (s.loop == 0) {
                        outerParity = !outerParity;
                    } else {
                        const size_t k = size_t(s.loop - 1);
                        if (!holeTouched[k]) touchedHoles.push_back(k);
                        holeTouched[k] = 1;
                        holeParity[k] ^= 1;
                    }
                }
            }
        });
    }
    bool inHole = false;
    for (size_t k : touchedHoles) {
        inHole = inHole || holeParity[k];
        holeParity[k] = holeTouched[k] = 0;
    }
    return (onOuter || outerParity) && !inHole;
}

bool HoleBridger::cutIsClear(const UVPoint& h, const UVPoint& o) {
    if (pointsCoincide(h, o)) return false;
    ++query;
    const double length = std::sqrt((o.x - h.x) * (o.x - h.x) + (o.y - h.y) * (o.y - h.y));
    const double band = std::min(kSegmentReach, std::min(kTrimEpsilon / length, length)) + kTrimEpsilon;
    bool clear = true;
    grid.forCellsAlong(h, o, band, [&](size_t cell) {
        if (!clear) return;
        for (uint32_t id : segmentCells[cell]) {
            if (segmentSeen[id] == query) continue;
            segmentSeen[id] = query;
            if (segmentsCrossProperly(h, o, segments[id].a, segments[id].b)) {
                clear = false;
                return;
            }
        }
        for (uint32_t i : pointCells[cell])
            if (isStrictlyInsideSegment(h, o, points[i])) {
                clear = false;
                return;
            }
    });
    return clear && middleIsInside({(h.x + o.x) * 0.5, (h.y + o.y) * 0.5});
}

uint32_t HoleBridger::nodeFacing(uint32_t o, const UVPoint& h) const {
    for (uint32_t node = firstNode[o]; node != UINT32_MAX; node = sameNext[node]) {
        const UVPoint &p = points[origin[prev[node]]], &v = points[o], &n = points[origin[next[node]]];
        const int corner = orientationSign(p, v, n), s1 = orientationSign(p, v, h), s2 = orientationSign(v, n, h);
        // Clockwise: the inside lies right of both edges at a convex corner, of either at a reflex one.
        const bool inside = corner < 0 ? s1 < 0 && s2 < 0 : corner > 0 ? s1 < 0 || s2 < 0 : s1 < 0;
        if (inside) return node;
    }
    return firstNode[o];
}

void HoleBridger::join(size_t hole, uint32_t h, uint32_t o) {
    const uint32_t start = holeStart[hole], end = holeStart[hole + 1];
    // o, h, the hole backwards round to h again, o again, then on as before.
    const uint32_t after = next[o];
    const uint32_t hAgain = addNode(h), oAgain = addNode(origin[o]);
    for (uint32_t i = start; i < end; ++i) {
        const uint32_t before = i == start ? end - 1 : i - 1;
        next[i] = before;
        prev[before] = i;
    }
    const uint32_t hNext = h + 1 == end ? start : h + 1;  // its turn comes last
    next[hNext] = hAgain;
    prev[hAgain] = hNext;
    next[o] = h;
    prev[h] = o;
    next[hAgain] = oAgain;
    prev[oAgain] = hAgain;
    next[oAgain] = after;
    prev[after] = oAgain;
    for (uint32_t i = start; i < end; ++i) addCandidate(i);
    addSegment(points[h], points[origin[o]], -1);
}

bool HoleBridger::bridge(size_t hole) {
    const uint32_t start = holeStart[hole], end = holeStart[hole + 1];
    std::vector<uint32_t> holeOrder;
    for (uint32_t i = start; i < end; ++i) holeOrder.push_back(i);
    std::stable_sort(holeOrder.begin(), holeOrder.end(), [&](uint32_t a, uint32_t b) { return points[a].x > points[b].x; });
    typedef std::pair<double, uint32_t> Candidate;  // squared distance, point
    for (uint32_t h : holeOrder) {
        const UVPoint& from = points[h];
        std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> nearest;
        // Ring by ring round the hole point's cell: a point not yet taken lies at least ring
        // cells' sides away, so the nearer ones taken so far come first.
        for (size_t ring = 0;; ++ring) {
            const bool lastRing = ring > grid.span();
            if (!lastRing)
                grid.forCellsOnRing(from, ring, [&](size_t cell) {
                    for (uint32_t p : candidateCells[cell]) {
                        const double dx = points[p].x - from.x, dy = points[p].y - from.y;
                        nearest.push({dx * dx + dy * dy, p});
                    }
                });
            const double reach = double(ring) * grid.smallerSide();
            while (!nearest.empty() && (lastRing || nearest.top().first <= reach * reach)) {
                const uint32_t o = nearest.top().second;
                nearest.pop();
                if (!cutIsClear(from, points[o])) continue;
                join(hole, h, nodeFacing(o, from));
                return true;
            }
            if (lastRing) break;
        }
    }
    return false;
}

UVLoop HoleBridger::run() {
    const size_t holeCount = holeStart.size() - 1;
    std::vector<size_t> order;
    std::vector<double> rightmost(holeCount);
    for (size_t k = 0; k < holeCount; ++k) {
        if (holeStart[k] == holeStart[k + 1]) continue;
        order.push_back(k);
        double x = points[holeStart[k]].x;
        for (uint32_t i = holeStart[k]; i < holeStart[k + 1]; ++i) x = std::max(x, points[i].x);
        rightmost[k] = x;
    }
    // Rightmost holes first, so later cuts see the earlier ones as part of the boundary.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rightmost[a] > rightmost[b]; });
    for (size_t k : order) bridge(k);
    UVLoop loop;
    uint32_t node = 0;
    // Every node joins the ring at most once, so a walk longer than the nodes has lost its way.
    for (size_t steps = 0; steps < next.size(); ++steps) {
        loop.push_back(points[origin[node]]);
        node = next[node];
        if (node == 0) break;
    }
    return loop;
}

}  // namespace

UVLoop bridgeHoles(const UVLoop& outer, const std::vector<const UVLoop*>& holes) {
    if (outer.empty()) return outer;
    return HoleBridger(outer, holes).run();
}

}  // namespace QUtils
