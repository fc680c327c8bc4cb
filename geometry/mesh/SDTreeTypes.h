// Building blocks of the face trees: boxes, the SD-tree node, the build records and the build
// list they live in, and the base class every face tree derives from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/mesh/BuildList.h"

namespace QUtils {

class ProgressCallback;
class ThreadManager;

// Axis-aligned box: minimum x, y, z, then maximum x, y, z.
struct TreeBox {
    float bmin[3];
    float bmax[3];

    // Minimum 1e20 and maximum -1e20 on every axis: grows from nothing.
    static TreeBox empty() { return {{1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}}; }
    // Written as selects, which compile to minss / maxss (a bound moves only to a coordinate
    // strictly beyond it): a branch per coordinate is as good as random while building.
    void add(const float p[3]) {
        for (int k = 0; k < 3; ++k) {
            bmin[k] = p[k] < bmin[k] ? p[k] : bmin[k];
            bmax[k] = p[k] > bmax[k] ? p[k] : bmax[k];
        }
    }
    void add(const TreeBox& b) {
        for (int k = 0; k < 3; ++k) {
            bmin[k] = b.bmin[k] < bmin[k] ? b.bmin[k] : bmin[k];
            bmax[k] = b.bmax[k] > bmax[k] ? b.bmax[k] : bmax[k];
        }
    }
    void intersect(const TreeBox& b) {
        for (int k = 0; k < 3; ++k) {
            bmin[k] = b.bmin[k] > bmin[k] ? b.bmin[k] : bmin[k];
            bmax[k] = b.bmax[k] < bmax[k] ? b.bmax[k] : bmax[k];
        }
    }
};

// One node of an SD-tree, 16 bytes. Word 0 is the split position of an inner node or the
// reference count of a leaf. The link holds a pointer whose two low bits give the kind:
// 0, 1, 2 the split axis of an inner node, whose two children lie next to each other at the
// pointer (left, then right); 3 a leaf, whose face references start at the pointer.
// A walk reads one node, tests the low bits and either indexes the child pair or the refs.
struct SDTreeNode {
    static constexpr uintptr_t kindMask = 3;
    static constexpr uintptr_t leafKind = 3;

    union {
        float split;
        int32_t count;
    };
    uintptr_t link;

    // A new node is an empty leaf.
    SDTreeNode() : count(0), link(leafKind) {}

    bool isLeaf() const { return (link & kindMask) == leafKind; }
    int axis() const { return static_cast<int>(link & kindMask); }
    SDTreeNode* children() const { return reinterpret_cast<SDTreeNode*>(link & ~kindMask); }
    // The leaf's references, as stored by the tree (pointers to its face type).
    const void* refs() const { return reinterpret_cast<const void*>(link & ~kindMask); }

    void makeInner(int splitAxis, float position, SDTreeNode* childPair) {
        split = position;
        link = reinterpret_cast<uintptr_t>(childPair) | static_cast<uintptr_t>(splitAxis);
    }
    void makeLeaf(int32_t refCount, const void* firstRef) {
        count = refCount;
        link = reinterpret_cast<uintptr_t>(firstRef) | leafKind;
    }
};
static_assert(alignof(SDTreeNode) >= 4, "the kind bits need pointers aligned to 4");

// A face (or a clipped part of one) waiting to be placed: the face and its box.
struct FaceBuildRecord {
    void* face;
    TreeBox box;
};

// The build list of the SD-tree (BuildList.h).
typedef BuildList<FaceBuildRecord> FaceBuildList;
extern template class BuildList<FaceBuildRecord>;

// Base of the face trees.
class GeomTreeBase {
public:
    virtual ~GeomTreeBase() {}
    // Releases all nodes, face records, face references and thread records.
    virtual void freeTree() = 0;
    // Bytes held by the tree's stores, counted in whole blocks.
    virtual uint64_t getMemoryUsage() = 0;
    // Builds the tree over the faces in its face store. progress and threadManager may be
    // null; without a thread manager the build runs on the calling thread.
    virtual void build(ProgressCallback* progress, ThreadManager* threadManager) = 0;
};

}  // namespace QUtils
