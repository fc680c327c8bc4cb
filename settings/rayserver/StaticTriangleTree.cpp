#include "settings/rayserver/StaticTriangleTree.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "geometry/mesh/MaskPick.h"
#include "qutils/ProgressCallback.h"
#include "settings/rayserver/TriangleHit.h"

namespace QUtils {

namespace {
constexpr std::align_val_t stackAlignment{128};

// The step at a split that the ray meets at distance d, as rayserver::stepAcross takes it, but
// without branches: which side a split falls on is as good as random from one node to the
// next. The far child is written to the stack in any case and kept only when the segment
// straddles the split; the second child is the near one where secondNear is set.
template <class Node, class Entry>
inline const Node* stepAcross(double d, const Node* children, bool secondNear, Entry* stack, int& top, double start,
                              double& end) {
    const bool straddles = (d >= start) & (d <= end);
    const bool toNear = straddles | (d > end);
    stack[top] = {children + !secondNear, d, end};
    top += straddles;
    end = pick(straddles, d, end);
    return children + (toNear == secondNear);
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
    packed.pack(root);
    leavesPacked = true;
}

void StaticTriangleTree::freeTree() {
    packed.clear();
    SDTree::freeTree();
}

uint64_t StaticTriangleTree::getMemoryUsage() {
    return SDTree::getMemoryUsage() + traversalMemory() + packed.memoryUsage();
}

int StaticTriangleTree::testLeaf(const WalkNode& leaf, RayServerRay& ray, const double origin[3], double start,
                                 double& end, size_t& hitSlot) const {
    double lo, hi;
    rayserver::leafInterval(ray, start, end, 1e-5, lo, hi);
    const int found = packed.testLeaf(leaf, ray, origin, ray.flags & cullMask, lo, hi, hitSlot);
    if (found) end = hi;
    return found;
}

int StaticTriangleTree::intersect(RayServerRay& ray) const {
    const WalkNode* node = packed.root();
    if (!node || ray.threadIndex < 0 || ray.threadIndex >= traversalCount) return 0;
    TraversalEntry* const stack = traversal[ray.threadIndex].stack;
    if (!stack) return 0;
    const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    double start = ray.tmin;
    double end = std::min(ray.tmax, ray.hitDistance);
    ray.segmentStart = start;
    ray.segmentEnd = end;
    if (!rayserver::clipToBox(ray, origin, bbox, start, end)) return 0;

    int found = 0;
    int top = 0;
    size_t hitSlot = 0;
    do {
        while (!node->isLeaf()) {
            const int axis = node->axis();
            const double inv = ray.invDir[axis];
            const double d = (static_cast<double>(node->split) - origin[axis]) * inv;
            const WalkNode* children = packed.childrenOf(*node);
            node = stepAcross(d, children, inv < 0.0, stack, top, start, end);
        }
        if (node->count > 0) found |= testLeaf(*node, ray, origin, start, end, hitSlot);
    } while (rayserver::popWaiting(stack, top, ray, node, start, end));
    // The hit's triangle is read once, for the last hit.
    if (found) ray.hitPrimitive = packed.triangleAt(hitSlot);
    ray.segmentEnd = std::min(ray.segmentEnd, ray.hitDistance);
    return found;
}

}  // namespace QUtils
