#include "geometry/nurbs/trims/LoopPointTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

// A leaf's points are tested one after another, a node's bounds at a branch each: leaves of 16
// cost fewer instructions than leaves of 8 at every size from 100 to 10,000 points, and as much
// time at 100,000.
constexpr int kLeafPoints = 16;

// A tree of this many points or fewer is one leaf: a scan of its points costs less than building
// and walking nodes, and keeps one call of the search's test, which the compiler then inlines.
constexpr size_t kOneLeafPoints = 64;

// A slab is tested besides the box where its area is under this share of the box's.
constexpr double kThinnerSlab = 0.25;

// A loop whose edges' boxes are on average as large as this many leaves' shares of its box has
// long slanted edges, as a random star's from point to point along a ray, and so long slanted
// ears: each crosses about sqrt(n) of the cells a k-d tree makes of the points, a leaf each,
// with the ear a point wide in every one. Its tree halves its nodes of at most a
// kLoopOrderShare of the points in loop order instead: runs of consecutive points there are
// thin slices along the edges, whose slabs an ear's sides pass by. Smooth curves and combs
// reach an eighth of a leaf at most; a random star 2 at 3,000 points, 7 at 10,000, 66 at
// 100,000. By instruction counts the k-d tree takes fewer steps at 7 leaves (10,000 points),
// the slices at 20 (30,000 points).
constexpr double kSlantedEdgeLeaves = 16.0;

// Above the runs the k-d splits keep the slices apart where a star's rays meet, and keep the
// search's start below the root. Of an 8th to a 128th of the points, a 32nd has a star's
// searches visit fewest nodes and points at 10,000 and 100,000.
constexpr size_t kLoopOrderShare = 32;

// A tree of this many points or fewer has no slabs: its walks meet few enough nodes that building
// and testing slabs costs more than the nodes they rule out (by instruction counts, fine arcs and
// bowls included); the long loops of the tests, a few thousand points, keep them.
constexpr size_t kFewPoints = 2000;

// A leaf's slab is made from at most kLeafPoints points: a tree of one larger leaf has none.
static_assert(kOneLeafPoints <= kFewPoints, "a one-leaf tree must keep no slabs");
static_assert(kLeafPoints <= LoopPointTree::kMostLeafPoints && kOneLeafPoints <= size_t(LoopPointTree::kMostLeafPoints),
              "a leaf's points fit the search's mask");

// The slab about the origin along the direction (dx, dy), not 0, that holds the points at the
// given offsets from the origin.
PointSlab slabAbout(const UVPoint& origin, double dx, double dy, const UVPoint* offsets, int count) {
    const double length = std::sqrt(dx * dx + dy * dy);
    PointSlab slab{origin, dx / length, dy / length, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double reach = 0.0;
    for (int k = 0; k < count; ++k) {
        const UVPoint& d = offsets[k];
        const double s = d.x * slab.ex + d.y * slab.ey, t = d.y * slab.ex - d.x * slab.ey;
        slab.along0 = std::min(slab.along0, s);
        slab.along1 = std::max(slab.along1, s);
        slab.across0 = std::min(slab.across0, t);
        slab.across1 = std::max(slab.across1, t);
        reach = std::max(reach, std::fabs(d.x) + std::fabs(d.y));
    }
    // The offsets, s and t carry the round-off of their sums and of e's length, a few steps of
    // the point's distance from the origin: widened by more, the slab holds each point exactly.
    const double widen = 16.0 * DBL_EPSILON * reach;
    slab.along0 -= widen;
    slab.along1 += widen;
    slab.across0 -= widen;
    slab.across1 += widen;
    slab.midAlong = 0.5 * (slab.along0 + slab.along1);
    slab.midAcross = 0.5 * (slab.across0 + slab.across1);
    slab.halfAlong = 0.5 * (slab.along1 - slab.along0);
    slab.halfAcross = 0.5 * (slab.across1 - slab.across0);
    slab.reach = std::max(std::fabs(slab.along0), std::fabs(slab.along1)) +
                 std::max(std::fabs(slab.across0), std::fabs(slab.across1));
    return slab;
}

UVPoint centreOf(const UVBox& box) { return {0.5 * (box.left + box.right), 0.5 * (box.bottom + box.top)}; }

double areaOf(const PointSlab& slab) { return (slab.along1 - slab.along0) * (slab.across1 - slab.across0); }

}  // namespace

bool LoopPointTree::isThinner(int node, const PointSlab& slab) const {
    const UVBox& box = nodes_[node].box;
    return areaOf(slab) < kThinnerSlab * (box.right - box.left) * (box.top - box.bottom);
}

bool LoopPointTree::leafSlab(int node, PointSlab& slab) const {
    const Node& leaf = nodes_[node];
    const UVPoint origin = centreOf(leaf.box);
    // Along the line from the point of least to the one of greatest coordinate on the wider side.
    const bool alongX = leaf.box.right - leaf.box.left >= leaf.box.top - leaf.box.bottom;
    auto key = [alongX](const UVPoint& p) { return alongX ? p.x : p.y; };
    UVPoint offsets[kLeafPoints];
    int count = 0, least = leaf.begin, greatest = leaf.begin;
    for (int k = leaf.begin; k < leaf.end; ++k) {
        const UVPoint& p = entries_[k].point;
        offsets[count++] = {p.x - origin.x, p.y - origin.y};
        if (key(p) < key(entries_[least].point)) least = k;
        if (key(p) > key(entries_[greatest].point)) greatest = k;
    }
    const UVPoint &from = entries_[least].point, &to = entries_[greatest].point;
    if (!(squaredDistance(from, to) > 0.0)) return false;
    slab = slabAbout(origin, to.x - from.x, to.y - from.y, offsets, count);
    return isThinner(node, slab);
}

bool LoopPointTree::innerSlab(int node, const PointSlab* const childSlabs[2], PointSlab& slab) const {
    const Node& inner = nodes_[node];
    const UVPoint origin = centreOf(inner.box);
    // Along the line between the children's centres, or in a tree of slices along a child's slab
    // where that is thinner (two slices along one ray side by side); their slabs' or boxes'
    // corners bound every point, and a slab holding those holds the points.
    UVPoint offsets[8];
    int count = 0;
    for (int i = 0; i < 2; ++i) {
        if (const PointSlab* s = childSlabs[i]) {
            const UVPoint from{s->origin.x - origin.x, s->origin.y - origin.y};
            for (double along : {s->along0, s->along1})
                for (double across : {s->across0, s->across1})
                    offsets[count++] = {from.x + along * s->ex - across * s->ey, from.y + along * s->ey + across * s->ex};
        } else {
            const UVBox& box = nodes_[inner.firstChild + i].box;
            for (double x : {box.left, box.right})
                for (double y : {box.bottom, box.top}) offsets[count++] = {x - origin.x, y - origin.y};
        }
    }
    const UVPoint first = centreOf(nodes_[inner.firstChild].box), second = centreOf(nodes_[inner.firstChild + 1].box);
    if (!(squaredDistance(first, second) > 0.0)) return false;
    slab = slabAbout(origin, second.x - first.x, second.y - first.y, offsets, count);
    for (int i = 0; i < 2 && inLoopOrder_; ++i) {
        if (!childSlabs[i]) continue;
        const PointSlab along = slabAbout(origin, childSlabs[i]->ex, childSlabs[i]->ey, offsets, count);
        if (areaOf(along) < areaOf(slab)) slab = along;
    }
    return isThinner(node, slab);
}

void LoopPointTree::reset(const UVLoop& loop, const std::vector<int>& indices) {
    leafOf_.assign(loop.size(), -1);
    removed_.assign(loop.size(), 0);
    entries_.clear();
    nodes_.clear();
    slabs_.clear();
    if (indices.empty()) return;
    entries_.reserve(indices.size());
    for (int i : indices) entries_.push_back({loop[i], i});
    nodes_.reserve(4 * (entries_.size() / kLeafPoints + 1));
    if (entries_.size() > kFewPoints) slabs_.reserve(nodes_.capacity());
    inLoopOrder_ = entries_.size() > kFewPoints && hasSlantedEdges(loop, indices);
    nodes_.push_back(Node{});
    PointSlab slab;
    fill(0, 0, static_cast<int>(entries_.size()), -1, slab);
}

bool LoopPointTree::hasSlantedEdges(const UVLoop& loop, const std::vector<int>& indices) {
    const UVPoint& first = loop[indices.front()];
    UVBox box{first.x, first.x, first.y, first.y};
    double edgeBoxes = 0.0;
    for (size_t k = 0; k < indices.size(); ++k) {
        const UVPoint &p = loop[indices[k]], &q = loop[indices[nextIndex(k, indices.size())]];
        box = {std::min(box.left, p.x), std::max(box.right, p.x), std::min(box.bottom, p.y), std::max(box.top, p.y)};
        edgeBoxes += std::fabs(q.x - p.x) * std::fabs(q.y - p.y);
    }
    return edgeBoxes > kSlantedEdgeLeaves * kLeafPoints * (box.right - box.left) * (box.top - box.bottom);
}

bool LoopPointTree::fill(int node, int begin, int end, int parent, PointSlab& slab) {
    const UVPoint& first = entries_[begin].point;
    UVBox box{first.x, first.x, first.y, first.y};
    for (int k = begin + 1; k < end; ++k) {
        const UVPoint& p = entries_[k].point;
        box = {std::min(box.left, p.x), std::max(box.right, p.x), std::min(box.bottom, p.y), std::max(box.top, p.y)};
    }
    nodes_[node] = Node{box, begin, end, -1, parent, end - begin, -1, false};
    const bool withSlabs = entries_.size() > kFewPoints;
    const bool belowLoopOrder = parent >= 0 && nodes_[parent].inLoopOrder;
    if (end - begin <= kLeafPoints || entries_.size() <= kOneLeafPoints) {
        for (int k = begin; k < end; ++k) leafOf_[entries_[k].index] = node;
        if (!withSlabs || !leafSlab(node, slab)) return false;
        // A leaf's points are looked at one by one, as cheaply as its slab, which bounds its
        // parent's; but a slice of a star is passed by only through its slab.
        if (belowLoopOrder) keepSlab(node, slab);
        return true;
    }
    const int middle = begin + (end - begin) / 2;
    const auto from = entries_.begin() + begin, nth = entries_.begin() + middle, to = entries_.begin() + end;
    if (inLoopOrder_ && static_cast<size_t>(end - begin) * kLoopOrderShare <= entries_.size()) {
        nodes_[node].inLoopOrder = true;
        // Points in loop order stay so in both halves.
        if (!belowLoopOrder)
            std::sort(from, to, [](const Entry& a, const Entry& b) { return a.index < b.index; });
    } else {
        splitByPlace(box, from, nth, to);
    }
    const int children = static_cast<int>(nodes_.size());
    nodes_[node].firstChild = children;
    nodes_.push_back(Node{});
    nodes_.push_back(Node{});
    PointSlab childSlab[2];
    const PointSlab* const bounding[2] = {fill(children, begin, middle, node, childSlab[0]) ? &childSlab[0] : nullptr,
                                          fill(children + 1, middle, end, node, childSlab[1]) ? &childSlab[1] : nullptr};
    if (!withSlabs || !innerSlab(node, bounding, slab)) return false;
    keepSlab(node, slab);
    return true;
}

void LoopPointTree::keepSlab(int node, const PointSlab& slab) {
    nodes_[node].slab = static_cast<int>(slabs_.size());
    slabs_.push_back(slab);
}

void LoopPointTree::splitByPlace(const UVBox& box, std::vector<Entry>::iterator from,
                                 std::vector<Entry>::iterator nth, std::vector<Entry>::iterator to) {
    // Halve along the wider side; ties go by index, so the tree is the same on every run.
    const bool alongX = box.right - box.left >= box.top - box.bottom;
    // One comparison per side, not a choice of side in every comparison.
    auto byX = [](const Entry& a, const Entry& b) {
        return a.point.x < b.point.x || (a.point.x == b.point.x && a.index < b.index);
    };
    auto byY = [](const Entry& a, const Entry& b) {
        return a.point.y < b.point.y || (a.point.y == b.point.y && a.index < b.index);
    };
    if (alongX)
        std::nth_element(from, nth, to, byX);
    else
        std::nth_element(from, nth, to, byY);
}

void LoopPointTree::remove(int point) {
    if (leafOf_[point] < 0 || removed_[point]) return;
    removed_[point] = 1;
    for (int node = leafOf_[point]; node >= 0; node = nodes_[node].parent) --nodes_[node].left;
}

}  // namespace QUtils
