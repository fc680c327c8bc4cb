#include "geometry/nurbs/trims/LoopPointTree.h"

#include <algorithm>

namespace QUtils {

namespace {

constexpr int kLeafPoints = 8;

}  // namespace

LoopPointTree::LoopPointTree(const UVLoop& loop, const std::vector<int>& indices)
    : points_(loop), order_(indices), leafOf_(loop.size(), -1), removed_(loop.size(), 0) {
    if (order_.empty()) return;
    nodes_.reserve(4 * (order_.size() / kLeafPoints + 1));
    nodes_.push_back(Node{});
    fill(0, 0, static_cast<int>(order_.size()), -1);
}

void LoopPointTree::fill(int node, int begin, int end, int parent) {
    UVBox box{points_[order_[begin]].x, points_[order_[begin]].x, points_[order_[begin]].y, points_[order_[begin]].y};
    for (int k = begin + 1; k < end; ++k) {
        const UVPoint& p = points_[order_[k]];
        box = {std::min(box.left, p.x), std::max(box.right, p.x), std::min(box.bottom, p.y), std::max(box.top, p.y)};
    }
    nodes_[node] = Node{box, begin, end, -1, parent, end - begin};
    if (end - begin <= kLeafPoints) {
        for (int k = begin; k < end; ++k) leafOf_[order_[k]] = node;
        return;
    }
    // Halve along the wider side; ties go by index, so the tree is the same on every run.
    const bool alongX = box.right - box.left >= box.top - box.bottom;
    const int middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end, [&](int a, int b) {
        const double ka = alongX ? points_[a].x : points_[a].y, kb = alongX ? points_[b].x : points_[b].y;
        return ka < kb || (ka == kb && a < b);
    });
    const int first = static_cast<int>(nodes_.size());
    nodes_[node].firstChild = first;
    nodes_.push_back(Node{});
    nodes_.push_back(Node{});
    fill(first, begin, middle, node);
    fill(first + 1, middle, end, node);
}

void LoopPointTree::remove(int point) {
    if (leafOf_[point] < 0 || removed_[point]) return;
    removed_[point] = 1;
    for (int node = leafOf_[point]; node >= 0; node = nodes_[node].parent) --nodes_[node].left;
}

}  // namespace QUtils
