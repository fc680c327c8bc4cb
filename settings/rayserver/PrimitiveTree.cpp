/*
 * Builds a binary split tree over primitives while rays are being traced, once for static boxes
 * and once for boxes that move linearly in time. Inserting only adds entries to nodes; a leaf is
 * split, and its generators expanded, when a query first reaches it, under the manager's tree
 * lock. Queries walk without that lock, so nodes and links are written with the atomic helpers
 * below, and new nodes are filled before they are linked. Removal raises a modification count, and
 * a query that finds it changed after waiting for the lock starts again. Static leaves also get a
 * block of packed records, built on first use.
 */
#include "settings/rayserver/PrimitiveTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "framework/plugin/WarnOnce.h"
#include "geometry/mesh/LeafLimit.h"
#include "settings/rayserver/RayServerAllocators.h"

namespace QUtils {
namespace NDTree {

namespace {

// Node fields that queries read while a tree lock holder writes them are accessed atomically
// (relaxed for bounds, acquire / release for links and flags).
inline float ld(const float& v) {
    float out;
    // The generic builtin goes through a local because the _n form takes integers and pointers,
    // not floats.
    __atomic_load(&v, &out, __ATOMIC_RELAXED);
    return out;
}
inline void st(float& v, float x) { __atomic_store(&v, &x, __ATOMIC_RELAXED); }
// Component k of a vector, read in place.
inline float ldc(const Vector& v, int k) { return ld((&v.x)[k]); }
template <class T>
inline T ldp(const T& v) {
    // Pairs with the release store in stp: a reader that sees a new link also sees what was
    // written to the node or entry before it was linked.
    return __atomic_load_n(&v, __ATOMIC_ACQUIRE);
}
template <class T>
inline void stp(T& v, T x) {
    __atomic_store_n(&v, x, __ATOMIC_RELEASE);
}

// --- Box operations, static ----------------------------------------------------------------

// Moves a bound outwards by 2^(e - 16), e its binary exponent (0 for 0).
float widenBound(float bound, float direction) {
    // For a bound of 10, frexp gives 0.625 * 2^4, so e is 4 and the bound moves by 2^-12, about
    // 0.00024. A bound of 0 still moves, by 2^-16, so a flat box gets some thickness.
    int e = 0;
    std::frexp(double(bound), &e);
    return bound + direction * float(std::ldexp(1.0, e - 16));
}

void widenByExponent(StaticBox& b) {
    for (int k = 0; k < 3; ++k) {
        b.pmin[k] = widenBound(b.pmin[k], -1.0f);
        b.pmax[k] = widenBound(b.pmax[k], 1.0f);
    }
}

// A bound of 9 moves by (9 + 1) * 1e-4 = 0.001. The added 1 keeps bounds near 0 moving too. The
// step is larger than that of widenByExponent, so a generator's box widened here leaves room for
// its primitives' boxes widened there.
void widenRelative(StaticBox& b) {
    for (int k = 0; k < 3; ++k) {
        b.pmin[k] -= (std::fabs(b.pmin[k]) + 1.0f) * 1e-4f;
        b.pmax[k] += (std::fabs(b.pmax[k]) + 1.0f) * 1e-4f;
    }
}

void intersectBox(StaticBox& a, const StaticBox& b) {
    for (int k = 0; k < 3; ++k) {
        a.pmin[k] = std::max(a.pmin[k], b.pmin[k]);
        a.pmax[k] = std::min(a.pmax[k], b.pmax[k]);
    }
}

bool isEmpty(const StaticBox& b) { return b.isEmpty(); }

// Touching bounds count as contained. The test is written as a negated conjunction so that a NaN
// bound gives false.
bool contains(const StaticBox& outer, const StaticBox& inner) {
    for (int k = 0; k < 3; ++k)
        if (!(outer.pmin[k] <= inner.pmin[k] && outer.pmax[k] >= inner.pmax[k])) return false;
    return true;
}

// Grows a node's box (written atomically); true when a bound moved.
bool growSpace(StaticBox& node, const StaticBox& e) {
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
        if (e.pmin[k] < node.pmin[k]) st(node.pmin[k], e.pmin[k]), changed = true;
        if (e.pmax[k] > node.pmax[k]) st(node.pmax[k], e.pmax[k]), changed = true;
    }
    return changed;
}

// Stores bound by bound, since queries may be reading the target. Each float arrives whole, but
// the box does not change as a unit.
void storeBox(StaticBox& dst, const StaticBox& src) {
    for (int k = 0; k < 3; ++k) {
        st(dst.pmin[k], src.pmin[k]);
        st(dst.pmax[k], src.pmax[k]);
    }
}

// The counterpart of storeBox: a query may get some bounds from before a growth and some from
// after it.
StaticBox loadBox(const StaticBox& b) {
    StaticBox out;
    for (int k = 0; k < 3; ++k) {
        out.pmin[k] = ldc(b.pmin, k);
        out.pmax[k] = ldc(b.pmax, k);
    }
    return out;
}

// Bit 16 + k is set when the lower bound on axis k differs from the parent's, bit 20 + k when the
// upper one does. A node that is narrower than its parent only at its upper y bound gets 0x200000,
// and clipSegment then computes y alone.
uint32_t differBits(const StaticBox& node, const StaticBox& parent) {
    uint32_t bits = 0;
    for (int k = 0; k < 3; ++k) {
        if (node.pmin[k] != parent.pmin[k]) bits |= 0x10000u << k;
        if (node.pmax[k] != parent.pmax[k]) bits |= 0x100000u << k;
    }
    return bits;
}

// A plane code holds the axis in its low two bits. Bit 4 picks the rate box of a moving tree and
// does not occur in a static one.
float lowOn(const StaticBox& b, int code) { return b.pmin[code & 3]; }
float highOn(const StaticBox& b, int code) { return b.pmax[code & 3]; }
bool emptyOnAxis(const StaticBox& b, int code) { return b.pmin[code & 3] > b.pmax[code & 3]; }
// The default box must be the empty one that any growSpace replaces: new nodes and the side lists
// of a split start from it.
void makeEmpty(StaticBox& b) { storeBox(b, StaticBox()); }

// Axis of the largest extent by absolute value; a later axis wins only when strictly larger.
int largestAxis(const StaticBox& b) {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(b.pmax[k] - b.pmin[k]) > std::fabs(b.pmax[axis] - b.pmin[axis])) axis = k;
    return axis;
}

void choosePlane(const StaticBox& b, int& code, float& position) {
    code = largestAxis(b);
    position = (b.pmin[code] + b.pmax[code]) * 0.5f;
}

// --- Box operations, moving ----------------------------------------------------------------

void widenByExponent(MovingBox& b) {
    widenByExponent(b.position);
    widenByExponent(b.velocity);
}

void widenRelative(MovingBox& b) {
    widenRelative(b.position);
    widenRelative(b.velocity);
}

void intersectBox(MovingBox& a, const MovingBox& b) {
    intersectBox(a.position, b.position);
    intersectBox(a.velocity, b.velocity);
    a.t0 = std::max(a.t0, b.t0);
    a.t1 = std::min(a.t1, b.t1);
}

// A time interval of no length, or with a NaN end, makes the box empty. Otherwise both the
// position and the rate part must be empty.
bool isEmpty(const MovingBox& b) { return !(b.t0 < b.t1) || (b.position.isEmpty() && b.velocity.isEmpty()); }

bool contains(const MovingBox& outer, const MovingBox& inner) {
    return outer.t0 <= inner.t0 && outer.t1 >= inner.t1 && contains(outer.position, inner.position) &&
           contains(outer.velocity, inner.velocity);
}

// Growth of the time interval is not reported: the result tells insertEntry to recompute the
// differ bits, and those cover only position and rate bounds. The two parts are grown in separate
// statements so that a change in the first does not skip the second.
bool growSpace(MovingBox& node, const MovingBox& e) {
    if (e.t0 < node.t0) st(node.t0, e.t0);
    if (e.t1 > node.t1) st(node.t1, e.t1);
    const bool a = growSpace(node.position, e.position);
    const bool b = growSpace(node.velocity, e.velocity);
    return a || b;
}

void storeBox(MovingBox& dst, const MovingBox& src) {
    st(dst.t0, src.t0);
    st(dst.t1, src.t1);
    storeBox(dst.position, src.position);
    storeBox(dst.velocity, src.velocity);
}

// A bound of the box at some time can differ from the parent's when either the position or the
// rate bound does, so the bits of both are joined.
uint32_t differBits(const MovingBox& node, const MovingBox& parent) {
    return differBits(node.position, parent.position) | differBits(node.velocity, parent.velocity);
}

const StaticBox& boxOf(const MovingBox& b, int code) { return code & 4 ? b.velocity : b.position; }
float lowOn(const MovingBox& b, int code) { return boxOf(b, code).pmin[code & 3]; }
float highOn(const MovingBox& b, int code) { return boxOf(b, code).pmax[code & 3]; }
bool emptyOnAxis(const MovingBox& b, int code) {
    const int a = code & 3;
    return !(b.t0 < b.t1) || (b.position.pmin[a] > b.position.pmax[a] && b.velocity.pmin[a] > b.velocity.pmax[a]);
}
void makeEmpty(MovingBox& b) {
    MovingBox empty;
    // The interval is inverted so that the first growSpace replaces both ends.
    empty.t0 = 1e20f;
    empty.t1 = -1e20f;
    storeBox(b, empty);
}

// The position box's largest axis against the rate box's: the position box wins when its
// extent is strictly larger (by value).
void choosePlane(const MovingBox& b, int& code, float& position) {
    // Code 5, for example, means the y axis of the rate box: 5 & 3 is 1 and 5 & 4 is set. The
    // plane is the middle of the chosen extent.
    const int p = largestAxis(b.position), r = largestAxis(b.velocity);
    if (b.position.pmax[p] - b.position.pmin[p] > b.velocity.pmax[r] - b.velocity.pmin[r]) {
        code = p;
        position = (b.position.pmin[p] + b.position.pmax[p]) * 0.5f;
    } else {
        code = r + 4;
        position = (b.velocity.pmin[r] + b.velocity.pmax[r]) * 0.5f;
    }
}

// Moving tree: the children do not overlap on the axis at time 0 nor at time 1.
uint32_t disjointBit(const StaticBox&, const StaticBox&, int) { return 0; }
uint32_t disjointBit(const MovingBox& lower, const MovingBox& upper, int a) {
    // Bounds move linearly, so an order that holds at time 0 and at time 1 holds at each time
    // between. With lower.pmax 1 and rate 2 against upper.pmin 2 and rate 0, the start passes (1
    // <= 2) but the end fails (3 > 2).
    const bool atStart = lower.position.pmax[a] <= upper.position.pmin[a];
    const bool atEnd = lower.position.pmax[a] + lower.velocity.pmax[a] <= upper.position.pmin[a] + upper.velocity.pmin[a];
    return atStart && atEnd ? uint32_t(childrenDisjoint) : 0u;
}

// The box at time t (bounds read atomically).
StaticBox boxAt(const MovingBox& b, float t) {
    StaticBox out;
    for (int k = 0; k < 3; ++k) {
        out.pmin[k] = ldc(b.position.pmin, k) + t * ldc(b.velocity.pmin, k);
        out.pmax[k] = ldc(b.position.pmax, k) + t * ldc(b.velocity.pmax, k);
    }
    return out;
}

// Where the ray enters a moving node on the split axis at its time (the node's near face).
template <class Node>
double entryDistance(const RayServerRay& ray, const Node* node, uint32_t flags, int sign) {
    // A ray running in the negative direction (sign 1) meets the upper face first.
    const int a = int(flags & axisMask);
    const StaticBox box = boxAt(node->box, ray.time);
    return ((sign ? box.pmax[a] : box.pmin[a]) - ray.origin[a]) * ray.invDir[a];
}

int depthOf(uint32_t flags) { return int((flags & depthMask) >> depthShift); }

// The ray's segment clipped to the node's box on the axes whose bounds differ from the parent's.
void clipSegment(const RayServerRay& ray, uint32_t flags, const StaticBox& box, double& start, double& end) {
    // An axis whose bounds equal the parent's was already clipped there, so it is skipped; a
    // missing bit can only leave the segment longer. A NaN distance (0 times an infinite inverse)
    // also leaves start and end as they were, because it is the second argument of max and min and
    // compares false.
    for (int k = 0; k < 3; ++k) {
        if (!(flags & ((0x10000u | 0x100000u) << k))) continue;
        const int sign = ray.dirNegative[k];
        const double nearFace = sign ? box.pmax[k] : box.pmin[k];
        const double farFace = sign ? box.pmin[k] : box.pmax[k];
        start = std::max(start, (nearFace - ray.origin[k]) * ray.invDir[k]);
        end = std::min(end, (farFace - ray.origin[k]) * ray.invDir[k]);
    }
}

}  // namespace

// --- Element pools -------------------------------------------------------------------------

template <class T>
T* ElementPool<T>::take() {
    // Elements from the free list come back with their old contents, so the caller has to set the
    // fields it relies on, as newNode does.
    ++allocated;
    if (!freeHead) return blocks.newElement();
    T* element = freeHead;
    const uintptr_t first = element->poolLink[0];
    // give writes the same link into both words, so two different values mean that something wrote
    // over the element while it was free. The last element of the list holds two zeros, which
    // makes the list empty.
    const uintptr_t second = element->poolLink[1];
    if (first == second) {
        freeHead = reinterpret_cast<T*>(first);
        --freeCount;
    } else {
        // Overwritten pool memory: the link cannot be trusted, so the rest of the list is
        // given up (its elements stay in the blocks until clear()).
        static WarnOnce logged;
        if (logged.first())
            std::fprintf(stderr, "[NDTree] The free list of an element pool is damaged; its elements are left unused.\n");
        freeHead = nullptr;
        freeCount = 0;
    }
    return element;
}

// Puts the element at the head of the free list, so the one given last is taken first. Only the
// link words are written here; the memory stays in its block until clear().
template <class T>
void ElementPool<T>::give(T* element) {
    const uintptr_t link = reinterpret_cast<uintptr_t>(freeHead);
    element->poolLink[0] = element->poolLink[1] = link;
    freeHead = element;
    ++freeCount;
    --allocated;
}

template <class T>
void ElementPool<T>::clear() {
    blocks.freeMem();
    // The free list runs through the blocks just released, so it has to be forgotten together with
    // them.
    freeHead = nullptr;
    allocated = freeCount = 0;
}

template <class T>
uint64_t ElementPool<T>::memoryUsage() const {
    uint64_t total = 0;
    for (auto* block = blocks.firstBlock(); block; block = block->next) total += block->capacity * sizeof(T) + 20;
    return total;
}

// --- Tree ----------------------------------------------------------------------------------

template <class Box>
struct Tree<Box>::SideList {
    // The list of one side of a split, ordered like a node's own: plain primitives in front,
    // generators behind. The box grows with each entry and becomes the child's box.
    TreeEntry* head = nullptr;
    TreeEntry* tail = nullptr;
    int count = 0;
    Box box;
    SideList() { makeEmpty(box); }
};

template <class Box>
Tree<Box>::Tree() : entries(primitiveTreeLargeBlock), nodes(primitiveTreeSmallBlock) {
    prepare(0, nullptr, nullptr);
}

template <class Box>
Tree<Box>::~Tree() {
    clear();
}

template <class Box>
void Tree<Box>::prepare(int renderThreadCount, DynamicGeometryManager* geometryManager, RayServerInterface* rayServer,
                        DynamicRaycaster* siblingTree) {
    depthLimitValue = 60;
    leafFactorValue = 2.0f;
    // Without a manager from outside the tree makes one of its own and keeps it for later calls.
    // testFilteredRecords compares against it to leave out the touches.
    if (!geometryManager && !ownManager) ownManager.reset(new OnDemandGeometryManager);
    manager = geometryManager ? geometryManager : ownManager.get();
    server = rayServer;
    sibling = siblingTree;
    // Only drops the link to the old tree. Its nodes and entries stay in the pools until clear().
    root.store(nullptr);
    generators.clear();
    maxDepthReached = 0;
    memoryReported = 0;
    newPrimitives = 0;
    modificationCount.store(0);
    if (std::is_same<Box, StaticBox>::value) records.prepare(renderThreadCount);
}

template <class Box>
void Tree<Box>::setLimits(int depthLimit, float leafFactor) {
    // The cap belongs to the fixed stack of 128 items in traverse. Nodes down to the limit may
    // split, so with 120 the deepest leaf lies at depth 121; raising the cap needs a larger stack.
    depthLimitValue = std::max(0, std::min(depthLimit, 120));
    leafFactorValue = leafFactor;
}

template <class Box>
void Tree<Box>::clear() {
    entries.clear();
    nodes.clear();
    records.clear();
    generators.clear();
    root.store(nullptr);
}

template <class Box>
uint64_t Tree<Box>::getMemoryUsage() {
    return entries.memoryUsage() + nodes.memoryUsage() + records.memoryUsage() + 320;
}

template <class Box>
int Tree<Box>::leafLimit(int depth) const {
    // The number of counted entries a leaf may hold before a split is tried. With limit 60 and
    // factor 2 the value before conversion is 1 at depth 0, 21 at depth 10 (10 * 2 + 1), 61 at
    // depth 30 and 881 at depth 40 (40 * 11 * 2 + 1): past half the limit it grows with the square
    // of the depth, which holds back deep splits.
    const float d = float(depth);
    if (2 * depth < depthLimitValue) return leafLimitToInt(d * leafFactorValue + 1.0f);
    return leafLimitToInt(d * (d - float(depthLimitValue / 2) + 1.0f) * leafFactorValue + 1.0f);
}

template <class Box>
int Tree<Box>::newPrimitiveID() {
    // Without a server each id is 0, so ids then do not tell primitives apart.
    return server ? server->newID() : 0;
}

template <class Box>
int Tree<Box>::reserveIds(int count) {
    return server ? server->newIDRange(count) : 0;
}

template <class Box>
int Tree<Box>::releasePrimitiveResult(int threadIndex, GenericPrimitive* primitive) {
    return root.load() ? manager->primitiveReleased(threadIndex, primitive) : 0;
}

template <class Box>
void Tree<Box>::releasePrimitive(int threadIndex, GenericPrimitive* primitive) {
    releasePrimitiveResult(threadIndex, primitive);
}

template <class Box>
void Tree<Box>::addPrimitive(int threadIndex, DynamicPrimitive<typename OtherBoxOf<Box>::type>* primitive,
                             GenericPrimitive* owner, int id) {
    // Primitives of the other box type belong in the sibling tree; without one they are dropped.
    if (sibling) sibling->addPrimitive(threadIndex, primitive, owner, id);
}

template <class Box>
typename Tree<Box>::TreeNode* Tree<Box>::newNode(int depth) {
    TreeNode* node = nodes.take();
    // A node starts as a leaf not yet considered for splitting. The allDiffer bits make the walk
    // clip it on all three axes until its box has been compared with a parent's; the root keeps
    // them for good.
    stp(node->flags, uint32_t(leafNode | allDiffer | (uint32_t(depth) << depthShift)));
    makeEmpty(node->box);
    st(node->split, 0.0f);
    stp(node->child[0], static_cast<TreeNode*>(nullptr));
    stp(node->child[1], static_cast<TreeNode*>(nullptr));
    stp(node->head, static_cast<TreeEntry*>(nullptr));
    stp(node->tail, static_cast<TreeEntry*>(nullptr));
    stp(node->count, 0);
    stp(node->records, static_cast<LeafRecordBlock*>(nullptr));
    maxDepthReached = std::max(maxDepthReached, depth);
    return node;
}

template <class Box>
void Tree<Box>::insert(Primitive* primitive, GeometryGenerator* owner, int id) {
    // Written only when they change: a regenerated primitive may be read by queries meanwhile.
    if (primitive->owner != owner) primitive->owner = owner;
    if (primitive->primitiveId != static_cast<uint32_t>(id)) primitive->primitiveId = static_cast<uint32_t>(id);
    // Comes before the entry is stored, so that the manager knows a generator's tree by the time a
    // query reaches the entry and asks for its geometry.
    manager->registerPrimitive(0, primitive, this);
    // countNew is 0 while expandGenerators makes a generator's geometry again, so the same
    // primitives are not counted twice.
    if (!isGenerator(primitive) && countNew) ++newPrimitives;

    Box box;
    primitive->getBBox(box);
    widenByExponent(box);
    // A primitive made by a generator of this tree is cut to that generator's box. removeChildren
    // relies on it: it widens the box the same way and visits only the nodes which that box
    // reaches.
    if (owner && generators.count(owner)) {
        Box ownerBox;
        static_cast<Primitive*>(static_cast<GenericPrimitive*>(owner))->getBBox(ownerBox);
        widenRelative(ownerBox);
        intersectBox(box, ownerBox);
    }
    // Nothing is stored for an empty box, and a generator with one does not enter the set, so
    // primitives it owns are not cut to its box.
    if (isEmpty(box)) return;
    if (isGenerator(primitive)) generators.insert(primitive);
    TreeNode* top = root.load();
    if (!top) {
        top = newNode(0);
        root.store(top);
    }
    // The root exists at this point, so insertEntry does not replace the local pointer. The null
    // parent keeps the root's differ bits untouched.
    insertEntry(&top, TreeEntry{{0, 0}, primitive, box, nullptr}, nullptr);
}

template <class Box>
void Tree<Box>::appendToList(TreeNode* node, TreeEntry* entry) {
    // The leaf's records mirror its list, so they must go before the list changes.
    dropRecords(node);
    // Plain primitives go to the front and generators to the end. testList and makeRecords stop at
    // the first generator and would miss any plain primitive behind it. In both cases the entry's
    // next link is set before the entry is made reachable, since queries may be walking the list.
    if (!isGenerator(entry->primitive)) {
        stp(entry->next, node->head);
        stp(node->head, entry);
        if (!node->tail) stp(node->tail, entry);
    } else {
        stp(entry->next, static_cast<TreeEntry*>(nullptr));
        if (node->tail)
            stp(node->tail->next, entry);
        else
            stp(node->head, entry);
        stp(node->tail, entry);
    }
    stp(node->count, node->count + 1);
}

template <class Box>
void Tree<Box>::insertEntry(TreeNode** slot, const TreeEntry& entry, TreeNode* parent) {
    // An inner node may lack a child on a side that got no entries; it is made when the first
    // entry falls there. The box grows on the way down, so a child's differ bits are computed
    // against a parent box that already includes the entry.
    TreeNode* node = ldp(*slot);
    if (!node) {
        node = newNode(parent ? depthOf(parent->flags) + 1 : 0);
        stp(*slot, node);
    }
    if (growSpace(node->box, entry.box) && parent)
        stp(node->flags, (node->flags & ~allDiffer) | differBits(node->box, parent->box));
    const bool generator = isGenerator(entry.primitive);
    if (node->flags & leafNode) {
        TreeEntry* stored = entries.take();
        stp(stored->primitive, entry.primitive);
        stored->box = entry.box;
        appendToList(node, stored);
        // The leaf is not split here. Clearing splitConsidered lets the next expandGenerators look
        // at its size again, and clearing generatorsExpanded for a generator makes the next query
        // that enters the node call it.
        uint32_t flags = node->flags & ~splitConsidered;
        if (generator) flags &= ~generatorsExpanded;
        stp(node->flags, flags);
        return;
    }
    // A generator that covers the whole node would go into both children at each level below. It
    // stays in this inner node's list instead, and is expanded as soon as a ray enters the node.
    if (generator && contains(entry.box, node->box)) {
        TreeEntry* stored = entries.take();
        stp(stored->primitive, entry.primitive);
        stored->box = entry.box;
        appendToList(node, stored);
        stp(node->flags, node->flags & ~generatorsExpanded);
        return;
    }
    const int code = int(node->flags & (axisMask | rateSplit));
    const float s = node->split;
    // An entry lying flat in the plane meets both conditions and goes to child 0. splitLeaf and
    // removeFrom settle the tie the same way; if one differed, removal could look on the wrong
    // side.
    if (highOn(entry.box, code) <= s) return insertEntry(&node->child[0], entry, node);
    if (lowOn(entry.box, code) >= s) return insertEntry(&node->child[1], entry, node);
    Box lower, upper;
    // splitBBox is given the plane but not this entry's box, which may already be one piece of the
    // primitive from splits above. Each half is therefore cut to the entry's box, and a half left
    // empty on the axis is not stored.
    entry.primitive->splitBBox(code, s, lower, upper);
    intersectBox(lower, entry.box);
    intersectBox(upper, entry.box);
    if (!emptyOnAxis(lower, code)) insertEntry(&node->child[0], TreeEntry{{0, 0}, entry.primitive, lower, nullptr}, node);
    if (!emptyOnAxis(upper, code)) insertEntry(&node->child[1], TreeEntry{{0, 0}, entry.primitive, upper, nullptr}, node);
}

template <class Box>
bool Tree<Box>::counts(const TreeEntry& entry, const Box& nodeBox) {
    // An entry that covers the node would end up on both sides of any plane, so splitting gains
    // nothing from it. A generator that was already expanded no longer needs separating either.
    if (contains(entry.box, nodeBox)) return false;
    return !isGenerator(entry.primitive) || !manager->wasGenerated(entry.primitive);
}

template <class Box>
void Tree<Box>::chooseSplit(TreeNode* node, int& code, float& position) const {
    choosePlane(node->box, code, position);
}

template <class Box>
void Tree<Box>::splitLeaf(TreeNode* node) {
    // Set first, so that each of the early returns below also leaves the leaf marked and later
    // visits do not count its entries again.
    stp(node->flags, node->flags | splitConsidered);
    if (!(node->flags & leafNode)) return;
    const int depth = depthOf(node->flags);
    maxDepthReached = std::max(maxDepthReached, depth);
    if (depth > depthLimitValue) return;

    int n = 0;
    for (TreeEntry* e = node->head; e; e = e->next)
        if (counts(*e, node->box)) ++n;
    if (n <= leafLimit(depth)) return;

    int code = 0;
    float s = 0.0f;
    chooseSplit(node, code, s);
    // The plane is written before the split is judged. If the split is refused it stays on a leaf,
    // where the walks do not read it because they check leafNode first.
    st(node->split, s);
    stp(node->flags, (node->flags & ~uint32_t(axisMask | rateSplit)) | uint32_t(code));

    int lower = 0, upper = 0;
    for (TreeEntry* e = node->head; e; e = e->next) {
        if (!counts(*e, node->box)) continue;
        const float lo = lowOn(e->box, code), hi = highOn(e->box, code);
        if (hi <= s) {
            ++lower;
        } else if (lo >= s) {
            ++upper;
        } else {
            ++lower, ++upper;
            e->primitive->getSurfaceFlag();
        }
    }
    // An entry across the plane counts on both sides, so lower + upper shows how much the split
    // duplicates. At depth 0 the bound is 7/3 of n: 3 entries may become 6, less than 7. It falls
    // evenly to n itself at the depth limit, where no split passes, since the sum is at least n.
    const float allowed = float(n) * ((float(depth) * -4.0f / float(depthLimitValue) + 7.0f) / 3.0f);
    if ((lower == 0 && upper == 0) || float(lower + upper) >= allowed) return;

    dropRecords(node);
    SideList kept, sides[2];
    // Builds a side in the same order as appendToList. It overwrites e->next, so the loop below
    // reads the next link before handing the entry over.
    auto put = [this](SideList& list, TreeEntry* e) {
        growSpace(list.box, e->box);
        if (!isGenerator(e->primitive)) {
            stp(e->next, list.head);
            list.head = e;
            if (!list.tail) list.tail = e;
        } else {
            stp(e->next, static_cast<TreeEntry*>(nullptr));
            if (list.tail)
                stp(list.tail->next, e);
            else
                list.head = e;
            list.tail = e;
        }
        ++list.count;
    };
    TreeEntry* e = node->head;
    while (e) {
        TreeEntry* next = e->next;
        // Generators already expanded, or covering the node, stay with this node as it becomes
        // inner. Plain primitives that cover it are not kept: they go down to both children.
        if (isGenerator(e->primitive) && (manager->wasGenerated(e->primitive) || contains(e->box, node->box))) {
            put(kept, e);
        } else if (highOn(e->box, code) <= s) {
            put(sides[0], e);
        } else if (lowOn(e->box, code) >= s) {
            put(sides[1], e);
        } else {
            e->primitive->getSurfaceFlag();
            Box lowerPart, upperPart;
            e->primitive->splitBBox(code, s, lowerPart, upperPart);
            intersectBox(lowerPart, e->box);
            intersectBox(upperPart, e->box);
            if (!emptyOnAxis(lowerPart, code)) {
                // The lower half gets a new entry and the original is reused for the upper one. If
                // nothing is left above the plane, the original goes back to the pool.
                TreeEntry* copy = entries.take();
                stp(copy->primitive, e->primitive);
                copy->box = lowerPart;
                put(sides[0], copy);
            }
            if (!emptyOnAxis(upperPart, code)) {
                e->box = upperPart;
                put(sides[1], e);
            } else {
                entries.give(e);
            }
        }
        e = next;
    }
    // Children first, then the node's own list and its leaf bit: a query that reads the node
    // as inner finds its children.
    for (int side = 0; side < 2; ++side)
        if (sides[side].count) makeChild(node, side, sides[side]);
    stp(node->head, kept.head);
    stp(node->tail, kept.tail);
    stp(node->count, kept.count);
    // When each entry was kept, no child was made and the node stays a leaf with the same entries.
    if (sides[0].count || sides[1].count) {
        uint32_t flags = node->flags & ~uint32_t(leafNode);
        TreeNode* low = node->child[0];
        TreeNode* high = node->child[1];
        if (low && high) flags |= disjointBit(low->box, high->box, code & 3);
        stp(node->flags, flags);
    }
}

template <class Box>
void Tree<Box>::makeChild(TreeNode* node, int side, SideList& list) {
    // The child starts unsplit, so a subtree grows only where rays go. It is linked last, once its
    // box, list and flags are set.
    TreeNode* child = newNode(depthOf(node->flags) + 1);
    storeBox(child->box, list.box);
    stp(child->head, list.head);
    stp(child->tail, list.tail);
    stp(child->count, list.count);
    const uint32_t differ = differBits(list.box, node->box) & uint32_t(minDiffers | maxDiffers);
    stp(child->flags, (child->flags & ~allDiffer) | differ);
    stp(node->child[side], child);
}

template <class Box>
void Tree<Box>::expandGenerators(int threadIndex, TreeNode* node) {
    // While this thread waits for the lock, a removal may have given the node back to the pool.
    // The count is read before waiting and compared after; if it moved, the node must not be
    // touched and intersect starts the walk again.
    const int seen = modificationCount.load();
    manager->lockTree(threadIndex, 0, 0);
    if (modificationCount.load() != seen) {
        manager->unlockTree(threadIndex);
        throw TreeModifiedException();
    }
    try {
        // Splitting first spreads the generators over the children, so that only those the ray can
        // reach are expanded, not all that the large leaf held.
        if (!(node->flags & splitConsidered)) splitLeaf(node);
        while (!(node->flags & generatorsExpanded)) {
            // Set before the generators run: one of them may insert further generators into this
            // node, which clears the flag and brings another round.
            stp(node->flags, node->flags | generatorsExpanded);
            // Generators inserted during this round go behind the last entry noted here and wait
            // for the next round, while new plain primitives go in front of the cursor. The loop
            // therefore ends even while the list grows.
            TreeEntry* last = node->tail;
            for (TreeEntry* e = node->head; e; e = e->next) {
                Primitive* p = e->primitive;
                if (isGenerator(p) && !manager->isGenerated(p)) {
                    // Tells insert whether primitives arriving now are new or made again after an
                    // earlier expansion.
                    countNew = manager->wasGenerated(p) ? 0 : 1;
                    manager->acquireGeometry(threadIndex, p);
                    manager->releaseGeometry(threadIndex, p, 0);
                }
                if (e == last) break;
            }
            const uint64_t m = getMemoryUsage();
            // Reports the difference from the last report, so the manager's total follows the tree
            // without counting any memory twice.
            manager->reportMemoryChange(int64_t(m) - int64_t(memoryReported));
            memoryReported = m;
            if (!(node->flags & splitConsidered)) splitLeaf(node);
        }
    } catch (...) {
        // The lock must also be released when an expansion throws, or the next thread to ask for
        // it would wait for good.
        manager->unlockTree(threadIndex);
        throw;
    }
    manager->unlockTree(threadIndex);
}

template <class Box>
int Tree<Box>::intersect(int threadIndex, RayServerRay& ray) {
    if (!root.load()) return 0;
    // Static tree: the query reads leaf records while its thread's slot announces it.
    struct Announcement {
        LeafRecordStore& store;
        int thread;
        bool nested = false;
        bool active;
        // When the store refuses the slot, active stays false and the walk tests the entry lists
        // instead of the records. The destructor gives the slot back on every way out, exceptions
        // included.
        Announcement(LeafRecordStore& s, int t, bool wanted) : store(s), thread(t), active(wanted && s.enter(t, nested)) {}
        ~Announcement() {
            if (active) store.leave(thread, nested);
        }
    } announcement(records, threadIndex, std::is_same<Box, StaticBox>::value);
    manager->beginQuery(threadIndex);
    const double limit = std::min(ray.tmax, ray.hitDistance);
    // Kept for a restart: an abandoned walk may have left a hit and a shortened segment in the
    // ray.
    const RayServerRay start = ray;
    int result = 0;
    const LeafRecord* hitRecord = nullptr;
    for (;;) {
        ray.segmentStart = ray.tmin;
        ray.segmentEnd = limit;
        ray.hitDistance = limit;
        try {
            result = traverse(threadIndex, ray, announcement.active, hitRecord);
            break;
        } catch (const TreeModifiedException&) {
            // The visits of abandoned attempts are kept, since that work was done.
            const int visits = ray.nodeVisits;
            ray = start;  // a hit found before the change is dropped
            ray.nodeVisits = visits;
        }
    }
    // The geometry held for the ray's previous hit is released whether or not this query found
    // one. The owner of the new hit is acquired below and stays held until the ray's next query.
    if (ray.generatedGeometry) manager->releaseGeometry(threadIndex, static_cast<GeometryGenerator*>(ray.generatedGeometry), 0);
    ray.generatedGeometry = nullptr;
    if (result) {
        auto* hit = static_cast<GeometryGenerator*>(const_cast<void*>(ray.hitPrimitive));
        // A hit on a leaf record takes the owner from the record, not from the primitive's memory.
        const bool fromRecord = hitRecord && hitRecord->primitive == hit;
        GeometryGenerator* handle = fromRecord ? hitRecord->owner : (hit ? hit->owner : nullptr);
        ray.generatedGeometry = handle;
        if (handle) manager->acquireGeometry(threadIndex, handle);
    }
    manager->endQuery(threadIndex);
    return result;
}

template <class Box>
int Tree<Box>::testLeaf(int threadIndex, TreeNode* node, RayServerRay& ray, double start, double end) {
    // Widens the segment a little, so that a hit on the node's own face is not lost to rounding:
    // 10 to 20 becomes 9.9989 to 20.0021. It never leaves the ray's own range.
    ray.segmentStart = std::max(ray.tmin, start * 0.9999 - 1e-4);
    ray.segmentEnd = std::min(ray.tmax, end * 1.0001 + 1e-4);
    return testList(threadIndex, node, ray);
}

template <class Box>
int Tree<Box>::testList(int threadIndex, TreeNode* node, RayServerRay& ray) {
    int result = 0;
    for (TreeEntry* e = ldp(node->head); e; e = ldp(e->next)) {
        Primitive* p = ldp(e->primitive);
        if (isGenerator(p)) break;  // generators stand behind every other entry
        const int r = p->intersect(ray);
        if (r) result = r;
        manager->touchPrimitive(threadIndex, p);
    }
    return result;
}

template <class Box>
void Tree<Box>::dropRecords(TreeNode* node) {
    LeafRecordBlock* block = node->records;
    if (!block) return;
    // Unlinked before it is retired, so that queries arriving later cannot pick it up. Those
    // already reading it hold an announced slot in the store, which is why the block is retired
    // and not simply reused here.
    stp(node->records, static_cast<LeafRecordBlock*>(nullptr));
    records.retire(block);
}

template <class Box>
LeafRecordBlock* Tree<Box>::leafRecords(int threadIndex, TreeNode* node) {
    if constexpr (std::is_same<Box, MovingBox>::value) {
        return nullptr;  // only the static tree's leaves keep records
    } else {
        // The usual case takes no lock. Only the first query to need a leaf's records goes on to
        // build them.
        if (LeafRecordBlock* block = ldp(node->records)) return block;
        const int seen = modificationCount.load();
        manager->lockTree(threadIndex, 0, 0);
        if (modificationCount.load() != seen) {
            manager->unlockTree(threadIndex);
            throw TreeModifiedException();
        }
        // Read again under the lock: another thread may have built the block, or split the leaf,
        // while this one waited. After a split no block is made and the result may be null.
        LeafRecordBlock* block = node->records;
        try {
            if (!block && (node->flags & leafNode)) block = makeRecords(node);
        } catch (...) {
            manager->unlockTree(threadIndex);
            throw;
        }
        manager->unlockTree(threadIndex);
        return block;
    }
}

template <class Box>
LeafRecordBlock* Tree<Box>::makeRecords(TreeNode* node) {
    uint32_t n = 0;
    for (TreeEntry* e = node->head; e && !isGenerator(e->primitive); e = e->next) ++n;
    LeafRecordBlock* block = records.take(n);
    if constexpr (std::is_same<Box, StaticBox>::value) {
        // The keys are checked only when every record has one for the same check.
        bool shared = true;
        StaticBunchPrimitive::InlineHitFilter filter = nullptr;
        StaticBunchPrimitive::InlineHitTest checkedTest = nullptr;
        uint32_t i = 0;
        for (TreeEntry* e = node->head; e && !isGenerator(e->primitive); e = e->next) {
            StaticBunchPrimitive::InlineHitTest test = nullptr;
            const StaticBunchPrimitive::InlineHitFilter f = fillLeafRecord(*block, i++, e->primitive, test);
            // Comparing each record with the one before it is enough, since equality carries along
            // the list. One record without a filter, or with another test, turns shared off for
            // good, and the block is then tested record by record.
            shared = shared && f && (!filter || (f == filter && test == checkedTest));
            filter = f;
            checkedTest = test;
        }
        block->filter = shared ? filter : nullptr;
        block->checkedTest = checkedTest;
    }
    // Published only when each record is filled in, because queries read the block without the
    // lock.
    stp(node->records, block);
    const uint64_t m = getMemoryUsage();
    if (m != memoryReported) manager->reportMemoryChange(int64_t(m) - int64_t(memoryReported));
    memoryReported = m;
    return block;
}

template <class Box>
int Tree<Box>::testRecords(int threadIndex, const LeafRecordBlock& block, RayServerRay& ray, const LeafRecord*& hit) {
    if (block.filter) return testFilteredRecords(threadIndex, block, ray, hit);
    int result = 0;
    const LeafRecord* record = block.records();
    const LeafRecord* end = record + block.count;
    // The records are read in order: ask for the lines a few records ahead.
    constexpr int ahead = 3;
    const char* firstLines = reinterpret_cast<const char*>(std::min(end, record + ahead));
    for (const char* line = reinterpret_cast<const char*>(record + 1); line < firstLines; line += 64) __builtin_prefetch(line);
    for (; record != end; ++record) {
        if (end - record > ahead) {
            __builtin_prefetch(record + ahead);
            // A record may reach into a second cache line, so that one is asked for as well.
            __builtin_prefetch(reinterpret_cast<const char*>(record + ahead) + 64);
        }
        const int r = record->test(record->data, record->primitive, ray);
        if (r) {
            result = r;
            hit = record;
            __builtin_prefetch(record->owner);  // the query hands the hit's owner to the manager
        }
        manager->touchPrimitive(threadIndex, record->primitive);
    }
    return result;
}

template <class Box>
int Tree<Box>::testFilteredRecords(int threadIndex, const LeafRecordBlock& block, RayServerRay& ray,
                                   const LeafRecord*& hit) {
    int result = 0;
    const LeafRecord* records = block.records();
    const LeafRecordKey* keys = block.keys();
    // The tree's own manager notes no touch.
    const bool touch = manager != ownManager.get();
    // A group has 64 records because the filter answers with one bit for each. A block of 150
    // takes three calls, with 64, 64 and 22 keys.
    for (uint32_t first = 0; first < block.count; first += 64) {
        const unsigned n = unsigned(std::min<uint32_t>(64, block.count - first));
        // The mask is computed from the ray as it stands before the group. A hit inside the group
        // does not shrink the mask, but the tests that follow see the updated ray.
        uint64_t candidates = block.filter(keys + first, n, ray);
        // In list order, as the records are tested without keys.
        for (uint64_t rest = candidates; rest; rest &= rest - 1) {
            const char* record = reinterpret_cast<const char*>(records + first + __builtin_ctzll(rest));
            __builtin_prefetch(record);
            __builtin_prefetch(record + sizeof(LeafRecord) - 1);
        }
        // Clearing the lowest set bit visits the candidates in rising order: for the mask 10100 in
        // binary, record 2 and then record 4.
        for (; candidates; candidates &= candidates - 1) {
            const LeafRecord* record = records + first + __builtin_ctzll(candidates);
            if (const int r = block.checkedTest(record->data, record->primitive, ray)) {
                result = r;
                hit = record;
                __builtin_prefetch(record->owner);
            }
        }
        // Records the filter turned down are touched as well, as testRecords does, so a manager
        // gets the same calls by either path.
        if (touch)
            for (unsigned i = 0; i < n; ++i) manager->touchPrimitive(threadIndex, records[first + i].primitive);
    }
    return result;
}

namespace {

template <class Node>
void prefetchNode(const Node* node) {
    // The first and the last byte are asked for, since a node may lie across two cache lines.
    __builtin_prefetch(node);
    __builtin_prefetch(reinterpret_cast<const char*>(node) + sizeof(Node) - 1);
}

// The lines after the first of a leaf's block that hold the keys of up to count records, asked
// for together before the header is read (the node's count may include generators, which have
// no record).
void prefetchKeys(const LeafRecordBlock& block, int count) {
    const char* bytes = reinterpret_cast<const char*>(&block);
    // The count is capped at 64, the keys that the first filter call reads.
    const char* end = bytes + sizeof(LeafRecordBlock) + size_t(std::min(count, 64)) * sizeof(LeafRecordKey);
    for (const char* line = bytes + 64; line < end; line += 64) __builtin_prefetch(line);
}

template <class Node>
struct WalkItem {
    Node* node;
    double start, end;
};

}  // namespace

template <class Box>
int Tree<Box>::traverse(int threadIndex, RayServerRay& ray, bool useRecords, const LeafRecord*& hitRecord) {
    if constexpr (std::is_same<Box, MovingBox>::value) {
        return traverseMoving(threadIndex, root.load(), ray);
    } else {
    // Every inner node on a path holds at most one waiting sibling; the depth stays within the
    // limit + 2 (setLimits caps the limit).
    WalkItem<TreeNode> stack[128];
    int top = 0;
    int result = 0;
    hitRecord = nullptr;
    TreeNode* node = root.load();
    double start = ray.segmentStart, end = ray.segmentEnd;
    for (;;) {
        if (node) {
            const uint32_t flags = ldp(node->flags);
            clipSegment(ray, flags, loadBox(node->box), start, end);
            // The slack of 2^-20 keeps a box the ray only grazes, where rounding can put end just
            // below start. With end 1 the node is entered up to a start of about 1.00000095.
            if (!(end * (1.0 + 0x1p-20) < start)) {
                ++ray.nodeVisits;
                if (!(flags & generatorsExpanded) && ldp(node->count)) expandGenerators(threadIndex, node);
                // Read again because expandGenerators may just have turned this leaf into an inner
                // node.
                const uint32_t now = ldp(node->flags);
                if (!(now & leafNode)) {
                    const int axis = int(now & axisMask);
                    const int sign = ray.dirNegative[axis];
                    const double t = (double(ld(node->split)) - ray.origin[axis]) * ray.invDir[axis];
                    // A positive product means that the plane lies outside the segment, so one
                    // child is enough. For a ray along +x (sign 0) over [2, 5], a plane at 1 is
                    // already behind and leads to child 1, while a plane at 7 is not reached and
                    // leads to child 0.
                    if ((t - end) * (t - start) > 0.0) {
                        node = ldp(node->child[sign ^ int(t < start)]);
                    } else {
                        TreeNode* far = ldp(node->child[1 - sign]);
                        if (far && top < int(sizeof(stack) / sizeof(stack[0]))) {
                            // Fetched while the near side is walked: the walk often comes back to it.
                            prefetchNode(far);
                            stack[top++] = {far, t, end};
                        }
                        // The near child gets the segment up to the plane; the far one waits with
                        // the rest, from t to the old end.
                        end = t;
                        node = ldp(node->child[sign]);
                    }
                    continue;
                }
                const LeafRecordBlock* block = useRecords ? leafRecords(threadIndex, node) : nullptr;
                if (block) prefetchKeys(*block, ldp(node->count));
                ray.segmentStart = std::max(ray.tmin, start * 0.9999 - 1e-4);
                ray.segmentEnd = std::min(ray.tmax, end * 1.0001 + 1e-4);
                const LeafRecord* recordHit = nullptr;
                const int r = block ? testRecords(threadIndex, *block, ray, recordHit) : testList(threadIndex, node, ray);
                // Both are set together: after a hit from an entry list hitRecord must be null, so
                // that intersect does not take the owner from an earlier leaf's record.
                if (r) result = r, hitRecord = recordHit;
            }
        }
        if (top == 0) return result;
        const WalkItem<TreeNode>& item = stack[--top];
        // Waiting nodes lie along the ray with the nearest on top, so when this one starts behind
        // the hit, the others do too.
        if (ray.hitDistance < item.start) return result;
        node = item.node;
        // A waiting leaf was fetched when it was put aside: ask for its records' first line now.
        if (useRecords && (ldp(node->flags) & leafNode)) __builtin_prefetch(ldp(node->records));
        start = item.start;
        end = std::min(item.end, ray.hitDistance);
    }
    }
}

template <class Box>
int Tree<Box>::traverseMoving(int threadIndex, TreeNode* node, RayServerRay& ray) {
    if constexpr (!std::is_same<Box, MovingBox>::value) {
        return 0;
    } else {
    int result = 0;
    const double t = ray.time;
    while (node) {
        // Positive only when the ray's time lies outside the node's interval. Time 0.8 against [0,
        // 0.5] gives 0.8 * 0.3 > 0 and ends the branch, while a time exactly on either end gives 0
        // and goes on.
        if ((t - double(ld(node->box.t0))) * (t - double(ld(node->box.t1))) > 0.0) return result;
        const uint32_t flags = ldp(node->flags);
        double start = ray.segmentStart, end = ray.segmentEnd;
        clipSegment(ray, flags, boxAt(node->box, ray.time), start, end);
        if (float(end) * 1.0000100135803223f < float(start)) return result;
        ++ray.nodeVisits;
        if (!(flags & generatorsExpanded) && ldp(node->count)) expandGenerators(threadIndex, node);
        const uint32_t now = ldp(node->flags);
        if (now & leafNode) {
            // testLeaf puts its widened segment into the ray, so the old one is put back for the
            // callers up the recursion.
            const double keptStart = ray.segmentStart, keptEnd = ray.segmentEnd;
            const int r = testLeaf(threadIndex, node, ray, start, end);
            ray.segmentStart = keptStart;
            ray.segmentEnd = keptEnd;
            return r ? r : result;
        }
        const int sign = ray.dirNegative[now & axisMask];
        // Unlike the static walk, this one does not cut the segment at the split plane: the plane
        // may be one of rates, and moving children may overlap. Both get the node's whole segment;
        // the near one is walked by recursion and the far one by the next turn of the loop.
        ray.segmentStart = start;
        ray.segmentEnd = end;
        result |= traverseMoving(threadIndex, ldp(node->child[sign]), ray);
        TreeNode* far = ldp(node->child[1 - sign]);
        // Disjoint children: the far one can hold no nearer hit once the hit lies before the
        // ray enters it. (A primitive tests its whole self, so a hit found in the near child may
        // lie beyond it; the face check keeps the result right.)
        if (result && (now & childrenDisjoint) && (!far || ray.hitDistance <= entryDistance(ray, far, now, sign)))
            return result;
        // The recursion changed the ray's segment, so it is set again for the far child, now
        // ending at the nearest hit.
        ray.segmentStart = start;
        ray.segmentEnd = std::min(end, ray.hitDistance);
        node = far;
    }
    return result;
    }
}

template <class Box>
bool Tree<Box>::removeFrom(TreeNode** slot, GenericPrimitive* generator, const Box& box) {
    TreeNode* node = *slot;
    if (!node) return true;
    TreeEntry* previous = nullptr;
    TreeEntry* e = node->head;
    while (e) {
        TreeEntry* next = e->next;
        // The generator's own entry stays. With the flag cleared, the next query that enters this
        // node expands it again.
        if (e->primitive == generator) stp(node->flags, node->flags & ~generatorsExpanded);
        if (e->primitive->owner == generator) {
            dropRecords(node);
            if (previous)
                stp(previous->next, next);
            else
                stp(node->head, next);
            // When the last entry goes, the tail moves back to the one before it, or to null when
            // the list is empty, which appendToList reads as an empty list.
            if (node->tail == e) stp(node->tail, previous);
            stp(node->count, node->count - 1);
            entries.give(e);
        } else {
            previous = e;
        }
        e = next;
    }
    if (node->flags & leafNode) {
        if (node->count) return false;
        // The parent's link is cleared before the node goes back to the pool, where its memory can
        // be taken again.
        stp(*slot, static_cast<TreeNode*>(nullptr));
        dropRecords(node);
        nodes.give(node);
        return true;
    }
    const int code = int(node->flags & (axisMask | rateSplit));
    const float s = node->split;
    const float lo = lowOn(box, code), hi = highOn(box, code);
    // Follows the side choice made at insertion: a box that ends at or before the plane can only
    // have entries in child 0. A box across the plane needs both sides.
    if (s >= hi && s >= lo) {
        removeFrom(&node->child[0], generator, box);
    } else if (s <= lo && s <= hi) {
        removeFrom(&node->child[1], generator, box);
    } else {
        removeFrom(&node->child[0], generator, box);
        removeFrom(&node->child[1], generator, box);
    }
    // Without children the node takes entries directly again; what its own list still holds stays
    // in it.
    if (!node->child[0] && !node->child[1]) stp(node->flags, node->flags | leafNode);
    return false;
}

template <class Box>
void Tree<Box>::removeChildren(int, GenericPrimitive* generator) {
    TreeNode* top = root.load();
    if (!top) return;
    Box box;
    static_cast<Primitive*>(generator)->getBBox(box);
    if (isEmpty(box)) return;
    widenRelative(box);
    removeFrom(&top, generator, box);
    // Written back because removal may have emptied a root that was a leaf, leaving top null.
    root.store(top);
    // Raised after the nodes are changed. A query that noted the old count before waiting for the
    // lock then throws instead of using a node that may be gone.
    modificationCount.fetch_add(1);
}

// The member templates are defined in this source file, so both box types must be instantiated
// here for other sources to link against them.
template class ElementPool<Entry<StaticBox>>;
template class ElementPool<Entry<MovingBox>>;
template class ElementPool<Node<StaticBox>>;
template class ElementPool<Node<MovingBox>>;
template class Tree<StaticBox>;
template class Tree<MovingBox>;

}  // namespace NDTree

// --- The ray server's own geometry manager -------------------------------------------------

namespace {
constexpr uint32_t knownGenerator = 1, generatedBit = 2;
}

void OnDemandGeometryManager::registerPrimitive(int, GenericPrimitive* primitive, DynamicRaycaster* tree) {
    if (!primitive->isGenerator()) return;
    std::lock_guard<std::mutex> guard(registrations);
    trees[primitive] = tree;
    // Set after the tree is in the map. acquireGeometry ignores generators without this bit, so
    // one that was not registered is never expanded.
    __atomic_or_fetch(&primitive->raycasterWord, knownGenerator, __ATOMIC_RELEASE);
}

void OnDemandGeometryManager::acquireGeometry(int threadIndex, GeometryGenerator* generator) {
    // The common case, geometry that is already there, is settled from the word alone. The bit is
    // checked again under the lock because another thread may have set it meanwhile.
    const uint32_t word = __atomic_load_n(&generator->raycasterWord, __ATOMIC_ACQUIRE);
    if (!(word & knownGenerator) || (word & generatedBit)) return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (__atomic_load_n(&generator->raycasterWord, __ATOMIC_ACQUIRE) & generatedBit) return;
    DynamicRaycaster* tree = nullptr;
    {
        // Held for the lookup only: inserting into the tree calls registerPrimitive, which takes
        // this same non-recursive mutex, so holding it across expand would deadlock.
        std::lock_guard<std::mutex> registered(registrations);
        auto found = trees.find(generator);
        if (found != trees.end()) tree = found->second;
    }
    // Set before expanding, so that a request for the same generator from inside its own expansion
    // returns at once instead of recursing. The outer lock is recursive, so such nested calls can
    // take it for other generators.
    __atomic_or_fetch(&generator->raycasterWord, generatedBit, __ATOMIC_RELEASE);
    generator->expand(nullptr, threadIndex, tree);
}

int OnDemandGeometryManager::isGenerated(GenericPrimitive* generator) {
    return (__atomic_load_n(&generator->raycasterWord, __ATOMIC_ACQUIRE) & generatedBit) ? 1 : 0;
}

}  // namespace QUtils
