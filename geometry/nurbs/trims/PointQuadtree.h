// A quadtree over a fixed set of plane points, for finding what lies near a segment and walking
// outwards from a point nearest first.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/nurbs/trims/UVLoop.h"

namespace QUtils {

inline bool isFinitePoint(const UVPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Whether the segment a-b has a point within margin of the box (or a little nearer: the box is
// widened by room for round-off).
bool segmentMeetsBox(const UVPoint& a, const UVPoint& b, const UVBox& box, double margin);

// Each node halves its box both ways until a leaf holds at most kLeafPoints points, so leaves are
// small where points crowd and large where there are none, whatever the layout. A point past the
// box (or not a number) goes where the halving comparisons send it; a query that is not finite
// visits every leaf. Nodes can be marked, together with all their ancestors, so that a search
// can pass by subtrees with nothing marked.
class PointQuadtree {
public:
    static constexpr uint32_t kLeafPoints = 16;
    static constexpr int kMostDepth = 40;

    struct Node {
        UVBox box;
        uint32_t child;   // the first of four; 0 for a leaf
        uint32_t leaf;    // the leaf's number
        uint32_t parent;  // a parent's number is below its children's
        bool marked;
    };

    explicit PointQuadtree(const std::vector<UVPoint>& points);

    const UVBox& bounds() const { return nodes_[0].box; }
    size_t leafCount() const { return leafNode_.size(); }
    size_t nodeCount() const { return nodes_.size(); }
    const Node& node(uint32_t n) const { return nodes_[n]; }
    uint32_t leafNode(size_t leaf) const { return leafNode_[leaf]; }
    size_t leafOfPoint(uint32_t point) const { return pointLeaf_[point]; }
    // The leaf whose box the halving comparisons send a finite point to.
    size_t leafAt(const UVPoint& p) const;
    // The points of the leaf, as indices into the tree's points.
    const uint32_t* leafPointsBegin(size_t leaf) const { return leafPoints_.data() + leafStart_[leaf]; }
    const uint32_t* leafPointsEnd(size_t leaf) const { return leafPoints_.data() + leafStart_[leaf + 1]; }
    // The smallest node that holds both leaves.
    uint32_t commonNode(size_t leafA, size_t leafB) const;
    // Marks the leaf and every node above it.
    void mark(size_t leaf);

    // Calls visit(leaf) for the leaves under node `from` with a point within margin of the
    // segment a-b until it returns true; returns whether it did.
    template <class Visit>
    bool anyLeafAlong(const UVPoint& a, const UVPoint& b, double margin, Visit visit, uint32_t from = 0) const {
        if (!isFinitePoint(a) || !isFinitePoint(b)) {
            for (size_t leaf = 0; leaf < leafNode_.size(); ++leaf)
                if (visit(leaf)) return true;
            return false;
        }
        uint32_t stack[4 * kMostDepth + 4];
        size_t top = 0;
        stack[top++] = from;
        while (top > 0) {
            const Node& n = nodes_[stack[--top]];
            if (!segmentMeetsBox(a, b, n.box, margin)) continue;
            if (n.child == 0) {
                if (visit(size_t(n.leaf))) return true;
                continue;
            }
            for (uint32_t q = 0; q < 4; ++q) stack[top++] = n.child + q;
        }
        return false;
    }

    // Calls visit(leaf) for every leaf under node `from` with a point within margin of the segment
    // a-b.
    template <class Visit>
    void forLeavesAlong(const UVPoint& a, const UVPoint& b, double margin, Visit visit, uint32_t from = 0) const {
        anyLeafAlong(a, b, margin, [&](size_t leaf) {
            visit(leaf);
            return false;
        }, from);
    }

    // The smallest node whose box holds the segment a-b widened by margin inside it: the root
    // when none does.
    uint32_t nodeAround(const UVPoint& a, const UVPoint& b, double margin) const;

private:
    void build(const std::vector<UVPoint>& points, uint32_t n, uint32_t* begin, uint32_t* end, int depth);

    std::vector<Node> nodes_;
    std::vector<uint32_t> leafNode_;    // by leaf
    std::vector<uint32_t> pointLeaf_;   // by point
    std::vector<uint32_t> leafPoints_;  // the points, leaf by leaf
    std::vector<uint32_t> leafStart_;   // each leaf's first in leafPoints_, and the end
};

}  // namespace QUtils
