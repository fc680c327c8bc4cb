// A tree of a loop's points for finding the points in a box while points leave it: a k-d tree of
// leaves of a few points, each node holding the box of all its points and a count of those left.
#pragma once

#include <vector>

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

class LoopPointTree {
public:
    LoopPointTree() = default;
    // Holds the points of the loop whose indices are given.
    LoopPointTree(const UVLoop& loop, const std::vector<int>& indices) { reset(loop, indices); }

    // Holds those of another loop in place of the ones held, in the storage it has.
    void reset(const UVLoop& loop, const std::vector<int>& indices);

    void remove(int point);

    // Calls test(index, point, removed) for the points in the box, in no set order, until it returns
    // true: returns that point's index, or -1. Looks only into nodes whose box
    // mayHold(box, whether any point there is left) allows. The search starts from the smallest
    // node round the point `near` (one held, in the box) that holds every point of the box.
    // mayHold must allow every box that holds `near` while it is left: such nodes are looked into
    // without asking, which spares the region's test on the way down to `near`.
    template <class Region, class Test>
    int search(const UVBox& box, int near, const Region& mayHold, Test&& test) const;

    // The same over the points left alone, calling test(index, point).
    template <class Region, class Test>
    int find(const UVBox& box, int near, const Region& mayHold, Test&& test) const {
        return search(
            box, near, [&](const UVBox& node, bool anyLeft) { return anyLeft && mayHold(node); },
            [&](int i, const UVPoint& p, bool removed) { return !removed && test(i, p); });
    }

private:
    struct Node {
        UVBox box;
        int begin, end;  // its points in entries_
        int firstChild;  // -1 for a leaf; the second child follows the first
        int parent;
        int left;  // points not removed
    };

    // Makes nodes_[node] the node of entries_[begin, end), and below it its children.
    void fill(int node, int begin, int end, int parent);

    struct Entry {
        UVPoint point;
        int index;
    };

    const UVLoop* loop_ = nullptr;
    std::vector<Entry> entries_;  // the points with their indices, each node's points together
    std::vector<int> leafOf_;     // by point index; -1 for points not held
    std::vector<char> removed_;  // by point index
    std::vector<Node> nodes_;
};

template <class Region, class Test>
int LoopPointTree::search(const UVBox& box, int near, const Region& mayHold, Test&& test) const {
    if (nodes_.empty()) return -1;
    // Points outside a node lie beyond one of the splits above it, on or past the node box's
    // sides: a box strictly inside the node's holds none of them.
    const bool held = near >= 0 && leafOf_[near] >= 0;
    const bool nearLeft = held && !removed_[near];
    int start = held ? leafOf_[near] : 0;
    while (start > 0 && !nodes_[start].box.surrounds(box)) start = nodes_[start].parent;
    // Each level pushes at most one node beyond the one it takes, and the tree halves its points
    // at every level, so 64 entries hold any stack.
    int stack[64];
    int size = 0;
    stack[size++] = start;
    while (size > 0) {
        const Node& node = nodes_[stack[--size]];
        if (!box.meets(node.box)) continue;
        if (!(nearLeft && node.box.holds((*loop_)[near])) && !mayHold(node.box, node.left > 0)) continue;
        if (node.firstChild >= 0) {
            stack[size++] = node.firstChild;
            stack[size++] = node.firstChild + 1;
            continue;
        }
        for (int k = node.begin; k < node.end; ++k) {
            const Entry& e = entries_[k];
            if (box.holds(e.point) && test(e.index, e.point, removed_[e.index] != 0)) return e.index;
        }
    }
    return -1;
}

}  // namespace QUtils
