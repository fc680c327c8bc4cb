#include "geometry/mesh/SDTreeBase.h"

#include <immintrin.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "framework/plugin/Allocation.h"
#include "platform/os/SpinEnter.h"
#include "qutils/ProgressCallback.h"

namespace QUtils {

namespace {

constexpr float minExtent = 1e-6f;

// Records per batch of the distribution, and the most prefetch stages it pipelines.
constexpr int batchSize = 64;
constexpr int maxPrefetchStages = 4;
struct StraddlingBatch {
    void* faces[batchSize];
    int n = 0;
};
constexpr float noCost = 1e36f;
// Roots of threaded builds with at least this many records are split with the workers' help.
constexpr size_t sharedRootMinRecords = 20000;

// Bounds grown as TreeBox::add grows them (a coordinate replaces a bound only when strictly
// beyond it), without branches: which side of a plane a face or corner lies on is as good as
// random while building.
class BoxBounds {
public:
    void addIf(bool add, const TreeBox& b) {
        const __m128 lows = _mm_loadu_ps(b.bmin);  // bmin[0..2], bmax[0]
        const __m128 highs = _mm_loadu_ps(b.bmin + 2);  // bmin[2], bmax[0..2]
        addIf(add, lows, _mm_shuffle_ps(highs, highs, _MM_SHUFFLE(0, 3, 2, 1)));
    }
    void addIf(bool add, const float p[3]) {
        const __m128 point = _mm_setr_ps(p[0], p[1], p[2], 0.0f);
        addIf(add, point, point);
    }
    TreeBox box() const {
        alignas(16) float low[4], high[4];
        _mm_store_ps(low, bmin);
        _mm_store_ps(high, bmax);
        return TreeBox{{low[0], low[1], low[2]}, {high[0], high[1], high[2]}};
    }

private:
    void addIf(bool add, __m128 lows, __m128 highs) {
        const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(-static_cast<int>(add)));
        // Lanes not added hold the empty box's bounds, which never replace a bound.
        const __m128 low = _mm_or_ps(_mm_and_ps(mask, lows), _mm_andnot_ps(mask, _mm_set1_ps(1e20f)));
        const __m128 high = _mm_or_ps(_mm_and_ps(mask, highs), _mm_andnot_ps(mask, _mm_set1_ps(-1e20f)));
        // minps(a, b) is a < b ? a : b, the rule of TreeBox::add with a the new coordinate.
        bmin = _mm_min_ps(low, bmin);
        bmax = _mm_max_ps(high, bmax);
    }

    __m128 bmin = _mm_set1_ps(1e20f);  // TreeBox::empty()
    __m128 bmax = _mm_set1_ps(-1e20f);
};

bool isEmptyOnSomeAxis(const TreeBox& box) {
    return box.bmin[0] > box.bmax[0] || box.bmin[1] > box.bmax[1] || box.bmin[2] > box.bmax[2];
}

TreeBox boundRecords(FaceBuildList& list, int count) {
    TreeBox bounds = TreeBox::empty();
    FaceBuildList::Cursor cursor = list.begin();
    for (int i = 0; i < count; ++i) bounds.add(list.next(cursor)->box);
    return bounds;
}

// Cheapest of three candidates per axis (cut off empty space below, above, or split at the
// middle of the faces' box) by the half surface of the parts times their faces. reaching is
// the records reaching below plus those reaching above the middle of the chosen axis.
SDTreeSplit chooseSplit(FaceBuildList& list, int count, const TreeBox& box, const TreeBox& faces, int level,
                        int& reaching) {
    bool usable[3];
    float middle[3];
    bool anyUsable = false;
    for (int k = 0; k < 3; ++k) {
        usable[k] = faces.bmax[k] - faces.bmin[k] >= minExtent;
        middle[k] = (faces.bmin[k] + faces.bmax[k]) * 0.5f;
        anyUsable = anyUsable || usable[k];
    }
    SDTreeSplit choice;
    if (!anyUsable) return choice;

    // Records reaching below and above each middle, counted for all axes in one pass.
    // Six counters in registers, not an array the loop would update in memory.
    int below0 = 0, below1 = 0, below2 = 0, above0 = 0, above1 = 0, above2 = 0;
    FaceBuildList::Cursor cursor = list.begin();
    for (int i = 0; i < count; ++i) {
        const TreeBox& b = list.next(cursor)->box;
        below0 += b.bmin[0] <= middle[0];
        below1 += b.bmin[1] <= middle[1];
        below2 += b.bmin[2] <= middle[2];
        above0 += b.bmax[0] >= middle[0];
        above1 += b.bmax[1] >= middle[1];
        above2 += b.bmax[2] >= middle[2];
    }
    const int below[3] = {below0, below1, below2};
    const int above[3] = {above0, above1, above2};

    float best = noCost;
    const float faceCount = static_cast<float>(count);
    for (int k = 0; k < 3; ++k) {
        if (!usable[k]) continue;
        const float s1 = box.bmax[(k + 1) % 3] - box.bmin[(k + 1) % 3];
        const float s2 = box.bmax[(k + 2) % 3] - box.bmin[(k + 2) % 3];
        auto halfSurface = [s1, s2](float d) { return (s2 + d) * s1 + d * s2; };
        if (faces.bmin[k] > box.bmin[k]) {
            float cost = halfSurface(box.bmax[k] - faces.bmin[k]) * faceCount;
            if (cost < best) {
                best = cost;
                choice = {k, faces.bmin[k], level};
            }
        }
        if (box.bmax[k] > faces.bmax[k]) {
            float cost = halfSurface(faces.bmax[k] - box.bmin[k]) * faceCount;
            if (cost < best) {
                best = cost;
                choice = {k, faces.bmax[k], level};
            }
        }
        float cost = static_cast<float>(below[k]) * halfSurface(middle[k] - box.bmin[k]) +
                     static_cast<float>(above[k]) * halfSurface(box.bmax[k] - middle[k]);
        if (cost <= best) {  // the middle wins a tie
            best = cost;
            choice = {k, middle[k], level + 1};
        }
    }
    if (choice.axis >= 0) reaching = below[choice.axis] + above[choice.axis];
    return choice;
}

// Whether every record lies across the plane, none of them merely touching it.
bool everyRecordStraddles(FaceBuildList& list, int count, int axis, float position) {
    FaceBuildList::Cursor cursor = list.begin();
    for (int i = 0; i < count; ++i) {
        const TreeBox& b = list.next(cursor)->box;
        if (!(b.bmin[axis] < position && position < b.bmax[axis])) return false;
    }
    return true;
}

// Pops n records off the end of stack, last first, over the first n records of list (stack
// may be list itself when its end lies beyond those n).
void popToFront(FaceBuildList& stack, FaceBuildList& list, int n) {
    FaceBuildList::Cursor front = list.begin();
    FaceBuildRecord record;
    for (int i = 0; i < n && stack.pop(record); ++i) *list.next(front) = record;
}

}  // namespace

void classifyTriangle(const float corners[3][3], int axis, float position, TreeBox& below, TreeBox& above) {
    BoxBounds belowBounds, aboveBounds;
    float distance[3];
    for (int i = 0; i < 3; ++i) {
        distance[i] = corners[i][axis] - position;
        belowBounds.addIf(distance[i] <= 0.0f, corners[i]);
        aboveBounds.addIf(distance[i] >= 0.0f, corners[i]);
    }
    // Every edge's crossing is computed and kept only where the edge crosses the plane.
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const bool crosses = !(distance[i] * distance[j] >= 0.0f);
        const float t = distance[i] / (distance[i] - distance[j]);
        float crossing[3];
        for (int k = 0; k < 3; ++k) crossing[k] = corners[i][k] + (corners[j][k] - corners[i][k]) * t;
        crossing[axis] = position;
        belowBounds.addIf(crosses, crossing);
        aboveBounds.addIf(crosses, crossing);
    }
    below = belowBounds.box();
    above = aboveBounds.box();
}

// Per building thread: its progress object, its list (whose end holds pending right-hand
// records) and statistics merged into the tree when it finishes, so threads share no counters.
struct SDTreeBase::BuildContext {
    ProgressCallback* progress;
    FaceBuildList* scratch;
    bool mayHandOff;  // the build runs on build records
    SDBuildThread* runs = nullptr;  // the build record whose store runs the step takes from
    int maxLevel = 0;
    int numLeaves = 0;
    int levelSum = 0;
    int maxNodeDepth = 0;
};

SDTreeBase::SDTreeBase(size_t nodesPerBlock) : nodes(nodesPerBlock) {}

SDTreeBase::~SDTreeBase() { freeThreadRecords(); }

bool SDTreeBase::isTooSmall(const TreeBox& box) const {
    const float size = minLeafSize > minExtent ? minLeafSize : minExtent;
    float diagonal = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float d = box.bmax[k] - box.bmin[k];
        diagonal += d * d;
    }
    return size * size > diagonal;
}

void SDTreeBase::build(ProgressCallback* progress, ThreadManager* manager) {
    nodes.freeMem();
    freeFaceRefs();
    maxLevel = numLeaves = levelSum = maxNodeDepth = 0;
    root = nodes.newElement();  // an empty leaf
    bbox = TreeBox::empty();

    const int n = faceCount();
    if (n < 1) return;
    if (progress) {
        progress->setCurrent(0);
        progress->setTotal(n);
    }
    beginBuild(manager);

    const bool threaded = multiThreaded != 0 && manager != nullptr;
    std::unique_ptr<FaceBuildList> ownList;
    FaceBuildList* list;
    if (threaded) {
        prepareThreadRecords(progress);
        logBuildData(progress, n, sizeof(FaceBuildRecord));
        claimRecord(threads[0]);
        list = &threads[0].list;
    } else {
        ownList.reset(new FaceBuildList);
        list = ownList.get();
    }

    logProgress(progress, "Initializing face build data.\n");
    appendFaceRecords(*list, progress, bbox);
    const TreeBox recordBounds = bbox;
    enlargeTreeBox(bbox);

    if (threaded) {
        buildThreaded(progress, recordBounds);
    } else {
        BuildContext context{progress, list, false};
        rootDepth = unthreadedRootLevel();
        buildNode(root, bbox, recordBounds, *list, static_cast<int>(list->count()), rootDepth, context, rootDepth);
        mergeStatistics(context);
    }

    rayEpsLow = rayEpsLowValue;
    rayEpsHigh = rayEpsHighValue;
    if (progress) logStatistics(progress, n);
}

void SDTreeBase::prepareThreadRecords(ProgressCallback* progress) {
    if (!threads) {
        numThreads = getTreeProcessorCount();
        if (progress)
            progress->info(ProgressCallback::Progress, "Creating and initializing %i thread(s).\n", numThreads);
        threads = new SDBuildThread[numThreads];
    }
    bindRecords(numThreads, progress);
}

void SDTreeBase::buildThreaded(ProgressCallback* progress, const TreeBox& recordBounds) {
    createDoneEvent(progress, true);
    SDBuildThread& first = threads[0];
    rootDepth = 1;
    first.setJob(root, bbox, recordBounds, 1, rootDepth);
    try {
        if (!progress && threadManager && first.list.count() >= sharedRootMinRecords) splitRootOnWorkers(first);
        runRecords(first, progress);
    } catch (...) {
        releaseStoreRuns();
        throw;
    }
    releaseStoreRuns();
    releaseDoneEvent(progress);
    unbindRecords(numThreads);
    rethrowWorkerFailure();
}

void SDTreeBase::releaseStoreRuns() {
    for (int i = 0; i < numThreads; ++i) {
        threads[i].nodeRun.release(nodes);
        releaseRefRun(threads[i].refRun);
    }
}

// The distribution of a node's records shared out on the workers, a block of records at a
// time: each block is distributed on its own as one thread would, and the parts are joined in
// block order, so the children get the records (and bounds) one thread would give them. Left
// parts go over the front of list, right ones into rightList (empty).
SDTreeBase::Distribution SDTreeBase::distributeOnWorkers(FaceBuildList& list, int axis, float position,
                                                         FaceBuildList& rightList) {
    struct Block {
        FaceBuildList records;  // the block's records, then its left parts in front
        FaceBuildList right;
        Distribution parts;
        size_t leftAt = 0, rightAt = 0;  // where its parts go
    };
    const std::vector<FaceBuildList::Span> spans = list.spans();
    std::deque<Block> blocks(spans.size());
    runForEach(*threadManager, blocks.size(), [&](size_t b) {
        for (size_t i = 0; i < spans[b].count; ++i) blocks[b].records.push(spans[b].records[i]);
        blocks[b].parts = distribute(blocks[b].records, static_cast<int>(spans[b].count), axis, position,
                                     blocks[b].right, nullptr);
    });

    Distribution parts;
    for (Block& block : blocks) {
        block.leftAt = static_cast<size_t>(parts.leftCount);
        block.rightAt = static_cast<size_t>(parts.rightCount);
        parts.leftCount += block.parts.leftCount;
        parts.rightCount += block.parts.rightCount;
        parts.leftFaces.add(block.parts.leftFaces);
        parts.rightFaces.add(block.parts.rightFaces);
    }
    list.truncate(0);
    const std::vector<FaceBuildRecord*> left = list.appendUnwritten(static_cast<size_t>(parts.leftCount));
    const std::vector<FaceBuildRecord*> right = rightList.appendUnwritten(static_cast<size_t>(parts.rightCount));
    auto copyOut = [](FaceBuildList& from, size_t count, const std::vector<FaceBuildRecord*>& to, size_t at) {
        constexpr size_t perArray = FaceBuildList::recordsPerBlock;
        FaceBuildList::Cursor cursor = from.begin();
        for (size_t i = 0; i < count; ++i, ++at) to[at / perArray][at % perArray] = *from.next(cursor);
    };
    runForEach(*threadManager, blocks.size(), [&](size_t b) {
        copyOut(blocks[b].records, static_cast<size_t>(blocks[b].parts.leftCount), left, blocks[b].leftAt);
        copyOut(blocks[b].right, static_cast<size_t>(blocks[b].parts.rightCount), right, blocks[b].rightAt);
    });
    return parts;
}

void SDTreeBase::splitRootOnWorkers(SDBuildThread& first) {
    FaceBuildList& list = first.list;
    const int count = static_cast<int>(list.count());
    const TreeBox faces = first.faces;
    if (makesLeafFirst(first.box, faces, count, 1, 1)) return;
    const SDTreeSplit split = splitOf(list, count, first.box, faces, 1, 1);
    // A split that may copy every record to both sides is left to the root's own step, which
    // keeps the root a leaf if it does.
    if (split.axis < 0 || everyRecordStraddles(list, count, split.axis, split.position)) return;
    SDBuildThread* helper = static_cast<SDBuildThread*>(claimHelper(count));
    if (!helper) return;

    SDTreeNode* children;
    {
        os::SpinGuard guard(nodes.section());
        children = nodes.newArray(2);
    }
    root->makeInner(split.axis, split.position, children);
    Distribution parts;
    try {
        parts = distributeOnWorkers(list, split.axis, split.position, helper->list);
    } catch (...) {
        releaseRecord(*helper);
        throw;
    }
    {
        // The root's own statistics, as buildNode keeps them.
        os::SpinGuard guard(lock);
        if (maxLevel < 1) maxLevel = 1;
        if (maxNodeDepth < 2) maxNodeDepth = 2;
    }
    TreeBox leftBox = first.box, rightBox = first.box;
    leftBox.bmax[split.axis] = split.position;
    rightBox.bmin[split.axis] = split.position;
    helper->setJob(children + 1, rightBox, parts.rightFaces, split.childLevel, 2);
    startRecord(*helper);
    first.setJob(children, leftBox, parts.leftFaces, split.childLevel, 2);
}

void SDTreeBase::runJob(BuildThreadBase& job) {
    SDBuildThread& record = static_cast<SDBuildThread&>(job);
    // A build that reports progress counts the references stored so far while it waits, so it
    // takes them one leaf at a time; others take the stores' elements in runs.
    BuildContext context{record.progress, &record.list, true, record.progress ? nullptr : &record};
    buildNode(record.slot, record.box, record.faces, record.list, static_cast<int>(record.list.count()), record.level,
              context, record.depth);
    os::SpinGuard guard(lock);
    mergeStatistics(context);
}

void SDTreeBase::mergeStatistics(const BuildContext& context) {
    if (context.maxLevel > maxLevel) maxLevel = context.maxLevel;
    if (context.maxNodeDepth > maxNodeDepth) maxNodeDepth = context.maxNodeDepth;
    numLeaves += context.numLeaves;
    levelSum += context.levelSum;
}

SDTreeNode* SDTreeBase::newChildren(BuildContext& context) {
    // Runs of a tenth of a block, a whole number of pairs.
    const size_t runLength = (nodes.getBlockSize() / 10) & ~size_t(1);
    if (context.runs && runLength >= 2)
        return context.runs->nodeRun.take(nodes, 2, runLength);
    os::SpinGuard guard(nodes.section());
    return nodes.newArray(2);
}

void SDTreeBase::makeLeaf(SDTreeNode& node, FaceBuildList& list, int count, int level, BuildContext& context) {
    fillLeaf(node, list, count, context.runs ? &context.runs->refRun : nullptr);
    ++context.numLeaves;
    context.levelSum += level;
}

SDTreeBase::Distribution SDTreeBase::distribute(FaceBuildList& list, int count, int axis, float position,
                                                FaceBuildList& rightList, ProgressCallback* progress) {
    // Left parts overwrite the front of the list in order (never ahead of the reader); right
    // parts are appended to rightList.
    Distribution parts;
    int totalChange = 0;
    FaceBuildList::Cursor reader = list.begin();
    FaceBuildList::Writer writer = list.writer();
    // A face that straddles the plane is clipped from its own data, often far from the record
    // and behind several dependent reads. The records go in batches; the straddling faces of
    // the batches ahead are asked for one stage per batch, so that each stage's reads overlap
    // and have landed when the next stage (or the clipping) reads them.
    const int stages = std::min(prefetchStages(), maxPrefetchStages);
    StraddlingBatch ahead[maxPrefetchStages + 1];
    FaceBuildList::Cursor scanner = list.begin();
    const int numBatches = (count + batchSize - 1) / batchSize;
    auto scan = [&list, &scanner, &ahead, count, stages, axis, position](int batch) {
        // Locals throughout: the stores of face pointers would otherwise make the compiler
        // reload everything it reaches through references after each one.
        FaceBuildList::Cursor cursor = scanner;
        StraddlingBatch& target = ahead[batch % (stages + 1)];
        int n = 0;
        const int end = std::min(count, (batch + 1) * batchSize);
        for (int i = batch * batchSize; i < end; ++i) {
            const FaceBuildRecord& record = *list.next(cursor);
            target.faces[n] = record.face;
            n += (record.box.bmin[axis] < position) & (position < record.box.bmax[axis]);
        }
        target.n = n;
        scanner = cursor;
    };
    auto prefetchAhead = [&](int step) {
        if (step + stages < numBatches) scan(step + stages);
        for (int stage = 0; stage < stages; ++stage) {
            const int batch = step + stages - stage;
            if (batch < 0 || batch >= numBatches) continue;
            const StraddlingBatch& target = ahead[batch % (stages + 1)];
            if (target.n > 0) prefetchCorners(target.faces, target.n, stage);
        }
    };
    for (int step = -stages; step < 0; ++step) prefetchAhead(step);
    BoxBounds left, right;
    for (int batch = 0; batch < numBatches && !parts.stopped; ++batch) {
        prefetchAhead(batch);
        const int batchStart = batch * batchSize;
        const int batchEnd = std::min(count, batchStart + batchSize);
        for (int i = batchStart; i < batchEnd; ++i) {
            // Read in place: a copy on the stack, stored whole and read back as a box, would
            // stall on every record. The writer never passes the reader, and a slot it shares
            // with the record gets that same record, or a part made after the last read.
            const FaceBuildRecord& record = *list.next(reader);
            const bool toLeft = position >= record.box.bmax[axis];
            const bool toRight = (record.box.bmin[axis] >= position) & !toLeft;
            if (toLeft | toRight) {
                // Which side a face lies on is as good as random: the record is written to
                // both lists and kept by the one it belongs to, without a branch.
                *list.slot(writer) = record;
                FaceBuildList::advance(writer, toLeft);
                *rightList.reserve() = record;
                rightList.commit(toRight);
                left.addIf(toLeft, record.box);
                right.addIf(toRight, record.box);
                parts.leftCount += toLeft;
                parts.rightCount += toRight;
            } else {
                TreeBox below, above;
                classifyFace(record.face, axis, position, below, above);
                below.intersect(record.box);
                above.intersect(record.box);
                int kept = 0;
                if (above.bmin[axis] <= above.bmax[axis]) {
                    rightList.push({record.face, above});
                    right.addIf(true, above);
                    ++parts.rightCount;
                    ++kept;
                }
                if (below.bmin[axis] <= below.bmax[axis]) {
                    *list.slot(writer) = {record.face, below};
                    FaceBuildList::advance(writer, true);
                    left.addIf(true, below);
                    ++parts.leftCount;
                    ++kept;
                }
                totalChange += kept - 1;
            }
            if (progress && progress->getAbortInner()) {
                parts.stopped = true;
                break;
            }
        }
    }
    parts.leftFaces = left.box();
    parts.rightFaces = right.box();
    parts.totalChange = totalChange;
    return parts;
}

void SDTreeBase::addToTotal(ProgressCallback* progress, int change) {
    if (!progress || change == 0) return;
    os::SpinGuard guard(lock);  // other build records adjust the same total
    progress->setTotal(progress->getTotal() + change);
}

void SDTreeBase::buildNode(SDTreeNode* node, const TreeBox& box, const TreeBox& recordBounds, FaceBuildList& list,
                           int count, int level, BuildContext& context, int depth) {
    if (level > context.maxLevel) context.maxLevel = level;
    if (depth > context.maxNodeDepth) context.maxNodeDepth = depth;
    if (count < 1) return;
    ProgressCallback* progress = context.progress;
    if (progress && progress->getAbortInner()) return;
    TreeBox faces = recordBounds;
    if (list.count() < static_cast<size_t>(count)) {
        debugPrintf("[SDTree] Error!\n");
        count = static_cast<int>(list.count());
        faces = boundRecords(list, count);
    }

    if (makesLeafFirst(box, faces, count, level, depth)) {
        makeLeaf(*node, list, count, level, context);
        return;
    }
    const SDTreeSplit split = splitOf(list, count, box, faces, level, depth);
    if (split.axis < 0) {
        makeLeaf(*node, list, count, level, context);
        return;
    }

    const int axis = split.axis;
    const float position = split.position;
    SDBuildThread* helper = context.mayHandOff ? static_cast<SDBuildThread*>(claimHelper(count)) : nullptr;
    FaceBuildList& rightList = helper ? helper->list : *context.scratch;
    const size_t stackTop = context.scratch->count();

    const Distribution parts = distribute(list, count, axis, position, rightList, progress);
    if (!parts.stopped && parts.leftCount == count && parts.rightCount == count) {
        // Every face reaches both sides, so the split parts no face from another: each child
        // would hold all the faces again (only in clipped boxes), and the same could repeat
        // down to the depth limit, doubling the face records at every level. The node stays a
        // leaf (its faces lead the list, in order): a subtree grows only under a split that
        // sends some face to one side alone.
        if (helper) {
            releaseRecord(*helper);
        } else {
            context.scratch->truncate(stackTop);
        }
        makeLeaf(*node, list, count, level, context);
        return;
    }
    addToTotal(progress, parts.totalChange);
    SDTreeNode* children = newChildren(context);
    node->makeInner(axis, position, children);
    if (depth + 1 > context.maxNodeDepth) context.maxNodeDepth = depth + 1;  // even if never visited
    if (parts.stopped) {
        if (helper) releaseRecord(*helper);
        return;
    }
    TreeBox leftBox = box;
    leftBox.bmax[axis] = position;
    TreeBox rightBox = box;
    rightBox.bmin[axis] = position;

    if (helper) {
        helper->setJob(children + 1, rightBox, parts.rightFaces, split.childLevel, depth + 1);
        startRecord(*helper);
        buildNode(children, leftBox, parts.leftFaces, list, parts.leftCount, split.childLevel, context, depth + 1);
        return;
    }
    buildNode(children, leftBox, parts.leftFaces, list, parts.leftCount, split.childLevel, context, depth + 1);
    if (progress && progress->getAbortInner()) return;
    // A step below that stopped may have left records on the stack: ours are the top ones.
    context.scratch->truncate(stackTop + parts.rightCount);
    // A record that has become free since takes the right half, as at the split.
    SDBuildThread* late = context.mayHandOff ? static_cast<SDBuildThread*>(claimHelper(parts.rightCount)) : nullptr;
    if (late) {
        FaceBuildRecord record;
        for (int i = 0; i < parts.rightCount && context.scratch->pop(record); ++i) late->list.push(record);
        late->setJob(children + 1, rightBox, parts.rightFaces, split.childLevel, depth + 1);
        startRecord(*late);
        return;
    }
    popToFront(*context.scratch, list, parts.rightCount);
    buildNode(children + 1, rightBox, parts.rightFaces, list, parts.rightCount, split.childLevel, context, depth + 1);
}

bool SDTreeBase::makesLeafFirst(const TreeBox& box, const TreeBox& faces, int count, int level, int depth) const {
    return isEmptyOnSomeAxis(faces) || (!splitSearch && leafLimit(level) >= count) || isTooDeep(level, depth) ||
           isTooSmall(box);
}

SDTreeSplit SDTreeBase::splitOf(FaceBuildList& list, int count, const TreeBox& box, const TreeBox& faces, int level,
                                int depth) const {
    if (splitSearch) return splitSearch->search(list, count, box, faces, level, depth - rootDepth);
    int reaching = 0;
    const SDTreeSplit split = chooseSplit(list, count, box, faces, level, reaching);
    if (limitsCopies && split.axis >= 0 && duplicatesTooMany(reaching, count, level)) return SDTreeSplit();
    return split;
}

bool SDTreeBase::isStopRequested(ProgressCallback* progress) { return progress && progress->getAbort(); }

void SDTreeBase::freeThreadRecords() {
    deleteRecords(threads, numThreads);
    numThreads = 0;
}

void SDTreeBase::logStatistics(ProgressCallback* progress, int faces) {
    progress->info(ProgressCallback::Statistics, "SDTree statistics:\n");
    progress->beginIndent();
    logStatisticLines(progress, faces, maxLevel, "");
    progress->endIndent();
}

void SDTreeBase::logStatisticLines(ProgressCallback* progress, int faces, int depth, const char* lineEnd) {
    const int references = countFaceRefs();
    const int level = ProgressCallback::Statistics;
    progress->info(level, "Total number of faces stored: %i%s", faces, lineEnd);
    progress->info(level, "Max tree depth: %i%s", depth, lineEnd);
    progress->info(level, "Average tree depth: %g%s",
                   static_cast<double>(static_cast<float>(levelSum) / static_cast<float>(numLeaves)), lineEnd);
    progress->info(level, "Number of tree nodes: %i%s", static_cast<int>(nodes.countLocked()), lineEnd);
    progress->info(level, "Number of tree faces: %i%s", references, lineEnd);
    progress->info(level, "Number of tree leafs: %i%s", numLeaves, lineEnd);
    progress->info(level, "Average faces/leaf: %g%s",
                   static_cast<double>(static_cast<float>(references) / static_cast<float>(numLeaves)), lineEnd);
}

}  // namespace QUtils
