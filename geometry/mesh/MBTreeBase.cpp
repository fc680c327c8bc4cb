#include "geometry/mesh/MBTreeBase.h"

#include <cmath>
#include <cstring>

#include "framework/plugin/Allocation.h"
#include "platform/os/SpinEnter.h"
#include "qutils/ProgressCallback.h"

namespace QUtils {

template class BuildList<MotionBuildRecord>;

MBTreeJitter::MBTreeJitter(int depth) : state(static_cast<uint64_t>(static_cast<int64_t>(depth))) { step(); }

float MBTreeJitter::next() {
    step();
    return static_cast<float>(static_cast<double>(state >> 18) * (1.0 / 1073741824.0));
}

void MBTreeJitter::step() {
    const uint64_t p = state * 0x5DEECE66DULL + 11u;
    const double s = std::sin(static_cast<double>(static_cast<int64_t>(p) >> 16));
    uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    state = (p + (bits >> 32)) & 0xFFFFFFFFFFFFULL;
}

namespace {

constexpr float minExtent = 1e-6f;
constexpr float noCost = 1e36f;
constexpr int dimensions = 4;  // x, y, z, time

// Grows both parts by the points of the segment from P at time ta to Q at time tb that lie on
// their side of c (coordinates compared after subtracting nodeVelocity * time).
void splitSegment(const float P[3], float ta, const float Q[3], float tb, int k, float c, const float nodeVelocity[3],
                  MovingBounds& below, MovingBounds& above) {
    const float pc = k < 3 ? P[k] - nodeVelocity[k] * ta : ta;
    const float qc = k < 3 ? Q[k] - nodeVelocity[k] * tb : tb;
    if (pc <= c) below.addAt(P, ta);
    if (pc >= c) above.addAt(P, ta);
    if (qc <= c) below.addAt(Q, tb);
    if (qc >= c) above.addAt(Q, tb);
    if ((pc < c && c < qc) || (qc < c && c < pc)) {
        float d = (c - pc) / (qc - pc);
        d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
        float x[3];
        for (int j = 0; j < 3; ++j) x[j] = P[j] + d * (Q[j] - P[j]);
        const float t = ta + d * (tb - ta);
        below.addAt(x, t);
        above.addAt(x, t);
    }
}

}  // namespace

MovingBounds faceMotionBounds(const float start[3][3], const float end[3][3]) {
    MovingBounds bounds = MovingBounds::empty();
    for (int k = 0; k < 3; ++k)
        bounds.velocity[k] = ((end[0][k] - start[0][k]) + (end[1][k] - start[1][k]) + (end[2][k] - start[2][k])) / 3.0f;
    for (int i = 0; i < 3; ++i) {
        float p[3];
        for (int s = 0; s <= 1; ++s) {
            const float t = static_cast<float>(s);
            for (int k = 0; k < 3; ++k) p[k] = start[i][k] + t * (end[i][k] - start[i][k]) - t * bounds.velocity[k];
            bounds.box.add(p);
        }
    }
    bounds.tmin = 0.0f;
    bounds.tmax = 1.0f;
    return bounds;
}

void splitMotionBounds(const float start[3][3], const float end[3][3], const float faceVelocity[3], int k, float c,
                       const float nodeVelocity[3], float tmin, float tmax, MovingBounds& below, MovingBounds& above) {
    below = MovingBounds::empty();
    above = MovingBounds::empty();
    for (int j = 0; j < 3; ++j) below.velocity[j] = above.velocity[j] = faceVelocity[j];
    const float t0 = tmin > 0.0f ? tmin : 0.0f;
    const float t1 = tmax < 1.0f ? tmax : 1.0f;
    float at0[3][3], at1[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            at0[i][j] = start[i][j] + (end[i][j] - start[i][j]) * t0;
            at1[i][j] = start[i][j] + (end[i][j] - start[i][j]) * t1;
        }
    for (int i = 0; i < 3; ++i) splitSegment(at1[i], t1, at1[(i + 1) % 3], t1, k, c, nodeVelocity, below, above);
    for (int i = 0; i < 3; ++i) splitSegment(at0[i], t0, at0[(i + 1) % 3], t0, k, c, nodeVelocity, below, above);
    for (int i = 0; i < 3; ++i) splitSegment(at1[i], t1, at0[i], t0, k, c, nodeVelocity, below, above);
}

// Per building thread: its progress object, its list (whose end holds pending right-hand
// records) and the deepest node it made, merged into the tree when it finishes.
struct MBTreeBase::BuildContext {
    ProgressCallback* progress;
    MotionBuildList* scratch;
    bool mayHandOff;
    int maxLevel = 0;
};

MBTreeBase::MBTreeBase(size_t nodesPerBlock) : nodes(nodesPerBlock) {}

MBTreeBase::~MBTreeBase() { freeThreadRecords(); }

void MBTreeBase::build(ProgressCallback* progress, ThreadManager* manager) {
    nodes.freeMem();
    freeFaceRefs();
    rootBounds = MovingBounds::empty();
    maxLevel = 0;
    root = nullptr;

    const int n = faceCount();
    if (n < 1) return;
    if (progress) {
        progress->setCurrent(0);
        progress->setTotal(n);
    }
    numThreads = multiThreaded != 0 && manager ? getTreeProcessorCount() : 1;
    if (progress)
        progress->info(ProgressCallback::Progress, "Creating and initializing %i thread(s).\n", numThreads);
    beginBuild(manager);
    prepareThreadRecords(progress);
    logBuildData(progress, n, sizeof(MotionBuildRecord));

    MBBuildThread& first = threads[0];
    claimRecord(first);
    logProgress(progress, "Initializing face build data.\n");
    appendFaceRecords(first.list, rootBounds);
    enlargeTreeBox(rootBounds.box);

    createDoneEvent(progress, false);
    if (progress) progress->startPhase();
    first.slot = &root;
    first.bounds = rootBounds;
    first.level = 1;
    first.depth = 1;
    runRecords(first, progress);
    if (progress) progress->endPhase();
    releaseDoneEvent(progress);
    rethrowWorkerFailure();

    rayEpsLow = rayEpsLowValue;
    rayEpsHigh = rayEpsHighValue;
    if (progress) logStatistics(progress);
}

void MBTreeBase::prepareThreadRecords(ProgressCallback* progress) {
    // A build may use more records than an earlier one created (the processor count may
    // differ between builds): grow the set rather than index past it.
    if (numRecords < numThreads) {
        const int wanted = numThreads;
        freeThreadRecords();
        threads = new MBBuildThread[wanted];
        numRecords = numThreads = wanted;
    }
    // Bound on every build, so no record keeps the progress object of an earlier one.
    bindRecords(numRecords, progress);
}

void MBTreeBase::runJob(BuildThreadBase& job) {
    MBBuildThread& record = static_cast<MBBuildThread&>(job);
    BuildContext context{record.progress, &record.list, threadManager != nullptr};
    buildNode(record.slot, record.bounds, record.list, static_cast<int>(record.list.count()), record.level, context,
              record.depth);
    os::SpinGuard guard(lock);
    if (context.maxLevel > maxLevel) maxLevel = context.maxLevel;
}

void MBTreeBase::buildNode(MBTreeNode** slot, const MovingBounds& bounds, MotionBuildList& list, int count, int level,
                           BuildContext& context, int depth) {
    ProgressCallback* progress = context.progress;
    if (list.count() < static_cast<size_t>(count)) {
        debugPrintf("[MBTree] Error!\n");
        count = static_cast<int>(list.count());
    }
    if (count < 1 || (progress && progress->getAbortInner())) {
        *slot = nullptr;
        return;
    }
    if (depth > context.maxLevel) context.maxLevel = depth;

    // The node moves with the mean velocity of its faces.
    double sum[3] = {0.0, 0.0, 0.0};
    MotionBuildList::Cursor cursor = list.begin();
    for (int i = 0; i < count; ++i) {
        const MotionBuildRecord* record = list.next(cursor);
        for (int k = 0; k < 3; ++k) sum[k] += record->bounds.velocity[k];
    }
    float m[3];
    for (int k = 0; k < 3; ++k) m[k] = static_cast<float>(sum[k]) / static_cast<float>(count);

    MovingBounds faces = MovingBounds::empty();
    cursor = list.begin();
    for (int i = 0; i < count; ++i) faces.add(list.next(cursor)->bounds.rebased(m));
    const MovingBounds box = bounds.rebased(m);
    faces.box.intersect(box.box);
    float extent[dimensions];
    float diagonal = 0.0f;
    for (int k = 0; k < dimensions; ++k) extent[k] = box.hi(k) - box.lo(k);
    for (int k = 0; k < 3; ++k) diagonal += extent[k] * extent[k];

    MBTreeNode* node;
    {
        os::SpinGuard guard(nodes.section());
        node = nodes.newElement();
    }
    *node = MBTreeNode();
    for (int k = 0; k < 3; ++k) node->velocity[k] = m[k];
    *slot = node;

    // A node with exactly the leaf limit of faces is split.
    if (maxDepth < depth || depth > depthLimit || leafLimit(level) > count || minLeafSize * minLeafSize > diagonal) {
        fillLeaf(*node, list, count);
        return;
    }

    // Middles jittered a little off the centre, the same on every build.
    MBTreeJitter jitter(depth);
    float middle[dimensions];
    for (int k = 0; k < dimensions; ++k) {
        const float t = (jitter.next() - 0.5f) * 0.0001f + 0.5f;
        middle[k] = faces.lo(k) * (1.0f - t) + faces.hi(k) * t;
    }
    int below[dimensions] = {0, 0, 0, 0};
    int above[dimensions] = {0, 0, 0, 0};
    cursor = list.begin();
    for (int i = 0; i < count; ++i) {
        const MovingBounds b = list.next(cursor)->bounds.rebased(m);
        for (int k = 0; k < dimensions; ++k) {
            below[k] += b.lo(k) <= middle[k];
            above[k] += b.hi(k) >= middle[k];
        }
    }

    // Cheapest of three candidates per dimension (cut off empty space below, above, or split at
    // the middle) by the measure of the parts times their faces.
    float best = noCost;
    int axis = -1;
    float position = 0.0f;
    int childLevel = level;
    const float faceCount = static_cast<float>(count);
    for (int k = 0; k < dimensions; ++k) {
        if (faces.hi(k) - faces.lo(k) < minExtent) continue;
        const float s1 = extent[(k + 1) % dimensions];
        const float s2 = extent[(k + 2) % dimensions];
        const float s3 = extent[(k + 3) % dimensions];
        auto measure = [s1, s2, s3](float d) { return ((s3 + d) * s2 + s3 * d) * s1 + d * s2 * s3; };
        if (faces.lo(k) > box.lo(k)) {
            const float cost = measure(box.hi(k) - faces.lo(k)) * faceCount;
            if (cost < best) {
                best = cost;
                axis = k;
                position = faces.lo(k);
                childLevel = level;
            }
        }
        if (box.hi(k) > faces.hi(k)) {
            const float cost = measure(faces.hi(k) - box.lo(k)) * faceCount;
            if (cost < best) {
                best = cost;
                axis = k;
                position = faces.hi(k);
                childLevel = level;
            }
        }
        const float cost = static_cast<float>(below[k]) * measure(middle[k] - box.lo(k)) +
                           static_cast<float>(above[k]) * measure(box.hi(k) - middle[k]);
        if (cost <= best) {
            best = cost;
            axis = k;
            position = middle[k];
            childLevel = level + 1;
        }
    }
    if (axis < 0 || duplicatesTooMany(below[axis] + above[axis], count, level)) {
        fillLeaf(*node, list, count);
        return;
    }

    MBBuildThread* helper = context.mayHandOff ? static_cast<MBBuildThread*>(claimHelper(count)) : nullptr;
    MotionBuildList& scratch = *context.scratch;
    MotionBuildList& rightList = helper ? helper->list : scratch;
    const size_t stackTop = scratch.count();

    // Left parts overwrite the front of the list in order; right parts go to rightList.
    int leftCount = 0;
    int rightCount = 0;
    int totalChange = 0;
    bool stopped = false;
    MotionBuildList::Cursor reader = list.begin();
    MotionBuildList::Cursor writer = list.begin();
    for (int i = 0; i < count; ++i) {
        const MotionBuildRecord record = *list.next(reader);
        const MovingBounds b = record.bounds.rebased(m);
        if (b.hi(axis) <= position) {
            *list.next(writer) = record;
            ++leftCount;
        } else if (b.lo(axis) >= position) {
            rightList.push(record);
            ++rightCount;
        } else {
            float start[3][3], end[3][3];
            getFaceCorners(record.face, start, end);
            MovingBounds lower, upper;
            splitMotionBounds(start, end, record.bounds.velocity, axis, position, m, box.tmin, box.tmax, lower, upper);
            lower.intersect(record.bounds);
            upper.intersect(record.bounds);
            int kept = 0;
            if (upper.lo(axis) <= upper.hi(axis)) {
                rightList.push({record.face, upper});
                ++rightCount;
                ++kept;
            }
            if (lower.lo(axis) <= lower.hi(axis)) {
                *list.next(writer) = {record.face, lower};
                ++leftCount;
                ++kept;
            }
            totalChange += kept - 1;
        }
        if (progress && progress->getAbortInner()) {
            stopped = true;
            break;
        }
    }
    if (!stopped && leftCount == count && rightCount == count) {
        // Every face reaches both sides, so the split parts no face from another: each child
        // would hold all the faces again (only in clipped boxes), and the same could repeat
        // down to the depth limit, doubling the face records at every level. The node stays a
        // leaf (its faces lead the list, in order): a subtree grows only under a split that
        // sends some face to one side alone.
        if (helper) {
            releaseRecord(*helper);
        } else {
            scratch.truncate(stackTop);
        }
        fillLeaf(*node, list, count);
        return;
    }
    if (progress && totalChange != 0) {
        os::SpinGuard guard(lock);  // other build records adjust the same total
        progress->setTotal(progress->getTotal() + totalChange);
    }
    if (stopped) {
        if (helper) releaseRecord(*helper);
        *slot = nullptr;
        return;
    }

    node->kind = axis;
    node->split = position;
    MovingBounds leftBounds = box;
    leftBounds.setHi(axis, position);
    MovingBounds rightBounds = box;
    rightBounds.setLo(axis, position);

    if (helper) {
        helper->slot = &node->right;
        helper->bounds = rightBounds;
        helper->level = childLevel;
        helper->depth = depth + 1;
        startRecord(*helper);
        buildNode(&node->left, leftBounds, list, leftCount, childLevel, context, depth + 1);
        return;
    }
    buildNode(&node->left, leftBounds, list, leftCount, childLevel, context, depth + 1);
    if (progress && progress->getAbortInner()) {
        *slot = nullptr;
        return;
    }
    // A step below that stopped may have left records on the stack: ours are the top ones.
    scratch.truncate(stackTop + static_cast<size_t>(rightCount));
    MotionBuildList::Cursor front = list.begin();
    MotionBuildRecord record;
    for (int i = 0; i < rightCount && scratch.pop(record); ++i) *list.next(front) = record;
    buildNode(&node->right, rightBounds, list, rightCount, childLevel, context, depth + 1);
}

void MBTreeBase::freeThreadRecords() {
    deleteRecords(threads, numRecords);
    numRecords = 0;
    numThreads = 0;
}

void MBTreeBase::logStatistics(ProgressCallback* progress) {
    const int level = ProgressCallback::Statistics;
    progress->info(level, "MBTree statistics:\n");
    progress->beginIndent();
    progress->info(level, "Number of node faces: %i\n", countFaceRefs());
    progress->info(level, "Number of tree nodes: %i\n", static_cast<int>(nodes.countLocked()));
    progress->info(level, "Max tree depth: %i\n", maxLevel);
    progress->endIndent();
}

}  // namespace QUtils
