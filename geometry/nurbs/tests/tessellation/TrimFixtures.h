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
// the edge through that one, edge to edge. Corners are looked up in buckets of a 64 x 64 grid
// over the unit square from origin (the domain's lower corner).
inline int tVertexCount(const std::vector<trimtest::Triangle>& triangles, double origin = 0.0) {
    const int buckets = 64;
    auto bucket = [&](double c) { return std::min(buckets - 1, std::max(0, int((c - origin) * buckets))); };
    std::vector<std::vector<UVPoint>> grid(buckets * buckets);
    std::set<std::array<CornerKey, 3>> made;
    for (const trimtest::Triangle& t : triangles) {
        for (const UVPoint& p : t.p) grid[bucket(p.x) * buckets + bucket(p.y)].push_back(p);
        made.insert(sortedCorners(t.p[0], t.p[1], t.p[2]));
    }
    std::vector<std::pair<double, double>> found;
    for (const trimtest::Triangle& t : triangles)
        for (int i = 0; i < 3; ++i) {
            const UVPoint &a = t.p[i], &b = t.p[(i + 1) % 3];
            // The band reaches kSegmentReach past the edge's box.
            const double r = kSegmentReach;
            for (int bx = bucket(std::min(a.x, b.x) - r); bx <= bucket(std::max(a.x, b.x) + r); ++bx)
                for (int by = bucket(std::min(a.y, b.y) - r); by <= bucket(std::max(a.y, b.y) + r); ++by)
                    for (const UVPoint& p : grid[bx * buckets + by])
                        if (liesInsideEdge(a, b, p) ||
                            (isStrictlyInsideSegment(a, b, p) && !made.count(sortedCorners(a, b, p))))
                            found.push_back({p.x, p.y});
        }
    std::sort(found.begin(), found.end());
    return int(std::unique(found.begin(), found.end()) - found.begin());
}

// How far the triangles' area may stray from the prepared one: they cover the trim loops as
// prepared, to double round-off.
constexpr double kPreparedAreaTolerance = 1e-12;

}  // namespace tesstest
