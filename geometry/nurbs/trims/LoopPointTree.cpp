#include "geometry/nurbs/trims/LoopPointTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "geometry/nurbs/trims/LoopGeometry.h"

namespace QUtils {

namespace {

constexpr int kLeafPoints = 8;

// A slab is tested besides the box where its area is under this share of the box's.
constexpr double kThinnerSlab = 0.25;

}  // namespace

bool LoopPointTree::findSlab(int begin, int end, const UVBox& box, const UVPoint& from, const UVPoint& to,
                             PointSlab& slab) const {
    const double length = std::sqrt(squaredDistance(from, to));
    if (!(length > 0.0)) return false;
    slab = {{0.5 * (box.left + box.right), 0.5 * (box.bottom + box.top)}, (to.x - from.x) / length, (to.y - from.y) / length,
            0.0, 0.0, 0.0, 0.0};
    double reach = 0.0;
    for (int k = begin; k < end; ++k) {
        const double dx = entries_[k].point.x - slab.origin.x, dy = entries_[k].point.y - slab.origin.y;
        const double s = dx * slab.ex + dy * slab.ey, t = dy * slab.ex - dx * slab.ey;
        slab.along0 = std::min(slab.along0, s);
        slab.along1 = std::max(slab.along1, s);
        slab.across0 = std::min(slab.across0, t);
        slab.across1 = std::max(slab.across1, t);
        reach = std::max(reach, std::fabs(dx) + std::fabs(dy));
    }
    // s and t carry the round-off of their sums and of e's length, a few steps of the point's
    // distance from the origin: widened by more, the slab holds each point exactly.
    const double widen = 8.0 * DBL_EPSILON * reach;
    slab.along0 -= widen;
    slab.along1 += widen;
    slab.across0 -= widen;
    slab.across1 += widen;
    const double slabArea = (slab.along1 - slab.along0) * (slab.across1 - slab.across0);
    return slabArea < kThinnerSlab * (box.right - box.left) * (box.top - box.bottom);
}

LoopPointTree::LoopPointTree(const UVLoop& loop, const std::vector<int>& indices)
    : leafOf_(loop.size(), -1), removed_(loop.size(), 0) {
    if (indices.empty()) return;
    entries_.reserve(indices.size());
    for (int i : indices) entries_.push_back({loop[i], i});
    nodes_.reserve(4 * (entries_.size() / kLeafPoints + 1));
    slabs_.reserve(nodes_.capacity());
    nodes_.push_back(Node{});
    fill(0, 0, static_cast<int>(entries_.size()), -1);
}

void LoopPointTree::fill(int node, int begin, int end, int parent) {
    const UVPoint& first = entries_[begin].point;
    UVBox box{first.x, first.x, first.y, first.y};
    int least[2] = {begin, begin}, greatest[2] = {begin, begin};  // by x, by y
    for (int k = begin + 1; k < end; ++k) {
        const UVPoint& p = entries_[k].point;
        if (p.x < box.left) box.left = p.x, least[0] = k;
        if (p.x > box.right) box.right = p.x, greatest[0] = k;
        if (p.y < box.bottom) box.bottom = p.y, least[1] = k;
        if (p.y > box.top) box.top = p.y, greatest[1] = k;
    }
    nodes_[node] = Node{box, begin, end, -1, parent, end - begin, -1};
    const bool alongX = box.right - box.left >= box.top - box.bottom;
    PointSlab slab;
    if (findSlab(begin, end, box, entries_[least[alongX ? 0 : 1]].point, entries_[greatest[alongX ? 0 : 1]].point, slab)) {
        nodes_[node].slab = static_cast<int>(slabs_.size());
        slabs_.push_back(slab);
    }
    if (end - begin <= kLeafPoints) {
        for (int k = begin; k < end; ++k) leafOf_[entries_[k].index] = node;
        return;
    }
    // Halve along the wider side; ties go by index, so the tree is the same on every run.
    const int middle = begin + (end - begin) / 2;
    auto key = [alongX](const Entry& e) { return alongX ? e.point.x : e.point.y; };
    std::nth_element(entries_.begin() + begin, entries_.begin() + middle, entries_.begin() + end,
                     [&](const Entry& a, const Entry& b) {
                         return key(a) < key(b) || (key(a) == key(b) && a.index < b.index);
                     });
    const int children = static_cast<int>(nodes_.size());
    nodes_[node].firstChild = children;
    nodes_.push_back(Node{});
    nodes_.push_back(Node{});
    fill(children, begin, middle, node);
    fill(children + 1, middle, end, node);
}

void LoopPointTree::remove(int point) {
    if (leafOf_[point] < 0 || removed_[point]) return;
    removed_[point] = 1;
    for (int node = leafOf_[point]; node >= 0; node = nodes_[node].parent) --nodes_[node].left;
}

}  // namespace QUtils
