#include "settings/rayserver/StaticTriangleTree.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "geometry/mesh/MaskPick.h"
#include "geometry/mesh/SplitRay.h"
#include "qutils/ProgressCallback.h"
#include "settings/rayserver/TriangleHit.h"

namespace QUtils {

namespace {
constexpr std::align_val_t stackAlignment{128};

typedef PackedTriangleLeaves::Node WalkNode;

using meshtrace::SplitRay;

// The ray as the walk's split tests read it: the second child of a node is the nearer across
// the axes where the inverse direction is negative.
inline SplitRay splitRayOf(const double (&origin)[3], const RayServerRay& ray) {
    SplitRay splitRay;
    for (int k = 0; k < 3; ++k) splitRay.setAxis(k, origin[k], ray.invDir[k], ray.invDir[k] < 0.0);
    return splitRay;
}

// The step at a split that the ray meets at distance d, as rayserver::stepAcross takes it, but
// without branches: which side a split falls on is as good as random from one node to the
// next. The far child is written to the stack in any case and kept only when the segment
// straddles the split. Both children and their distances are read while the step is worked
// out, so the step picks values rather than an address to load from. Distances and the segment
// are kept in the low lanes of SSE registers, where the step's comparisons leave the masks that
// choose between them.
inline void stepAcross(const SplitRay& ray, WalkNode& node, __m128d& d, __m128d start, __m128d& end,
                       const WalkNode* children, StaticWalkEntry* stack, int& top) {
    const WalkNode first = children[0], second = children[1];
    const __m128d dFirst = ray.distanceTo(first), dSecond = ray.distanceTo(second);
    const __m128d secondNear = ray.secondNear(node);
    // Compared in both lanes: only the low lanes are read.
    const __m128d straddles = _mm_and_pd(_mm_cmpge_pd(d, start), _mm_cmple_pd(d, end));
    const __m128d toNear = _mm_or_pd(straddles, _mm_cmpgt_pd(d, end));
    StaticWalkEntry& entry = stack[top];
    entry.node = pick(_mm_movemask_pd(secondNear) & 1, first, second);
    _mm_store_sd(&entry.d, select(secondNear, dFirst, dSecond));
    _mm_store_sd(&entry.start, d);
    _mm_store_sd(&entry.end, end);
    top += _mm_movemask_pd(straddles) & 1;
    end = select(straddles, d, end);
    // To the first child where going to the near one and the second being the near one differ.
    const __m128d toFirst = _mm_xor_pd(toNear, secondNear);
    node = pick(_mm_movemask_pd(toFirst) & 1, first, second);
    d = select(toFirst, dFirst, dSecond);
}

// Goes on with the last waiting node that is not an empty leaf; false when none waits or the
// hit lies before it.
inline bool popWaiting(const StaticWalkEntry* stack, int& top, const RayServerRay& ray, WalkNode& node, __m128d& d,
                       __m128d& start, __m128d& end) {
    const StaticWalkEntry* next;
    do {
        if (top == 0) return false;
        next = &stack[--top];
        if (ray.hitDistance < next->start) return false;
    } while (next->node.isLeaf() && next->node.count <= 0);
    node = next->node;
    d = _mm_load_sd(&next->d);
    start = _mm_load_sd(&next->start);
    end = _mm_load_sd(&next->end);
    return true;
}
}  // namespace

StaticTriangleTree::StaticTriangleTree() : areaSearch(*this) {
    limitsCopies = true;
}

StaticTriangleTree::~StaticTriangleTree() { freeTraversalStacks(); }

void StaticTriangleTree::setParams(const RayServerParams& params) {
    maxDepth = params.maxLevels;
    leafFactor = params.faceLevelCoef;
    minLeafSize = params.minLeafSize;
    splitMode = params.splitMode;
}

int StaticTriangleTree::build(ProgressCallback* progress, ThreadManager* threadManager, int renderThreadCount) {
    resizeTraversal(renderThreadCount);
    stacksMade = false;
    leavesPacked = false;
    areaSearch.setMode(splitMode);
    splitSearch = splitMode != 0 ? &areaSearch : nullptr;
    SDTree::build(progress, threadManager);
    if (!stacksMade) makeTraversalStacks();
    if (!leavesPacked) packLeaves();
    const int n = getNumFaces();
    if (n < 1) return n;
    return progress ? 1 : 0;
}

void StaticTriangleTree::build(ProgressCallback* progress, ThreadManager* threadManager) {
    build(progress, threadManager, traversalCount);
}

void StaticTriangleTree::appendFaceRecords(FaceBuildList& list, ProgressCallback* progress, TreeBox& bounds) {
    SDTree::appendFaceRecords(list, progress, bounds);
    if (progress) progress->endPhase();  // the preparation
}

void StaticTriangleTree::logStatistics(ProgressCallback* progress, int faces) {
    progress->endPhase();  // the build
    makeTraversalStacks();  // counted in the memory figure, as the packed leaves are
    packLeaves();
    const int level = ProgressCallback::Statistics;
    progress->info(level, "SDTree statistics:\n");
    progress->beginIndent();
    logStatisticLines(progress, faces, maxNodeDepth, "\n");
    progress->info(level, "Memory usage: %.2f MB\n", static_cast<double>(getMemoryUsage()) / 1048576.0);
    progress->endIndent();
}

void StaticTriangleTree::resizeTraversal(int count) {
    if (count < 0) count = 0;
    if (count == traversalCount) return;
    freeTraversalStacks();
    traversal.reset(count > 0 ? new TraversalRecord[count] : nullptr);
    traversalCount = count;
}

void StaticTriangleTree::makeTraversalStacks() {
    const int depth = maxNodeDepth;
    for (int i = 0; i < traversalCount; ++i) {
        TraversalRecord& record = traversal[i];
        ::operator delete(record.stack, stackAlignment);
        record.stack = nullptr;
        const size_t entries = 2 * static_cast<size_t>(depth) + 5;
        record.stack = static_cast<TraversalEntry*>(::operator new(entries * sizeof(TraversalEntry), stackAlignment));
        record.depth = depth;
    }
    stacksMade = true;
}

void StaticTriangleTree::freeTraversalStacks() {
    for (int i = 0; i < traversalCount; ++i) {
        ::operator delete(traversal[i].stack, stackAlignment);
        traversal[i].stack = nullptr;
    }
}

uint64_t StaticTriangleTree::traversalMemory() const {
    uint64_t bytes = 0;
    for (int i = 0; i < traversalCount; ++i) {
        bytes += sizeof(TraversalRecord);
        if (traversal[i].stack) bytes += (2 * static_cast<uint64_t>(traversal[i].depth) + 5) * sizeof(TraversalEntry);
    }
    return bytes;
}

void StaticTriangleTree::packLeaves() {
    packed.pack(root, faces);
    leavesPacked = true;
}

void StaticTriangleTree::freeTree() {
    packed.clear();
    SDTree::freeTree();
}

uint64_t StaticTriangleTree::getMemoryUsage() {
    return SDTree::getMemoryUsage() + traversalMemory() + packed.memoryUsage();
}

int StaticTriangleTree::testLeaf(WalkNode leaf, RayServerRay& ray, const double origin[3], double start, double end,
                                 size_t& hitSlot) const {
    double lo, hi;
    rayserver::leafInterval(ray, start, end, 1e-5, lo, hi);
    return packed.testLeaf(leaf, ray, origin, ray.flags & cullMask, lo, hi, hitSlot);
}

int StaticTriangleTree::intersect(RayServerRay& ray) const {
    const WalkNode* const root = packed.root();
    if (!root || ray.threadIndex < 0 || ray.threadIndex >= traversalCount) return 0;
    TraversalEntry* const stack = traversal[ray.threadIndex].stack;
    if (!stack) return 0;
    const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    double rayStart = ray.tmin;
    double rayEnd = std::min(ray.tmax, ray.hitDistance);
    ray.segmentStart = rayStart;
    ray.segmentEnd = rayEnd;
    if (!rayserver::clipToBox(ray, origin, bbox, rayStart, rayEnd)) return 0;

    const SplitRay splitRay = splitRayOf(origin, ray);
    int found = 0;
    int top = 0;
    size_t hitSlot = 0;
    WalkNode node = *root;
    __m128d d = splitRay.distanceTo(node), start = _mm_set_sd(rayStart), end = _mm_set_sd(rayEnd);
    do {
        while (!node.isLeaf()) stepAcross(splitRay, node, d, start, end, packed.childrenOf(node), stack, top);
        if (node.count > 0)
            found |= testLeaf(node, ray, origin, _mm_cvtsd_f64(start), _mm_cvtsd_f64(end), hitSlot);
    } while (popWaiting(stack, top, ray, node, d, start, end));
    // The hit's triangle is read once, for the last hit.
    if (found) ray.hitPrimitive = packed.triangleAt(hitSlot);
    ray.segmentEnd = std::min(ray.segmentEnd, ray.hitDistance);
    return found;
}

}  // namespace QUtils
