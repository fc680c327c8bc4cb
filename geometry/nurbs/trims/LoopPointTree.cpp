#include "geometry/nurbs/trims/LoopPointTree.h"

#include <algorithm>

namespace QUtils {

namespace {

constexpr int kLeafPoints = 8;

}  // namespace

void LoopPointTree::reset(const UVLoop& loop, const std::vector<int>& indices) {
    loop_ = &loop;
    leafOf_.assign(loop.size(), -1);
    removed_.assign(loop.size(), 0);
    entries_.clear();
    nodes_.clear();
    if (indices.empty()) return;
    entries_.reserve(indices.size());
    for (int i : indices) entries_.push_back({loop[i], i});
    nodes_.reserve(4 * (entries_.size() / kLeafPoints + 1));
    nodes_.push_back(Node{});
    fill(0, 0, static_cast<int>(entries_.size()), -1);
}

void LoopPointTree::fill(int node, int begin, int end, int parent) {
    const UVPoint& first = entries_[begin].point;
    UVBox box{first.x, first.x, first.y, first.y};
    for (int k = begin + 1; k < end; ++k) {
        const UVPoint& p = entries_[k].point;
        box = {std::min(box.left, p.x), std::max(box.right, p.x), std::min(box.bottom, p.y), std::max(box.top, p.y)};
    }
    nodes_[node] = Node{box, begin, end, -1, parent, end - begin};
    if (end - begin <= kLeafPoints) {
        for (int k = begin; k < end; ++k) leafOf_[entries_[k].index] = node;
        return;
    }
    // Halve along the wider side; ties go by index, so the tree is the same on every run.
    const bool alongX = box.right - box.left >= box.top - box.bottom;
    const int middle = begin + (end - begin) / 2;
    // One comparison per side, not a choice of side in every comparison.
    auto byX = [](const Entry& a, const Entry& b) {
        return a.point.x < b.point.x || (a.point.x == b.point.x && a.index < b.index);
    };
    auto byY = [](const Entry& a, const Entry& b) {
        return a.point.y < b.point.y || (a.point.y == b.point.y && a.index < b.index);
    };
    const auto from = entries_.begin() + begin, nth = entries_.begin() + middle, to = entries_.begin() + end;
    if (alongX)
        std::nth_element(from, nth, to, byX);
    else
        std::nth_element(from, nth, to, byY);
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
