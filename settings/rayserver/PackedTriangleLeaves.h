// The static tree as its walk reads it, copied after each build: 8-byte nodes, child pairs in
// blocks of two cache lines (a step that misses the cache brings in the next levels of its
// path), and the leaves' triangles in face slots one leaf after another, eight slots to an
// octet, each leaf's triangles in the order the leaf is tested: its list from the end. An
// octet holds each quantity's eight lanes in one 32-byte row, so that the eight-lane test reads
// them with one load: nine rows of vertices, one of face ids, then one of the slots' triangles
// by their numbers in the tree's store (TriangleNumbers.h), read only for the walk's hit (352
// bytes): the hit's triangle is then found from the block table, with no read of memory that
// the walk has not brought in. A leaf starts in the lanes the last one left when it spans no
// more octets, nor halves of octets, there than from an octet's start, so small leaves share
// octets.
//
// The tree's own nodes and leaf lists stay as they are for whoever reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geometry/mesh/SDTreeTypes.h"
#include "geometry/mesh/TraceNode.h"
#include "qutils/RayServerRecords.h"
#include "settings/rayserver/SimpleTriangles.h"
#include "settings/rayserver/TriangleNumbers.h"

namespace QUtils {

class PackedTriangleLeaves {
public:
    // Aligned to a row: every other octet starts in the middle of a cache line.
    struct alignas(32) Octet {
        static constexpr int lanes = 8;
        float v[3][3][lanes];  // [vertex][axis][lane]
        uint32_t id[lanes];
        uint32_t triangle[lanes];  // numbers in the tree's store
    };

    // A node of the copy (TraceNode.h); a leaf's index is that of its first face slot.
    typedef meshtrace::TraceNode Node;

    PackedTriangleLeaves() = default;
    ~PackedTriangleLeaves();

    // Copies the tree under root, whose leaves list triangles of store, in the memory of the
    // last copy when it suffices.
    void pack(const SDTreeNode* root, const TriangleNumbers::Store& store);
    // Frees the copy.
    void clear();
    uint64_t memoryUsage() const;

    // The root of the copy; null before the first pack or after clear.
    const Node* root() const { return nodes.size() > 0 ? nodes.data() : nullptr; }
    const Node* childrenOf(const Node& node) const { return nodes.data() + node.index(); }

    // The closest hit among the leaf's triangles over (lo, hi), exactly as the double-precision
    // test of one triangle after another (TriangleHit.h) finds it: 1 when a hit was recorded in
    // the ray (hi then closes at its distance), with its face slot in hitSlot; the ray's
    // primitive is left as it was, for the caller to read once for the walk (triangleAt).
    int testLeaf(const Node& leaf, RayServerRay& ray, const double origin[3], unsigned culling, double lo,
                 double& hi, size_t& hitSlot) const;
    // The forms testLeaf chooses between, the widest the processor runs: one triangle after
    // another, four (half an octet) or eight (an octet) at a time.
    int testLeafScalar(const Node& leaf, RayServerRay& ray, const double origin[3], unsigned culling, double lo,
                       double& hi, size_t& hitSlot) const;
    int testLeafAvx2(const Node& leaf, RayServerRay& ray, const double origin[3], unsigned culling, double lo,
                     double& hi, size_t& hitSlot) const;
    int testLeafAvx512(const Node& leaf, RayServerRay& ray, const double origin[3], unsigned culling, double lo,
                       double& hi, size_t& hitSlot) const;
    // The triangle in a face slot of a leaf.
    const SimpleStaticTriangle* triangleAt(size_t slot) const {
        return numbers.triangle(octets[slot / Octet::lanes].triangle[slot % Octet::lanes]);
    }
    static bool processorHasAvx2();
    static bool processorHasAvx512();

private:
    void copyNode(const SDTreeNode& from, Node& to);
    void copyLeaf(const SDTreeNode& from, Node& to);

    // An array of a trivial type in memory straight from the system, aligned to a cache line:
    // several megabytes come on huge pages, so the walk's steps from node to node and leaf to
    // leaf seldom miss the address cache. Its memory stays for a resize that needs no more;
    // elements are not cleared.
    template <class T>
    class MappedArray {
    public:
        MappedArray() = default;
        MappedArray(const MappedArray&) = delete;
        MappedArray& operator=(const MappedArray&) = delete;
        ~MappedArray() { release(); }
        void resize(size_t n);
        void release();
        size_t size() const { return count; }
        uint64_t bytes() const { return static_cast<uint64_t>(capacity) * sizeof(T); }
        T* data() const { return elements; }
        T& operator[](size_t i) const { return elements[i]; }

    private:
        static constexpr size_t alignment = 64;
        size_t blockBytes() const { return capacity * sizeof(T) + alignment; }

        void* block = nullptr;
        T* elements = nullptr;
        size_t count = 0, capacity = 0;
    };

    MappedArray<Node> nodes;
    MappedArray<Octet> octets;
    TriangleNumbers numbers;
    size_t usedSlots = 0;
    size_t nextPair = meshtrace::firstPairNode;
};

}  // namespace QUtils
