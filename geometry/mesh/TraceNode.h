// The node of a face tree's walk copy, and how its child pairs are laid out: the copies the
// mesh (MeshTracing.cpp) and the ray server's static tree make of an SD-tree for their rays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/mesh/SDTreeTypes.h"

namespace meshtrace {

// One node, 8 bytes: the tree's split or leaf size, and an index whose two low bits give the
// kind (0, 1, 2 the split axis, 3 a leaf): of the first of its two children (next to each
// other), or of its leaf's first face slot.
struct TraceNode {
    union {
        float split;
        int32_t count;
    };
    uint32_t link;

    static constexpr uint32_t leafKind = 3;
    // Nodes and face slots a copy can index.
    static constexpr size_t maxIndex = size_t(1) << 30;
    bool isLeaf() const { return (link & 3) == leafKind; }
    uint32_t axis() const { return link & 3; }
    uint32_t index() const { return link >> 2; }
    void set(uint32_t kind, size_t index) { link = static_cast<uint32_t>(index << 2) | kind; }
};

// A tree whose copy would take count (at least maxIndex) nodes or face slots (what) cannot be
// copied, however much memory there is: throws the text (as the framework's allocation failure
// throws its report) that says how many it needs and what the limit is.
[[noreturn]] void throwCopyTooLarge(const char* what, size_t count);

// The root is node 0 and node 1 is left out, so that pairs start on 16 bytes and never straddle
// a cache line. A node whose children pair is not placed yet links to the root's index, where
// no pair starts.
constexpr size_t firstPairNode = 2;
constexpr size_t unplacedPair = 0;

// Places the pairs of the inner node at from (copied at to) and of the inner nodes below it,
// breadth first, from node nextNode of nodes on, in the pairs left before the next block's
// start: pairs that a walk reads one after another down the tree are kept in blocks of 128
// bytes (two cache lines), so a step that misses the cache brings in the next two or three
// levels of its path. A block that would start with fewer than three pairs left before the
// next block's start runs on into that block. Inner nodes whose pairs do not fit are written
// unplaced, to start blocks of their own. Returns the node after the pairs placed.
inline size_t placePairBlock(const QUtils::SDTreeNode& from, TraceNode& to, TraceNode* nodes, size_t nextNode) {
    constexpr size_t blockNodes = 128 / sizeof(TraceNode);
    constexpr size_t minBlockPairs = 3;
    size_t pairsLeft = (blockNodes - nextNode % blockNodes) / 2;
    if (pairsLeft < minBlockPairs)
        pairsLeft += blockNodes / 2;
    struct Queued {
        const QUtils::SDTreeNode* from;
        TraceNode* to;
    };
    Queued queue[blockNodes * 2];  // the first node, then two children for each pair placed
    size_t head = 0, tail = 0;
    queue[tail++] = Queued{&from, &to};
    for (; head < tail && pairsLeft > 0; --pairsLeft) {
        const Queued node = queue[head++];
        node.to->set(static_cast<uint32_t>(node.from->axis()), nextNode);
        TraceNode* children = nodes + nextNode;
        nextNode += 2;
        for (int c = 0; c < 2; ++c) {
            const QUtils::SDTreeNode& child = node.from->children()[c];
            if (child.isLeaf())
                continue;
            children[c].split = child.split;
            children[c].set(static_cast<uint32_t>(child.axis()), unplacedPair);
            queue[tail++] = Queued{&child, &children[c]};
        }
    }
    return nextNode;
}

}  // namespace meshtrace
