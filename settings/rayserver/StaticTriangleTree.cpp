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

typedef PackedTriangleLeaves::Node WalkNode;

// The ray as the walk's split tests read it, by a node's kind (TraceNode.h): per axis, then
// zeros for a leaf (kind 3), whose distance is computed as a split's would be and never used.
struct SplitRay {
    double origin[4] = {};
    double invDir[4] = {};

    SplitRay(const double (&from)[3], const RayServerRay& ray) {
        for (int k = 0; k < 3; ++k) {
            origin[k] = from[k];
            invDir[k] = ray.invDir[k];
        }
    }
    // Where the ray meets the node's split.
    double distanceTo(const WalkNode& node) const {
        const uint32_t a = node.axis();
        return (static_cast<double>(node.split) - origin[a]) * invDir[a];
    }
};

// The step at a split that the ray meets at distance d, as rayserver::stepAcross takes it, but
// without branches: which side a split falls on is as good as random from one node to the
// next. The far child is written to the stack in any case and kept only when the segment
// straddles the split; the second child is the near one where secondNear is set. The walk
// holds the node it is at by value, with its split's distance: both children and their
// distances are read while the step is worked out, so the step picks values rather than an
// address to load from.
inline void stepAcross(const SplitRay& ray, WalkNode& node, double& d, bool secondNear, const WalkNode* children,
                       StaticWalkEntry* stack, int& top, double start, double& end) {
    const WalkNode first = children[0], second = children[1];
    const double dFirst = ray.distanceTo(first), dSecond = ray.distanceTo(second);
    const bool straddles = (d >= start) & (d <= end);
    const bool toNear = straddles | (d > end);
    stack[top] = {pick(secondNear, first, second), pick(secondNear, dFirst, dSecond), d, end};
    top += straddles;
    end = pick(straddles, d, end);
    const bool toSecond = toNear == secondNear;
    node = pick(toSecond, second, first);
    d = pick(toSecond, dSecond, dFirst);
}

// Goes on with the last waiting node that is not an empty leaf; false when none waits or the
// hit lies before it.
inline bool popWaiting(const StaticWalkEntry* stack, int& top, const RayServerRay& ray, WalkNode& node, double& d,
                       double& start, double& end) {
    const StaticWalkEntry* next;
    do {
        if (top == 0) return false;
        next = &stack[--top];
        if (ray.hitDistance < next->start) return false;
    } while (next->node.isLeaf() && next->node.count <= 0);
    node = next->node;
    d = next->d;
    start = next->start;
    end = next->end;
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
    double start = ray.tmin;
    double end = std::min(ray.tmax, ray.hitDistance);
    ray.segmentStart = start;
    ray.segmentEnd = end;
    if (!rayserver::clipToBox(ray, origin, bbox, start, end)) return 0;

    const SplitRay splitRay(origin, ray);
    unsigned secondNear = 0;  // bit a: the second child is the nearer across axis a
    for (int k = 0; k < 3; ++k) secondNear |= unsigned(ray.invDir[k] < 0.0) << k;
    int found = 0;
    int top = 0;
    size_t hitSlot = 0;
    WalkNode node = *root;
    double d = splitRay.distanceTo(node);
    do {
        while (!node.isLeaf())
            stepAcross(splitRay, node, d, secondNear >> node.axis() & 1, packed.childrenOf(node), stack, top, start,
                       end);
        if (node.count > 0) found |= testLeaf(node, ray, origin, start, end, hitSlot);
    } while (popWaiting(stack, top, ray, node, d, start, end));
    // The hit's triangle is read once, for the last hit.
    if (found) ray.hitPrimitive = packed.triangleAt(hitSlot);
    ray.segmentEnd = std::min(ray.segmentEnd, ray.hitDistance);
    return found;
}

}  // namespace QUtils
