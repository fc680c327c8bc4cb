#include "geometry/nurbs/trims/LoopGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace QUtils {

namespace {

bool nearZero(double value) { return -kTrimEpsilon < value && value < kTrimEpsilon; }

// c between a and b, more than the tolerance from both.
bool strictlyBetween(double a, double b, double c) {
    return std::min(a, b) + kTrimEpsilon < c && c < std::max(a, b) - kTrimEpsilon;
}

bool betweenEnds(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    const double length = squaredDistance(a, b);
    return length > squaredDistance(a, c) + kTrimEpsilon && length > squaredDistance(b, c) + kTrimEpsilon;
}

// Indices of the loop's points in order of x, and those x in that order. The sort moves each x
// with its index, so it compares without reaching into the loop, and the order is the one
// sorting the indices by their points' x would give: the same comparisons from the same start.
struct XOrder {
    explicit XOrder(const UVLoop& loop) {
        std::vector<std::pair<double, size_t>> keyed(loop.size());
        for (size_t i = 0; i < keyed.size(); ++i) keyed[i] = {loop[i].x, i};
        std::sort(keyed.begin(), keyed.end(),
                  [](const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) { return a.first < b.first; });
        byX.resize(keyed.size());
        xs.resize(keyed.size());
        for (size_t k = 0; k < keyed.size(); ++k) {
            xs[k] = keyed[k].first;
            byX[k] = keyed[k].second;
        }
    }

    std::vector<size_t> byX;
    std::vector<double> xs;  // xs[k]: the x of point byX[k]
};

// The loop's points in order of x and in a grid of about one point a bucket, to find those
// near an edge through whichever holds fewer points in the edge's reach.
class NearPoints {
public:
    explicit NearPoints(const UVLoop& loop) : order(loop), box(boxOfLoop(loop)) {
        side = std::max<size_t>(1, static_cast<size_t>(std::sqrt(double(loop.size()))));
        columnsPerX = double(side) / (box.right - box.left);
        rowsPerY = double(side) / (box.top - box.bottom);
        lastCell = double(side - 1);
        first.assign(side * side + 1, 0);
        for (const UVPoint& p : loop) ++first[bucket(p.x, p.y) + 1];
        for (size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
        std::vector<size_t> fill(first.begin(), first.end() - 1);
        bucketRanks.resize(loop.size());
        bucketXs.resize(loop.size());
        for (size_t rank = 0; rank < loop.size(); ++rank) {
            const UVPoint& p = loop[order.byX[rank]];
            const size_t at = fill[bucket(p.x, p.y)]++;
            bucketRanks[at] = rank;
            bucketXs[at] = p.x;
        }
        size_t held = 0;  // buckets that hold a point
        for (size_t k = 0; k + 1 < first.size(); ++k) held += first[k + 1] > first[k];
        pointsSpread = held * kSpreadPoints >= loop.size();
    }

    const XOrder& xOrder() const { return order; }

    // The points with x in [low, high] that may lie strictly inside the edge a-b, in order of x.
    void candidates(const UVPoint& a, const UVPoint& b, double low, double high, std::vector<size_t>& out) const {
        out.clear();
        GridRange range;
        // Where the points spread over the grid, most edges are short and reach a few buckets of
        // few points: those are read without a search. Where they crowd (a small circle of many
        // points), the order by x holds fewer.
        if (pointsSpread) {
            range = gridRange(a, b, low, high);
            if (range.bucketCount() <= kFewBuckets && gridHoldsFewer(range, static_cast<size_t>(kFewPoints) + 1)) {
                fromGrid(range, low, high, out);
                return;
            }
        }
        const std::vector<double>& xs = order.xs;
        const auto xsFirst = std::lower_bound(xs.begin(), xs.end(), low);
        const auto xFirst = order.byX.begin() + (xsFirst - xs.begin());
        const auto xEnd = order.byX.begin() + (std::upper_bound(xsFirst, xs.end(), high) - xs.begin());
        if (xEnd - xFirst <= kFewPoints) {
            out.assign(xFirst, xEnd);
            return;
        }
        if (!pointsSpread) range = gridRange(a, b, low, high);
        if (!gridHoldsFewer(range, static_cast<size_t>(xEnd - xFirst)))
            out.assign(xFirst, xEnd);
        else
            fromGrid(range, low, high, out);
    }

private:
    static constexpr std::ptrdiff_t kFewPoints = 16;  // taken as they are, without looking at the grid
    static constexpr size_t kFewBuckets = 4;          // read without looking at the order by x
    static constexpr size_t kSpreadPoints = 16;       // at most, on average, in a bucket that holds any
    static constexpr size_t kFewRanks = 16;           // sorted by insertion

    // Columns c0..c1 and rows r0..r1 of the grid.
    struct GridRange {
        size_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
        size_t bucketCount() const { return (c1 - c0 + 1) * (r1 - r0 + 1); }
    };

    // The buckets that hold every point with x in [low, high] that may lie strictly inside the
    // edge a-b. Such a point lies within 1e-12 / length of the edge's line (its cross product is
    // below 1e-12) and between its ends; the margin covers that and round-off.
    GridRange gridRange(const UVPoint& a, const UVPoint& b, double low, double high) const {
        const double length = std::sqrt(squaredDistance(a, b));
        const double scale = 1.0 + std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)});
        const double margin = 2.0 * kTrimEpsilon / length + 1e-9 * scale;
        return {column(low), column(high), row(std::min(a.y, b.y) - margin), row(std::max(a.y, b.y) + margin)};
    }

    // The points of the range's buckets with x in [low, high], in order of x: their ranks
    // sorted, then turned into points. A bucket holds its ranks in order already; those of a few
    // buckets (most often a handful of ranks) are merged by insertion.
    void fromGrid(const GridRange& range, double low, double high, std::vector<size_t>& out) const {
        for (size_t r = range.r0; r <= range.r1; ++r)
            for (size_t k = first[r * side + range.c0]; k < first[r * side + range.c1 + 1]; ++k)
                if (low <= bucketXs[k] && bucketXs[k] <= high) out.push_back(bucketRanks[k]);
        if (range.bucketCount() > 1) sortRanks(out);
        for (size_t& k : out) k = order.byX[k];
    }

    static void sortRanks(std::vector<size_t>& ranks) {
        if (ranks.size() > kFewRanks) {
            std::sort(ranks.begin(), ranks.end());
            return;
        }
        for (size_t i = 1; i < ranks.size(); ++i) {
            const size_t rank = ranks[i];
            size_t j = i;
            for (; j > 0 && ranks[j - 1] > rank; --j) ranks[j] = ranks[j - 1];
            ranks[j] = rank;
        }
    }

    // Whether the range's buckets hold fewer points than count.
    bool gridHoldsFewer(const GridRange& range, size_t count) const {
        if (range.bucketCount() >= count) return false;
        size_t held = 0;
        for (size_t r = range.r0; r <= range.r1 && held < count; ++r)
            held += first[r * side + range.c1 + 1] - first[r * side + range.c0];
        return held < count;
    }

    // Monotone in its coordinate, so a range of coordinates maps to a range of buckets; a
    // coordinate that is not finite goes to an end, as every one does when the box has no width
    // (the cells per unit are then infinite). A multiplication, not a division: the buckets need
    // only be monotone and the same for the points and the edges.
    // last: count - 1, and as a double, converted once.
    static size_t cellOf(double value, double from, double cellsPerUnit, size_t last, double lastAsDouble) {
        const double at = (value - from) * cellsPerUnit;
        if (!(at > 0.0)) return 0;
        if (!(at < lastAsDouble)) return last;
        return static_cast<size_t>(at);
    }
    size_t column(double x) const { return cellOf(x, box.left, columnsPerX, side - 1, lastCell); }
    size_t row(double y) const { return cellOf(y, box.bottom, rowsPerY, side - 1, lastCell); }
    size_t bucket(double x, double y) const { return row(y) * side + column(x); }

    const XOrder order;
    UVBox box;
    size_t side = 1;
    double columnsPerX = 0.0, rowsPerY = 0.0;
    double lastCell = 0.0;  // side - 1
    bool pointsSpread = false;  // whether the buckets that hold points hold few each
    std::vector<size_t> first;  // first[k]: where bucket k starts in the two below; row-major
    // By bucket, in order of x within each: the points' ranks in that order, and their x, so
    // that a scan of a bucket reads on in memory rather than across the loop.
    std::vector<size_t> bucketRanks;
    std::vector<double> bucketXs;
};

// The loop with each of its own vertices that lies strictly inside one of its edges put into
// that edge, in order along it. Only the points within the edge's span of x, and near its span
// of y, are tried.
UVLoop withTouchingVerticesOnEdges(const UVLoop& loop, const NearPoints& nearPoints) {
    const size_t n = loop.size();
    std::vector<size_t> near;
    UVLoop out;
    out.reserve(n);
    std::vector<std::pair<double, UVPoint>> onEdge;  // by distance from the edge's start
    for (size_t i = 0; i < n; ++i) {
        const UVPoint& a = loop[i];
        const UVPoint& b = loop[nextIndex(i, n)];
        out.push_back(a);
        onEdge.clear();
        nearPoints.candidates(a, b, std::min(a.x, b.x) - kTrimEpsilon, std::max(a.x, b.x) + kTrimEpsilon, near);
        for (const size_t k : near)
            if (isStrictlyInsideSegment(a, b, loop[k])) onEdge.push_back({squaredDistance(a, loop[k]), loop[k]});
        std::sort(onEdge.begin(), onEdge.end(),
                  [](const std::pair<double, UVPoint>& l, const std::pair<double, UVPoint>& r) { return l.first < r.first; });
        for (const std::pair<double, UVPoint>& e : onEdge) out.push_back(e.second);
    }
    return out;
}

// The pairs (i, j), i + 1 < j, of the loop's points that coincide, in order of i, then j;
// byX is the loop's order by x. Coinciding points lie in one run of points each within the
// tolerance in x of the one before; a run is paired in order of y, so that a column of many
// points at one x (holes lined up in a column) costs its length, not its square.
void coincidentPairs(const UVLoop& loop, const XOrder& byX, std::vector<std::pair<size_t, size_t>>& pairs) {
    const std::vector<size_t>& order = byX.byX;
    const std::vector<double>& xs = byX.xs;
    pairs.clear();
    std::vector<size_t> run;
    for (size_t first = 0, end = 0; first < order.size(); first = end) {
        for (end = first + 1; end < order.size() && xs[end] - xs[end - 1] < kTrimEpsilon;) ++end;
        if (end - first < 2) continue;
        run.assign(order.begin() + first, order.begin() + end);
        std::sort(run.begin(), run.end(), [&](size_t p, size_t q) { return loop[p].y < loop[q].y; });
        for (size_t k = 0; k < run.size(); ++k)
            for (size_t m = k + 1; m < run.size() && loop[run[m]].y - loop[run[k]].y < kTrimEpsilon; ++m) {
                const size_t i = std::min(run[k], run[m]), j = std::max(run[k], run[m]);
                if (i + 1 < j && pointsCoincide(loop[i], loop[j])) pairs.push_back({i, j});
            }
    }
    std::sort(pairs.begin(), pairs.end());
}

// Running sums of a loop's doubled-area terms, to bound the area of the two parts a cut at two
// of its points leaves without walking them: each part's sum is a difference of running sums
// plus its closing term, to within the sums' round-off.
class LoopAreaSums {
public:
    explicit LoopAreaSums(const UVLoop& loop) : loop(loop), sums(loop.size() + 1, 0.0) {
        double magnitude = 0.0;
        for (size_t k = 0; k < loop.size(); ++k) {
            const double term = edgeTerm(k, nextIndex(k, loop.size()));
            sums[k + 1] = sums[k] + term;
            magnitude += std::fabs(term);
        }
        roundOff = 4.0 * DBL_EPSILON * magnitude * double(loop.size() + 1);
    }

    // Whether the part from point i to point j - 1, or the rest from j round to i - 1, runs
    // counter-clockwise beyond any round-off (i + 1 < j < size).
    bool partRunsCounterClockwise(size_t i, size_t j) const {
        const size_t n = loop.size();
        const double inner = sums[j - 1] - sums[i] + edgeTerm(j - 1, i);
        const double rest = i == 0 ? sums[n - 1] - sums[j] + edgeTerm(n - 1, j)
                                   : sums[n] - sums[j] + sums[i - 1] + edgeTerm(i - 1, j);
        return inner > kTrimEpsilon + roundOff || rest > kTrimEpsilon + roundOff;
    }

private:
    double edgeTerm(size_t from, size_t to) const {
        return (loop[to].x + loop[from].x) * (loop[to].y - loop[from].y);
    }

    const UVLoop& loop;
    std::vector<double> sums;  // sums[k]: the terms of the edges from points 0 .. k - 1
    double roundOff;
};

}  // namespace

void TriCallback::addTriangle(const double*, const double*, const double*) {}
TriCallback::~TriCallback() = default;

int orientationSign(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    const double cross = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (nearZero(cross)) return 0;
    return cross < 0.0 ? -1 : 1;
}

bool isStrictlyInsideSegment(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    return orientationSign(a, b, c) == 0 && betweenEnds(a, b, c);
}

bool segmentsCrossProperly(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVPoint& d) {
    return orientationSign(a, b, c) * orientationSign(a, b, d) < 0 &&
           orientationSign(c, d, a) * orientationSign(c, d, b) < 0;
}

bool pointsCoincide(const UVPoint& a, const UVPoint& b) { return nearZero(a.x - b.x) && nearZero(a.y - b.y); }

bool intersectLines(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVPoint& d, UVPoint& out) {
    const double denominator = (b.y - a.y) * (d.x - c.x) - (b.x - a.x) * (d.y - c.y);
    if (nearZero(denominator)) return false;
    const double t = ((c.y - a.y) * (d.x - c.x) - (c.x - a.x) * (d.y - c.y)) / denominator;
    out = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    return true;
}

bool crossesAtSharedVertex(const UVPoint& apex, const UVPoint& bp, const UVPoint& bn, const UVPoint& ap,
                           const UVPoint& an) {
    const int corner = orientationSign(bp, apex, bn);
    auto inside = [&](const UVPoint& x) {
        return orientationSign(bp, apex, x) == corner && orientationSign(apex, bn, x) == corner;
    };
    return inside(ap) != inside(an);
}

bool isPointInTriangle(const UVPoint& a, const UVPoint& b, const UVPoint& c, const UVPoint& p) {
    const int sign = orientationSign(a, b, c);
    return orientationSign(a, b, p) == sign && orientationSign(b, c, p) == sign && orientationSign(c, a, p) == sign;
}

// A far point off every axis, so the ray meets grid-aligned vertices only by accident.
UVPoint loopRayEnd(const UVPoint& p) { return {p.x + 12341341.12345, p.y + 13343434.14541}; }

bool edgeCrossesRay(const UVPoint& a, const UVPoint& b, int side, const UVPoint& p, const UVPoint& far) {
    return side * orientationSign(a, b, far) < 0 && orientationSign(p, far, a) * orientationSign(p, far, b) < 0;
}

bool boxOffRayLine(const UVBox& box, const UVPoint& p, const UVPoint& far) {
    // orientationSign(p, far, c) computes dx (c.y - p.y) - (c.x - p.x) dy in three roundings,
    // off its exact value by at most 3.01 ulp of |dx (c.y - p.y)| + |(c.x - p.x) dy|; 1e-15 of
    // that sum (about 9 ulp) bounds it over the box, and its own round-off too. The exact value
    // is linear, so it is least at a corner: corners beyond twice the bound and the tolerance
    // put every point beyond the tolerance with the same sign.
    const double dx = far.x - p.x, dy = far.y - p.y;
    const double spanX = std::max(std::fabs(box.left - p.x), std::fabs(box.right - p.x));
    const double spanY = std::max(std::fabs(box.bottom - p.y), std::fabs(box.top - p.y));
    const double beyond = 2.0 * 1e-15 * (std::fabs(dx) * spanY + std::fabs(dy) * spanX) + kTrimEpsilon;
    auto cross = [&](double x, double y) { return dx * (y - p.y) - (x - p.x) * dy; };
    const double c0 = cross(box.left, box.bottom), c1 = cross(box.left, box.top), c2 = cross(box.right, box.bottom),
                 c3 = cross(box.right, box.top);
    return (c0 > beyond && c1 > beyond && c2 > beyond && c3 > beyond) ||
           (c0 < -beyond && c1 < -beyond && c2 < -beyond && c3 < -beyond);
}

bool isPointInLoop(const UVLoop& loop, const UVPoint& p) {
    const size_t n = loop.size();
    const UVPoint far = loopRayEnd(p);
    int crossings = 0;
    for (size_t i = 0; i < n; ++i) {
        const UVPoint& a = loop[i];
        const UVPoint& b = loop[nextIndex(i, n)];
        if (pointsCoincide(p, a)) return true;
        const int side = orientationSign(a, b, p);
        if (side == 0 && betweenEnds(a, b, p)) return true;
        if (edgeCrossesRay(a, b, side, p, far)) ++crossings;
    }
    return crossings % 2 == 1;
}

double doubledSignedArea(const UVLoop& loop) {
    double area = 0.0;
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) {
        const UVPoint& cur = loop[i];
        const UVPoint& next = loop[nextIndex(i, n)];
        area += (next.x + cur.x) * (next.y - cur.y);
    }
    return area;
}

UVBox boxOfLoop(const UVLoop& loop) {
    UVBox box{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    for (const UVPoint& p : loop) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.bottom = std::min(box.bottom, p.y);
        box.top = std::max(box.top, p.y);
    }
    return box;
}

void removeRepeatedPoints(UVLoop& loop) {
    size_t kept = 0;
    for (size_t i = 0; i < loop.size();) {
        size_t j = i + 1;
        while (j < loop.size() && pointsCoincide(loop[j], loop[i])) ++j;
        loop[kept++] = loop[i];
        i = j;
    }
    loop.resize(kept);
}

void removeRepeatedPointsAround(UVLoop& loop) {
    removeRepeatedPoints(loop);
    while (loop.size() > 1 && pointsCoincide(loop.back(), loop.front())) loop.pop_back();
}

namespace {

// Whether the loop turns straight back at b: c lies on the line a-b, on a's side of b.
bool turnsBack(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    return orientationSign(a, b, c) == 0 && (a.x - b.x) * (c.x - b.x) + (a.y - b.y) * (c.y - b.y) > 0.0;
}

}  // namespace

void removeSpurs(UVLoop& loop) {
    removeRepeatedPointsAround(loop);
    // A stack of the points kept, in place: the first `kept` points. Each new point first takes
    // back the tips it walks back over; the stack never grows past the points read.
    size_t kept = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const UVPoint p = loop[i];
        while (kept >= 2 && turnsBack(loop[kept - 2], loop[kept - 1], p)) --kept;
        if (kept == 0 || !pointsCoincide(loop[kept - 1], p)) loop[kept++] = p;
    }
    // Then the spurs across the loop's start, from its end and from its front; each pass drops a
    // point, so this ends.
    size_t first = 0;
    while (kept - first >= 3) {
        const UVPoint &a = loop[kept - 2], &b = loop[kept - 1], &c = loop[first], &d = loop[first + 1];
        if (pointsCoincide(b, c) || turnsBack(a, b, c))
            --kept;
        else if (turnsBack(b, c, d))
            ++first;
        else
            break;
    }
    if (kept - first < 3) first = kept;
    loop.resize(kept);
    loop.erase(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(first));
}

AxisSortedPoints::AxisSortedPoints(const UVLoop& points) : byX(points), byY(points) {
    std::sort(byX.begin(), byX.end(), [](const UVPoint& l, const UVPoint& r) { return l.x < r.x; });
    std::sort(byY.begin(), byY.end(), [](const UVPoint& l, const UVPoint& r) { return l.y < r.y; });
}

UVLoop withPointsOnAxisEdges(const UVLoop& loop, const UVLoop& points) {
    return withPointsOnAxisEdges(loop, AxisSortedPoints(points));
}

UVLoop withPointsOnAxisEdges(const UVLoop& loop, const AxisSortedPoints& points) {
    // Only the points within an edge's span along it can lie inside it, so each edge looks at
    // those alone.
    const UVLoop &byX = points.byX, &byY = points.byY;
    auto within = [](const UVLoop& sorted, double low, double high, auto along) {
        auto first = std::upper_bound(sorted.begin(), sorted.end(), low, [&](double v, const UVPoint& p) { return v < along(p); });
        auto last = std::lower_bound(first, sorted.end(), high, [&](const UVPoint& p, double v) { return along(p) < v; });
        return std::make_pair(first, last);
    };
    const auto alongX = [](const UVPoint& p) { return p.x; };
    const auto alongY = [](const UVPoint& p) { return p.y; };
    UVLoop out;
    out.reserve(loop.size());
    std::vector<std::pair<double, UVPoint>> onEdge;  // by distance from the edge's start
    for (size_t i = 0; i < loop.size(); ++i) {
        const UVPoint& a = loop[i];
        const UVPoint& b = loop[nextIndex(i, loop.size())];
        out.push_back(a);
        onEdge.clear();
        // Both ends within the tolerance of a point's line: an edge along y, or one along x.
        if (nearZero(a.x - b.x)) {
            const auto range = within(byY, std::min(a.y, b.y) + kTrimEpsilon, std::max(a.y, b.y) - kTrimEpsilon, alongY);
            for (auto p = range.first; p != range.second; ++p)
                if (nearZero(a.x - p->x) && nearZero(b.x - p->x) && strictlyBetween(a.y, b.y, p->y))
                    onEdge.push_back({std::fabs(p->y - a.y), *p});
        } else if (nearZero(a.y - b.y)) {
            const auto range = within(byX, std::min(a.x, b.x) + kTrimEpsilon, std::max(a.x, b.x) - kTrimEpsilon, alongX);
            for (auto p = range.first; p != range.second; ++p)
                if (nearZero(a.y - p->y) && nearZero(b.y - p->y) && strictlyBetween(a.x, b.x, p->x))
                    onEdge.push_back({std::fabs(p->x - a.x), *p});
        }
        std::sort(onEdge.begin(), onEdge.end(),
                  [](const std::pair<double, UVPoint>& l, const std::pair<double, UVPoint>& r) { return l.first < r.first; });
        for (const std::pair<double, UVPoint>& e : onEdge) out.push_back(e.second);
    }
    return out;
}

bool isOwnOnlyLobe(const UVLoop& loop) {
    const size_t n = loop.size();
    if (n < 3 || n > kFewLobePoints) return false;
    for (size_t i = 0; i < n; ++i) {
        const UVPoint &a = loop[i], &b = loop[nextIndex(i, n)];
        // Points inside the edge lie within kSegmentReach of it, and those that coincide with a
        // within the tolerance of a: the edge's box widened by more, round-off counted, holds
        // every point either test can hold for.
        const double margin = 2.0 * kSegmentReach + 1e-9 * std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)});
        const UVBox near{std::min(a.x, b.x) - margin, std::max(a.x, b.x) + margin, std::min(a.y, b.y) - margin,
                         std::max(a.y, b.y) + margin};
        for (size_t k = 0; k < n; ++k) {
            const UVPoint& c = loop[k];
            if (!near.holds(c)) continue;
            if (isStrictlyInsideSegment(a, b, c) || (k > i && pointsCoincide(a, c))) return false;
        }
    }
    return std::fabs(doubledSignedArea(loop)) > kTrimEpsilon;
}

void splitAtTouchingPoints(const UVLoop& loop, UVLoopList& out) {
    const NearPoints nearPoints(loop);
    std::vector<UVLoop> pending{withTouchingVerticesOnEdges(loop, nearPoints)};
    // The first lobe is the loop itself while no point has been put in or taken out, and then
    // the loop's order by x serves it.
    bool firstIsLoop = pending.back().size() == loop.size();
    std::vector<std::pair<size_t, size_t>> pairs;
    UVLoop inner, rest;
    while (!pending.empty()) {
        UVLoop lobe = std::move(pending.back());
        pending.pop_back();
        removeRepeatedPointsAround(lobe);
        const bool isLoop = firstIsLoop && lobe.size() == loop.size();
        firstIsLoop = false;
        if (lobe.size() < 3) continue;
        coincidentPairs(lobe, isLoop ? nearPoints.xOrder() : XOrder(lobe), pairs);
        const LoopAreaSums sums(lobe);
        bool cut = false;
        for (const std::pair<size_t, size_t>& pair : pairs) {
            if (sums.partRunsCounterClockwise(pair.first, pair.second)) continue;
            inner.assign(lobe.begin() + pair.first, lobe.begin() + pair.second);
            rest.assign(lobe.begin() + pair.second, lobe.end());
            rest.insert(rest.end(), lobe.begin(), lobe.begin() + pair.first);
            // A counter-clockwise part is a hole joined to the rest (a bridge, or a hole
            // touching the boundary): cut there, it would be left as a loop of its own.
            if (doubledSignedArea(inner) > kTrimEpsilon || doubledSignedArea(rest) > kTrimEpsilon) continue;
            pending.push_back(inner);
            pending.push_back(rest);
            cut = true;
            break;
        }
        // Each cut leaves two shorter loops, so the splitting ends.
        if (!cut && std::fabs(doubledSignedArea(lobe)) > kTrimEpsilon) out.push_back(std::move(lobe));
    }
}

}  // namespace QUtils
