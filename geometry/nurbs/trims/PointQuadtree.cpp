#include "geometry/nurbs/trims/PointQuadtree.h"

#include <algorithm>

namespace QUtils {

namespace {

// Room for the round-off of the box arithmetic, relative to a box.
constexpr double kBoxSlack = 1e-9;

uint32_t quadrant(double mx, double my, const UVPoint& p) { return (p.x >= mx ? 2u : 0u) + (p.y >= my ? 1u : 0u); }

}  // namespace

bool segmentMeetsBox(const UVPoint& a, const UVPoint& b, const UVBox& box, double margin) {
    margin += kBoxSlack * ((box.right - box.left) + (box.top - box.bottom));
    const double x0 = box.left - margin, y0 = box.bottom - margin, x1 = box.right + margin, y1 = box.top + margin;
    if (std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1 || std::max(a.y, b.y) < y0 || std::min(a.y, b.y) > y1)
        return false;
    // The box's corners all strictly on one side of the segment's line: it passes the box by.
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto side = [&](double x, double y) { return dx * (y - a.y) - dy * (x - a.x); };
    const double s0 = side(x0, y0), s1 = side(x0, y1), s2 = side(x1, y0), s3 = side(x1, y1);
    return !((s0 > 0 && s1 > 0 && s2 > 0 && s3 > 0) || (s0 < 0 && s1 < 0 && s2 < 0 && s3 < 0));
}

PointQuadtree::PointQuadtree(const std::vector<UVPoint>& points) {
    UVBox box{0.0, 0.0, 0.0, 0.0};
    bool first = true;
    for (const UVPoint& p : points) {
        if (!isFinitePoint(p)) continue;
        if (first) box = {p.x, p.x, p.y, p.y};
        box = {std::min(box.left, p.x), std::max(box.right, p.x), std::min(box.bottom, p.y), std::max(box.top, p.y)};
        first = false;
    }
    pointLeaf_.assign(points.size(), 0);
    leafPoints_.resize(points.size());
    for (uint32_t i = 0; i < leafPoints_.size(); ++i) leafPoints_[i] = i;
    // About one leaf for every few points, and a third as many inner nodes.
    nodes_.reserve(points.size() / 2 + 1);
    nodes_.push_back({box, 0, 0, 0, false});
    build(points, 0, leafPoints_.data(), leafPoints_.data() + leafPoints_.size(), 0);
    leafStart_.push_back(uint32_t(leafPoints_.size()));
}

void PointQuadtree::build(const std::vector<UVPoint>& points, uint32_t n, uint32_t* begin, uint32_t* end, int depth) {
    const UVBox box = nodes_[n].box;
    const double mx = 0.5 * (box.left + box.right), my = 0.5 * (box.bottom + box.top);
    // An axis along which the box has no width sends every point of it to one side.
    const bool splits = end - begin > long(kLeafPoints) && depth < kMostDepth &&
                        ((box.left < mx && mx < box.right) || (box.bottom < my && my < box.top));
    if (!splits) {
        nodes_[n].leaf = uint32_t(leafNode_.size());
        for (const uint32_t* i = begin; i != end; ++i) pointLeaf_[*i] = nodes_[n].leaf;
        leafNode_.push_back(n);
        leafStart_.push_back(uint32_t(begin - leafPoints_.data()));
        return;
    }
    // The points by quadrant, in place: neighbouring points mostly share a quadrant, so the
    // partitions' branches are easily guessed.
    auto in = [&](uint32_t i) { return quadrant(mx, my, points[i]); };
    uint32_t* bounds[5] = {begin, nullptr, nullptr, nullptr, end};
    bounds[2] = std::partition(begin, end, [&](uint32_t i) { return in(i) < 2; });
    bounds[1] = std::partition(begin, bounds[2], [&](uint32_t i) { return in(i) == 0; });
    bounds[3] = std::partition(bounds[2], end, [&](uint32_t i) { return in(i) == 2; });
    const uint32_t child = uint32_t(nodes_.size());
    nodes_[n].child = child;
    const UVBox boxes[4] = {{box.left, mx, box.bottom, my},
                            {box.left, mx, my, box.top},
                            {mx, box.right, box.bottom, my},
                            {mx, box.right, my, box.top}};
    for (uint32_t q = 0; q < 4; ++q) nodes_.push_back({boxes[q], 0, 0, n, false});
    for (uint32_t q = 0; q < 4; ++q) build(points, child + q, bounds[q], bounds[q + 1], depth + 1);
}

size_t PointQuadtree::leafAt(const UVPoint& p) const {
    uint32_t n = 0;
    while (nodes_[n].child != 0) {
        const UVBox& box = nodes_[n].box;
        n = nodes_[n].child + quadrant(0.5 * (box.left + box.right), 0.5 * (box.bottom + box.top), p);
    }
    return nodes_[n].leaf;
}

uint32_t PointQuadtree::nodeAround(const UVPoint& a, const UVPoint& b, double margin) const {
    const UVBox wanted{std::min(a.x, b.x) - margin, std::max(a.x, b.x) + margin, std::min(a.y, b.y) - margin,
                       std::max(a.y, b.y) + margin};
    uint32_t n = 0;
    while (nodes_[n].child != 0) {
        const UVBox& box = nodes_[n].box;
        const double mx = 0.5 * (box.left + box.right), my = 0.5 * (box.bottom + box.top);
        const uint32_t q = quadrant(mx, my, {wanted.left, wanted.bottom});
        if (q != quadrant(mx, my, {wanted.right, wanted.top})) break;
        const uint32_t c = nodes_[n].child + q;
        const UVBox& inner = nodes_[c].box;
        // Strictly inside, so that no point on the child's sides belongs to a neighbour; not a
        // number fails here too.
        if (!inner.surrounds(wanted)) break;
        n = c;
    }
    return n;
}

uint32_t PointQuadtree::commonNode(size_t leafA, size_t leafB) const {
    uint32_t a = leafNode_[leafA], b = leafNode_[leafB];
    // The higher number cannot be above the lower one.
    while (a != b) {
        if (a > b)
            a = nodes_[a].parent;
        else
            b = nodes_[b].parent;
    }
    return a;
}

void PointQuadtree::mark(size_t leaf) {
    // A marked node's ancestors are marked already.
    for (uint32_t n = leafNode_[leaf]; !nodes_[n].marked; n = nodes_[n].parent) {
        nodes_[n].marked = true;
        if (n == 0) break;
    }
}

}  // namespace QUtils
