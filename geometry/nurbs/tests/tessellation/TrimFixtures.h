// Trimmed surfaces of the subdivision tests: straight trim curves, polygon regions, the bent
// patches they lie on, and the check for T-vertices among the triangles.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "geometry/nurbs/TrimData.h"
#include "geometry/nurbs/eval/ControlNet.h"
#include "geometry/nurbs/tests/tessellation/TessellationFixtures.h"
#include "geometry/nurbs/tests/tessellation/TrimShapes.h"
#include "geometry/nurbs/tests/trims/TrimTestUtil.h"
#include "geometry/nurbs/trims/LoopGeometry.h"
#include "qutils/QuilRenderer.h"

namespace tesstest {

// The uneven patch with weights from 1 to 2.2 on its control points.
inline ControlNet rationalUneven() {
    ControlNet net = uneven();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const double w = 1.0 + 0.6 * ((r + 2 * c) % 3);
            HomogeneousPoint& p = net.rows[r][c];
            p = {p.x * w, p.y * w, p.z * w, w};
        }
    return net;
}

// The net over [offset, offset + 1]^2 in place of [0, 1]^2, as a surface split from a larger
// one has it: the same shape, its parameters offset.
inline ControlNet offsetDomain(ControlNet net, double offset) {
    for (double& knot : net.knotsU) knot += offset;
    for (double& knot : net.knotsV) knot += offset;
    return net;
}

// A bowl: curved alike in both directions.
inline ControlNet bowl() {
    return bicubicNet([](int r, int c) { return 0.5 * ((r - 1.5) * (r - 1.5) + (c - 1.5) * (c - 1.5)) - 0.8; });
}

// Whether p lies inside the segment a-b: within 1e-12 of its line, between its ends and more
// than that from both. A distance, not the trim predicates' tolerance on the cross product,
// which takes a point a float step off an edge a few float steps long (at coordinates of 10 or
// more) to lie on it.
inline bool liesInsideEdge(const UVPoint& a, const UVPoint& b, const UVPoint& p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double cross = dx * (p.y - a.y) - dy * (p.x - a.x);
    const double along = dx * (p.x - a.x) + dy * (p.y - a.y);
    const double tolerance = 1e-12;
    return cross * cross < tolerance * tolerance * length2 && along > tolerance * std::sqrt(length2) &&
           along < length2 - tolerance * std::sqrt(length2);
}

typedef std::pair<double, double> CornerKey;

// A triangle's corners in sorted order, to look triangles up by their corners.
inline std::array<CornerKey, 3> sortedCorners(const UVPoint& a, const UVPoint& b, const UVPoint& c) {
    std::array<CornerKey, 3> corners = {{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}}};
    std::sort(corners.begin(), corners.end());
    return corners;
}

// Triangle corners that lie inside an edge of another triangle (T-vertices): a corner one side
// of a line has and the other lacks. Two measures: the distance above, and the trim predicates'
// 1e-12 on the cross product, a band up to 1e-6 wide on edges shorter than 1, which also finds
// a corner a float step off a short edge. By the second a corner counts unless a triangle with
// the edge's ends fills the strip between the edge and it: then the triangles on its side meet
// the edge through that one, edge to edge. Corners are looked up in buckets of a 128 x 128 grid
// over the unit square from origin (the domain's lower corner).
inline int tVertexCount(const std::vector<trimtest::Triangle>& triangles, double origin = 0.0) {
    const int buckets = 128;
    auto bucket = [&](double c) { return std::min(buckets - 1, std::max(0, int((c - origin) * buckets))); };
    // The corners sorted by bucket; bucket k holds corners[first[k]] up to corners[first[k + 1]].
    std::vector<std::pair<int, UVPoint>> corners;
    for (const trimtest::Triangle& t : triangles)
        for (const UVPoint& p : t.p) corners.push_back({bucket(p.x) * buckets + bucket(p.y), p});
    // The triangles by their corners, gathered when a corner first lies in the band only.
    std::set<std::array<CornerKey, 3>> made;
    auto wasMade = [&](const UVPoint& a, const UVPoint& b, const UVPoint& c) {
        if (made.empty())
            for (const trimtest::Triangle& t : triangles) made.insert(sortedCorners(t.p[0], t.p[1], t.p[2]));
        return made.count(sortedCorners(a, b, c)) != 0;
    };
    std::sort(corners.begin(), corners.end(),
              [](const std::pair<int, UVPoint>& l, const std::pair<int, UVPoint>& r) { return l.first < r.first; });
    std::vector<size_t> first(buckets * buckets + 1, corners.size());
    for (size_t i = corners.size(); i-- > 0;) first[corners[i].first] = i;
    for (size_t k = first.size() - 1; k-- > 0;) first[k] = std::min(first[k], first[k + 1]);
    std::vector<std::pair<double, double>> found;
    for (const trimtest::Triangle& t : triangles)
        for (int i = 0; i < 3; ++i) {
            const UVPoint &a = t.p[i], &b = t.p[(i + 1) % 3];
            // The buckets within the band's reach, kSegmentReach, of the edge: column by column,
            // those the edge's span of y over the column (widened by the reach) covers.
            const double r = kSegmentReach, xLow = std::min(a.x, b.x), xHigh = std::max(a.x, b.x);
            auto yAt = [&](double x) {
                x = std::min(std::max(x, xLow), xHigh);
                return xHigh > xLow ? a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y) : a.y;
            };
            for (int bx = bucket(xLow - r); bx <= bucket(xHigh + r); ++bx) {
                const double left = origin + double(bx) / buckets - r, right = origin + double(bx + 1) / buckets + r;
                const double y0 = xHigh > xLow ? yAt(left) : std::min(a.y, b.y), y1 = xHigh > xLow ? yAt(right) : std::max(a.y, b.y);
                for (int by = bucket(std::min(y0, y1) - r); by <= bucket(std::max(y0, y1) + r); ++by)
                    for (size_t k = first[bx * buckets + by]; k < first[bx * buckets + by + 1]; ++k) {
                        const UVPoint& p = corners[k].second;
                        // Far off the edge's line by both measures: neither test can hold.
                        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                        if (std::fabs(cross) >= 1e-12 * std::max(1.0, std::hypot(b.x - a.x, b.y - a.y))) continue;
                        if (liesInsideEdge(a, b, p) ||
                            (isStrictlyInsideSegment(a, b, p) && !wasMade(a, b, p)))
                            found.push_back({p.x, p.y});
                    }
            }
        }
    std::sort(found.begin(), found.end());
    return int(std::unique(found.begin(), found.end()) - found.begin());
}

// A loop's edges sorted into bands of y, for a crossing-number test of many points: an edge
// counts when the point's y lies in [its lower y, its upper y) and it passes right of the point.
class BandedLoop {
public:
    explicit BandedLoop(const UVLoop& loop) : loop(loop), box(boxOfLoop(loop)), bands(std::max<size_t>(loop.size(), 1)) {
        for (size_t i = 0; i < loop.size(); ++i) {
            const UVPoint &a = loop[i], &b = loop[(i + 1) % loop.size()];
            for (size_t k = band(std::min(a.y, b.y)); k <= band(std::max(a.y, b.y)); ++k) bands[k].push_back(i);
        }
    }

    bool contains(const UVPoint& p) const {
        if (!box.holds(p)) return false;
        bool inside = false;
        for (size_t i : bands[band(p.y)]) {
            const UVPoint &a = loop[i], &b = loop[(i + 1) % loop.size()];
            if ((a.y <= p.y) != (b.y <= p.y) && a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) > p.x) inside = !inside;
        }
        return inside;
    }

    double distanceToBoundary(const UVPoint& p) const {
        double nearest = HUGE_VAL;
        for (size_t i = 0; i < loop.size(); ++i) {
            const UVPoint &a = loop[i], &b = loop[(i + 1) % loop.size()];
            const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
            const double t = length2 > 0 ? std::min(1.0, std::max(0.0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2)) : 0.0;
            nearest = std::min(nearest, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
        }
        return nearest;
    }

private:
    size_t band(double y) const {
        const double at = (y - box.bottom) / (box.top - box.bottom) * double(bands.size());
        return at >= 0.0 ? std::min(bands.size() - 1, size_t(at)) : 0;
    }

    const UVLoop& loop;
    UVBox box;
    std::vector<std::vector<size_t>> bands;
};

// Triangles whose centroid lies outside the prepared region (outside every outer loop of the
// root, or inside one of its holes) by more than 1e-9: the centroid of a sliver along a loop
// lies on it within round-off.
inline int trianglesOutsideRegion(const std::vector<trimtest::Triangle>& triangles, const DomainTreeCell& root) {
    std::vector<BandedLoop> outer, holes;
    size_t outerCount = 0, holeCount = 0;
    for (const CellTrimRegion& region : root.trimRegions) {
        outerCount += region.outerLoops.size();
        holeCount += region.innerLoops.size();
    }
    outer.reserve(outerCount);
    holes.reserve(holeCount);
    for (const CellTrimRegion& region : root.trimRegions) {
        for (const UVLoop& loop : region.outerLoops) outer.emplace_back(loop);
        for (const UVLoop& loop : region.innerLoops) holes.emplace_back(loop);
    }
    auto nearBoundary = [&](const UVPoint& p) {
        for (const std::vector<BandedLoop>* loops : {&outer, &holes})
            for (const BandedLoop& loop : *loops)
                if (loop.distanceToBoundary(p) <= 1e-9) return true;
        return false;
    };
    int outside = 0;
    for (const trimtest::Triangle& t : triangles) {
        const UVPoint c = t.centroid();
        const auto holds = [&](const BandedLoop& loop) { return loop.contains(c); };
        if ((std::none_of(outer.begin(), outer.end(), holds) || std::any_of(holes.begin(), holes.end(), holds)) &&
            !nearBoundary(c))
            ++outside;
    }
    return outside;
}

// How far the triangles' area may stray from the prepared one: they cover the trim loops as
// prepared, to double round-off.
constexpr double kPreparedAreaTolerance = 1e-12;

}  // namespace tesstest
