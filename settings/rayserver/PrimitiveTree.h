// The ray server's trees of boxed primitives: NDTree::Tree<StaticBox> for primitives whose box
// is fixed, NDTree::Tree<MovingBox> for those whose box moves over the frame. Both are bounding
// volume hierarchies that change while they are queried:
// - insertion descends once; a leaf is split only when a ray first reaches it and it holds more
//   counting primitives than a limit that grows with the depth;
// - generators (isGenerator) make their geometry through the geometry manager when a ray first
//   reaches a node that lists them; the new primitives enter the tree at once (addPrimitive);
// - when the manager drops a generator's geometry (removeChildren) the tree takes out what the
//   generator made and counts the modification; a query that finds the count changed while it
//   waited for the tree lock starts again.
//
// Every change a query makes happens between the manager's lockTree and unlockTree. Queries
// take no lock: the node fields they read are read and written atomically, removed nodes and
// entries go back to the tree's pools (never to the heap before clear()), so a query that
// still holds one reads memory of the tree.
//
// A static tree's leaf keeps its primitives' hit records side by side (LeafRecords.h), made
// under the tree lock when a ray first tests the leaf and dropped whenever its list changes; a
// query reads them while its render thread's slot announces it (threads from prepare's count;
// a query of any other thread index walks the lists).
//
// Without a manager (prepare with null) a tree uses its own: it generates on the first
// acquisition, never drops geometry and locks a mutex of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "framework/plugin/Sequence.h"
#include "qutils/Boxes.h"
#include "qutils/DynamicGeometryManager.h"
#include "qutils/DynamicPrimitive.h"
#include "qutils/RayServer.h"
#include "settings/rayserver/LeafRecords.h"

namespace QUtils {
namespace NDTree {

// Thrown inside a query that found the tree changed; intersect catches it and starts over.
struct TreeModifiedException {};

// Node flags.
enum NodeFlags : uint32_t {
    axisMask = 0x3,             // split axis
    rateSplit = 0x4,            // moving tree: the split is on the rate box
    depthShift = 4,             // bits 4 to 15: depth
    depthMask = 0xFFF0,
    minDiffers = 0x70000,       // bits 16 to 18: min x, y, z differ from the parent's
    maxDiffers = 0x700000,      // bits 20 to 22: max x, y, z differ
    allDiffer = 0xFF0000,       // bits 16 to 23, as a new node has them
    splitConsidered = 1u << 24,
    childrenDisjoint = 1u << 26,  // moving tree: no overlap along the split axis at 0 and 1
    generatorsExpanded = 1u << 27,
    leafNode = 1u << 31,
};

// Both element types begin with the two words the pools keep their free-list link in; queries
// never read them, so a query still holding a returned element reads its old fields.
template <class Box>
struct Entry {
    uintptr_t poolLink[2];
    DynamicPrimitive<Box>* primitive;
    Box box;  // the part of the primitive's box kept in this node
    Entry* next;
};

template <class Box>
struct Node {
    uintptr_t poolLink[2];
    uint32_t flags;
    Box box;
    float split;
    Node* child[2];
    Entry<Box>* head;
    Entry<Box>* tail;
    int count;
    // Static tree: the records of the entries before the first generator, made when a ray first
    // tests the leaf and dropped when its list changes (null: not made).
    LeafRecordBlock* records;
};

// A block allocator with a free list. A returned element keeps the link in its first two
// words, the same value twice: when they differ on taking it again the pool's memory was
// overwritten, which is logged once; the rest of the free list is then given up.
template <class T>
class ElementPool {
public:
    explicit ElementPool(size_t perBlock) : blocks(perBlock) {}
    T* take();
    void give(T* element);
    void clear();
    // Sum over the blocks of capacity * element size + 20.
    uint64_t memoryUsage() const;
    size_t allocated = 0;
    size_t freeCount = 0;

private:
    Sequence<T> blocks;
    T* freeHead = nullptr;
};

// The other box type (the sibling tree's).
template <class Box>
struct OtherBoxOf;
template <>
struct OtherBoxOf<StaticBox> {
    using type = MovingBox;
};
template <>
struct OtherBoxOf<MovingBox> {
    using type = StaticBox;
};

template <class Box>
class Tree : public DynamicRaycaster {
public:
    using Primitive = DynamicPrimitive<Box>;
    using TreeNode = Node<Box>;
    using TreeEntry = Entry<Box>;

    Tree();
    ~Tree() override;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // --- What generators and the manager call (DynamicRaycaster) ------------------------------
    // Takes out every primitive that generator made (removeGeneratedPrimitives).
    void removeChildren(int threadIndex, GenericPrimitive* generator) override;
    void addPrimitive(int threadIndex, Primitive* primitive, GenericPrimitive* owner, int id) override {
        insert(primitive, owner, id);
    }
    // Primitives of the other box type go to the sibling tree (the ray server's other tree).
    void addPrimitive(int threadIndex, DynamicPrimitive<typename OtherBoxOf<Box>::type>* primitive, GenericPrimitive* owner,
                      int id) override;
    // Passed on to the manager while the tree has a root (releasePrimitiveResult is its answer).
    void releasePrimitive(int threadIndex, GenericPrimitive* primitive) override;
    int releasePrimitiveResult(int threadIndex, GenericPrimitive* primitive);
    // Ids from the ray server (newID, newIDRange); 0 without one.
    int newPrimitiveID() override;
    int reserveIds(int count) override;

    // --- What the ray server calls -------------------------------------------------------------
    // Depth limit 60, leaf factor 2.0; keeps manager (null: the tree's own), server and
    // sibling; forgets the root, counts and statistics (the pools keep their blocks).
    void prepare(int renderThreadCount, DynamicGeometryManager* manager, RayServerInterface* server,
                 DynamicRaycaster* sibling = nullptr);
    void setLimits(int depthLimit, float leafFactor);
    // Adds a primitive with its owner (a generator of this tree, or what the server was given).
    void insert(Primitive* primitive, GeometryGenerator* owner, int id);
    // Closest hit of the ray within [tmin, min(tmax, hitDistance)]: nonzero when a primitive
    // of the tree recorded it. Run from the render threads.
    int intersect(int threadIndex, RayServerRay& ray);
    uint64_t getMemoryUsage();
    // Frees every block of both pools; root null, counts 0.
    void clear();

    // --- State (the ray server and tests) --------------------------------------------------------
    const TreeNode* getRoot() const { return root.load(); }
    int largestDepth() const { return maxDepthReached; }
    int depthLimit() const { return depthLimitValue; }
    float leafFactor() const { return leafFactorValue; }
    int modifications() const { return modificationCount.load(); }
    // Non-generator primitives added while a generation that was the generator's first ran.
    uint64_t primitiveCount() const { return newPrimitives; }
    // Leaf limit at a depth (truncated).
    int leafLimit(int depth) const;

private:
    struct SideList;
    TreeNode* newNode(int depth);
    void insertEntry(TreeNode** slot, const TreeEntry& entry, TreeNode* parent);
    void appendToList(TreeNode* node, TreeEntry* entry);
    void splitLeaf(TreeNode* node);
    void chooseSplit(TreeNode* node, int& axisCode, float& position) const;
    bool counts(const TreeEntry& entry, const Box& nodeBox);
    void makeChild(TreeNode* node, int side, SideList& list);
    void expandGenerators(int threadIndex, TreeNode* node);
    // hitRecord: the leaf record of the last hit, null when a list entry recorded it.
    int traverse(int threadIndex, RayServerRay& ray, bool useRecords, const LeafRecord*& hitRecord);
    int traverseMoving(int threadIndex, TreeNode* node, RayServerRay& ray);
    int testLeaf(int threadIndex, TreeNode* node, RayServerRay& ray, double start, double end);
    // Tests the entries before the first generator, in list order.
    int testList(int threadIndex, TreeNode* node, RayServerRay& ray);
    // Static tree: the leaf's records (made under the tree lock when missing), null when the
    // node stopped being a leaf meanwhile.
    LeafRecordBlock* leafRecords(int threadIndex, TreeNode* node);
    LeafRecordBlock* makeRecords(TreeNode* node);
    // hit: the last record that recorded a hit (unchanged without one).
    int testRecords(int threadIndex, const LeafRecordBlock& block, RayServerRay& ray, const LeafRecord*& hit);
    // The records whose keys the block's filter lets through.
    int testFilteredRecords(int threadIndex, const LeafRecordBlock& block, RayServerRay& ray, const LeafRecord*& hit);
    void dropRecords(TreeNode* node);
    bool removeFrom(TreeNode** slot, GenericPrimitive* generator, const Box& box);
    bool isGenerator(const Primitive* p) const { return const_cast<Primitive*>(p)->isGenerator() != 0; }

    std::atomic<TreeNode*> root{nullptr};
    int maxDepthReached = 0;
    int depthLimitValue = 60;
    uint64_t memoryReported = 0;
    ElementPool<TreeEntry> entries;
    ElementPool<TreeNode> nodes;
    LeafRecordStore records;
    std::unique_ptr<DynamicGeometryManager> ownManager;
    DynamicGeometryManager* manager = nullptr;
    RayServerInterface* server = nullptr;
    DynamicRaycaster* sibling = nullptr;
    std::atomic<int> modificationCount{0};
    float leafFactorValue = 2.0f;
    uint64_t newPrimitives = 0;
    int countNew = 0;  // set by each expansion before it acquires (0 before the first)
    // Generators added to this tree: their children are clipped to their boxes.
    std::unordered_set<const GeometryGenerator*> generators;
};

extern template class Tree<StaticBox>;
extern template class Tree<MovingBox>;

}  // namespace NDTree

// The ray server's own geometry manager, used when none is given: a generator generates on its
// first acquisition (under the tree lock) and keeps its geometry; the lock is a recursive mutex.
// The generated state lives in the generator's raycaster word, read without a lock.
class OnDemandGeometryManager : public DynamicGeometryManager {
public:
    void registerPrimitive(int arg, GenericPrimitive* primitive, DynamicRaycaster* tree) override;
    int primitiveReleased(int, GenericPrimitive*) override { return 0; }
    void acquireGeometry(int threadIndex, GeometryGenerator* generator) override;
    void releaseGeometry(int, GeometryGenerator*, int) override {}
    void touchPrimitive(int, GenericPrimitive*) override {}
    void reportMemoryChange(int64_t) override {}
    int isGenerated(GenericPrimitive* generator) override;
    int wasGenerated(GenericPrimitive* generator) override { return isGenerated(generator); }
    void beginQuery(int) override {}
    void endQuery(int) override {}
    void lockTree(int, int, int) override { lock.lock(); }
    void unlockTree(int) override { lock.unlock(); }

private:
    std::recursive_mutex lock;
    std::mutex registrations;
    std::unordered_map<const GeometryGenerator*, DynamicRaycaster*> trees;
};

}  // namespace QUtils
