// A tree of a loop's points for finding the points in a box while points leave it: a k-d tree of
// leaves of a few points, each node holding the bounds of all its points and a count of those left.
// For a loop of long slanted edges, nodes of a small share of the points are halved in loop order.
#pragma once

#include <cstdint>
#include <vector>

#include <emmintrin.h>

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

// Where a group of points lies: each point is origin + s e + t (-e.y, e.x) for some s within
// [along0, along1] and t within [across0, across1], exactly, e being (ex, ey) of about unit length.
struct PointSlab {
    UVPoint origin;
    double ex, ey;
    double along0, along1, across0, across1;
    // Its middle and half widths, and the largest |s| plus the largest |t|: what every test of
    // the slab against a line takes, worked out once.
    double midAlong, midAcross, halfAlong, halfAcross, reach;
};

// A node's points lie in its box, and in its slab along the line from its point of least to its
// point of greatest coordinate on the box's wider side. A piece of a fine curve at an angle to
// the axes crosses its box's diagonal, and its slab is far thinner: a node has a slab (else null)
// where it is much smaller than the box, and so worth a test.
struct PointBounds {
    const UVBox& box;
    const PointSlab* slab;
};

class LoopPointTree {
public:
    // The most points a leaf holds: a bit each in a word.
    static constexpr int kMostLeafPoints = 64;

    LoopPointTree() = default;
    // Holds the points of the loop whose indices are given.
    LoopPointTree(const UVLoop& loop, const std::vector<int>& indices) { reset(loop, indices); }

    // Holds those of another loop in place of the ones held, in the storage it has.
    void reset(const UVLoop& loop, const std::vector<int>& indices);

    void remove(int point);

    // Whether the loop's long slanted edges made the tree halve its small nodes in loop order:
    // thin slices then, which a search had better test by their slabs.
    bool splitsInLoopOrder() const { return inLoopOrder_; }

    // Calls test(index, point, removed) for the points in the box, in no set order, until it returns
    // true: returns that point's index, or -1. Looks only into nodes whose bounds
    // mayHold(bounds, whether any point there is left) allows. The search starts from the smallest
    // node round the point `near` (one held, in the box) that holds every point of the box.
    template <class Region, class Test>
    int search(const UVBox& box, int near, const Region& mayHold, Test&& test) const;

    // The same over the points left alone, calling test(index, point).
    template <class Region, class Test>
    int find(const UVBox& box, int near, const Region& mayHold, Test&& test) const {
        return search(
            box, near, [&](const PointBounds& node, bool anyLeft) { return anyLeft && mayHold(node); },
            [&](int i, const UVPoint& p, bool removed) { return !removed && test(i, p); });
    }

private:
    struct Node {
        UVBox box;
        int begin, end;  // its points in entries_
        int firstChild;  // -1 for a leaf; the second child follows the first
        int parent;
        int left;  // points not removed
        int slab;  // in slabs_, or -1
        bool inLoopOrder;  // its children halve its points in loop order, their boxes overlapping
    };

    // Makes nodes_[node] the node of entries_[begin, end), and below it its children. Returns
    // whether its points have a slab worth a test, then in slab: a leaf's from its points, an
    // inner node's from its children's bounds, so that the slabs cost a few steps a node. Inner
    // nodes keep theirs, and so do leaves below a split in loop order.
    bool fill(int node, int begin, int end, int parent, PointSlab& slab);
    void keepSlab(int node, const PointSlab& slab);
    static bool hasSlantedEdges(const UVLoop& loop, const std::vector<int>& indices);
    bool leafSlab(int node, PointSlab& slab) const;
    bool innerSlab(int node, const PointSlab* const childSlabs[2], PointSlab& slab) const;
    bool isThinner(int node, const PointSlab& slab) const;

    struct Entry {
        UVPoint point;
        int index;
    };

    // Puts the median of the points by the box's wider side at nth, the lesser before it.
    static void splitByPlace(const UVBox& box, std::vector<Entry>::iterator from, std::vector<Entry>::iterator nth,
                             std::vector<Entry>::iterator to);

    // UVBox::holds without its branches, for a box's low (left, bottom) and high (right, top)
    // corners: both coordinates at once.
    static bool holds(__m128d low, __m128d high, const UVPoint& p) {
        const __m128d point = _mm_loadu_pd(&p.x);
        return _mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(low, point), _mm_cmple_pd(point, high))) == 3;
    }

    std::vector<Entry> entries_;  // the points with their indices, each node's points together
    std::vector<int> leafOf_;     // by point index; -1 for points not held
    std::vector<char> removed_;  // by point index
    std::vector<Node> nodes_;
    std::vector<PointSlab> slabs_;
    bool inLoopOrder_ = false;
};

template <class Region, class Test>
int LoopPointTree::search(const UVBox& box, int near, const Region& mayHold, Test&& test) const {
    if (nodes_.empty()) return -1;
    // Points outside a node lie beyond one of the splits above it, on or past the node box's
    // sides: a box strictly inside the node's holds none of them. Halves in loop order overlap,
    // so the start is not below such a split.
    int start = near >= 0 && leafOf_[near] >= 0 ? leafOf_[near] : 0;
    while (start > 0 && (nodes_[nodes_[start].parent].inLoopOrder || !nodes_[start].box.surrounds(box)))
        start = nodes_[start].parent;
    // Each level pushes at most one node beyond the one it takes, and the tree halves its points
    // at every level, so 64 entries hold any stack.
    int stack[64];
    int size = 0;
    stack[size++] = start;
    while (size > 0) {
        const Node& node = nodes_[stack[--size]];
        if (!box.meets(node.box) || !mayHold(PointBounds{node.box, node.slab >= 0 ? &slabs_[node.slab] : nullptr}, node.left > 0))
            continue;
        if (node.firstChild >= 0) {
            stack[size++] = node.firstChild;
            stack[size++] = node.firstChild + 1;
            continue;
        }
        // Which points the box holds, a bit each, before any is tested: a branch a point on it
        // would be as good as random. A box round the leaf's holds them all.
        const int count = node.end - node.begin;
        uint64_t held = ~uint64_t(0) >> (64 - count);
        if (!box.encloses(node.box)) {
            const __m128d low = _mm_set_pd(box.bottom, box.left), high = _mm_set_pd(box.top, box.right);
            held = 0;
            for (int k = 0; k < count; ++k) held |= uint64_t(holds(low, high, entries_[node.begin + k].point)) << k;
        }
        for (; held; held &= held - 1) {
            const Entry& e = entries_[node.begin + __builtin_ctzll(held)];
            if (test(e.index, e.point, removed_[e.index] != 0)) return e.index;
        }
    }
    return -1;
}

}  // namespace QUtils
