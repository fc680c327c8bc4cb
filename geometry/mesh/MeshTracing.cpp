// Ray queries of a mesh by its own face tree: the tree's life by use count, and the closest
// hit along a ray in double precision from the single-precision vertices.
//
// Rays walk a compact copy of the tree made right after each build (8-byte nodes, child pairs
// in blocks of two cache lines, each leaf's faces stored together in test order, the leaves'
// faces one after another in quads of four; the tree is freed once copied, its memory figure
// kept) and test a leaf's faces four at a time (TraceLeaf.h).
// Every step is the same IEEE operation the test of one face would make, so hits, distances
// and weights are those of the plain walk bit for bit.
#include <alloca.h>
#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "framework/plugin/Allocation.h"
#include "geometry/mesh/MaskPick.h"
#include "geometry/mesh/MeshInfoTree.h"
#include "geometry/mesh/MeshStore.h"
#include "geometry/mesh/Prefetch.h"
#include "geometry/mesh/SplitRay.h"
#include "geometry/mesh/TraceLeaf.h"
#include "geometry/mesh/TraceNode.h"
#include "platform/os/LargeBlock.h"
#include "qutils/RayRecord.h"
#include "qutils/ThreadManager.h"

using meshtrace::ClosestHit;
using meshtrace::FaceQuad;
using meshtrace::SplitRay;
using meshtrace::TraceNode;
using meshtrace::TraceRay;
using QUtils::pick;
using QUtils::select;
using QUtils::Vector;

namespace {

// The walk's copy of a tree with more face references than this is shared out on the thread
// manager, in the subtrees below this depth.
constexpr size_t kCopyShareMinRefs = 80000;
constexpr int kCopySplitDepth = 7;
// Faces whose area is checked as one piece of work; a mesh of more pieces has them checked on
// the thread manager.
constexpr size_t kAreaChunkFaces = 32768;

// Faces shorter than this in cross-product length (the single-precision 1e-12) have no area
// worth a place in the tree.
constexpr double kMinFaceArea = 9.999999960041972e-13;

bool hasArea(const Vector& p0, const Vector& p1, const Vector& p2) {
    const double e1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const double e2[3] = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return std::isfinite(length) && length >= kMinFaceArea;
}

// An array of a trivial type that is written in full right after allocation. Arrays of
// several megabytes come from large blocks, whose pages fault in far fewer steps.
template <class T>
class TraceArray {
public:
    static constexpr size_t largeBytes = size_t(4) << 20;
    // Large blocks start on a page; the others on two cache lines, as the nodes' blocks do.
    static constexpr size_t alignment = 128;

    TraceArray() = default;
    TraceArray(const TraceArray&) = delete;
    TraceArray& operator=(const TraceArray&) = delete;
    ~TraceArray() { release(); }

    void allocate(size_t n) {
        release();
        if (n * sizeof(T) >= largeBytes) {
            data = static_cast<T*>(QUtils::os::allocateLargeBlock(n * sizeof(T)));
            if (!data)
                QUtils::throwAllocationFailure(n * sizeof(T));
            largeCount = n;
        } else {
            data = static_cast<T*>(::operator new[](n * sizeof(T), std::align_val_t(alignment)));
        }
    }
    T& operator[](size_t i) const { return data[i]; }
    T* get() const { return data; }

private:
    void release() {
        if (largeCount > 0)
            QUtils::os::freeLargeBlock(data, largeCount * sizeof(T));
        else if (data)
            ::operator delete[](data, std::align_val_t(alignment));
        data = nullptr;
        largeCount = 0;
    }

    T* data = nullptr;
    size_t largeCount = 0;  // elements of a large block; 0 for an array from new[]
};

}  // namespace

// The walk's copy of the tree: the root first, child pairs in blocks of two cache lines
// (TraceDataWriter), and each leaf's faces stored together in the order the walk tests them,
// the leaves' faces one after another in quads of four (a leaf may start in the lanes another
// left over: packLeaves); with what the walk needs of the tree (its box and depth) and the
// tree's memory figure.
struct FaceTraceData {
    TraceArray<TraceNode> nodes;
    TraceArray<FaceQuad> quads;
    size_t numNodes = 0;
    size_t numSlots = 0;  // the leaves' faces and the lanes left between them
    size_t numQuads = 0;
    QUtils::TreeBox bbox = QUtils::TreeBox::empty();
    int maxNodeDepth = 0;
    uint64_t treeMemory = 0;  // the tree's own figure, as it stood before it was freed

    uint64_t memory() const { return sizeof(*this) + sizeof(TraceNode) * numNodes + sizeof(FaceQuad) * numQuads; }
};

namespace {

// Quads holding `slots` face slots from the start of a quad.
inline size_t quadsOf(size_t slots) { return (slots + FaceQuad::lanes - 1) / FaceQuad::lanes; }

// Places leaves of the given face counts (in depth-first order) in face slots from `next`, a
// quad's start, on; returns where the slots end. A leaf goes where its faces take no more quads
// than from a quad's start, so the walk tests it as many times: at the next free slot when it
// fits there, else the first of the next few leaves that fits goes first, and only when none
// does are the lanes left in the quad skipped. place(leaf, slot) and skip(from, to) hear of it.
template <class Place, class Skip>
size_t packLeaves(const std::vector<int>& counts, size_t next, Place&& place, Skip&& skip) {
    constexpr size_t lanes = FaceQuad::lanes;
    constexpr size_t lookAhead = 8;
    auto fits = [&](size_t leaf) {
        const size_t count = static_cast<size_t>(counts[leaf]);
        return count == 0 || next % lanes <= (lanes - count % lanes) % lanes;
    };
    std::vector<size_t> waiting;  // leaves not placed yet, in order, at most lookAhead
    size_t following = 0;         // the first leaf not yet waiting
    while (following < counts.size() || !waiting.empty()) {
        while (waiting.size() < lookAhead && following < counts.size()) waiting.push_back(following++);
        size_t chosen = 0;
        while (chosen < waiting.size() && !fits(waiting[chosen])) ++chosen;
        if (chosen == waiting.size()) {
            const size_t quadEnd = quadsOf(next) * lanes;
            skip(next, quadEnd);
            next = quadEnd;
            chosen = 0;
        }
        const size_t leaf = waiting[chosen];
        place(leaf, next);
        next += static_cast<size_t>(counts[leaf]);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(chosen));
    }
    return next;
}

// Lays out nodes first, their pairs in blocks of two cache lines, and copies the leaves' faces
// afterwards, in a pipeline: a leaf's faces lie anywhere in the mesh, each behind dependent
// reads (its references, the faces they name, vertex indices, vertices), so the leaves ahead
// are asked for one stage each while a leaf is copied.
class TraceDataWriter {
public:
    TraceDataWriter(FaceTraceData& data, const Vector* vertices, const int* faces)
        : data(data), vertices(vertices), faces(faces) {}

    // Lays out the subtree at from into to and the nodes from nextNode on; copyLeaves places
    // and fills its leaves. Child pairs are grouped in blocks (placePairBlock); the leaves are taken
    // in depth-first order whatever the blocks, as subtreeSize counts their slots.
    void copyTree(const QUtils::SDTreeNode& from, TraceNode& to) {
        to.split = from.split;
        to.set(static_cast<uint32_t>(from.axis()), meshtrace::unplacedPair);
        copyNode(from, to);
    }

    // Places the leaves laid out so far in face slots from nextSlot, a quad's start, on
    // (packLeaves), copies their faces and clears the lanes left over.
    void copyLeaves() {
        std::vector<int> counts(leaves.size());
        for (size_t i = 0; i < leaves.size(); ++i) counts[i] = leaves[i].from->count;
        nextSlot = packLeaves(
            counts, nextSlot,
            [this](size_t leaf, size_t slot) {
                leaves[leaf].firstSlot = slot;
                leaves[leaf].to->set(TraceNode::leafKind, slot);
            },
            [this](size_t from, size_t to) { clearSlots(from, to); });
        const size_t n = leaves.size();
        for (size_t i = 0; i < n; ++i) {
            for (int stage = 0; stage < kStages; ++stage) {
                const size_t ahead = i + static_cast<size_t>(kStages - stage) * kLeavesPerStage;
                if (ahead < n) prefetchStage(*leaves[ahead].from, stage);
            }
            copyLeaf(*leaves[i].from, leaves[i].firstSlot);
        }
        leaves.clear();
        clearSlots(nextSlot, quadsOf(nextSlot) * FaceQuad::lanes);
    }

    size_t nextNode = meshtrace::firstPairNode;
    size_t nextSlot = 0;

private:
    void copyNode(const QUtils::SDTreeNode& from, TraceNode& to) {
        if (from.isLeaf()) {
            to.count = from.count;
            leaves.push_back(PendingLeaf{&from, &to, 0});
            return;
        }
        if (to.index() == meshtrace::unplacedPair)
            nextNode = meshtrace::placePairBlock(from, to, data.nodes.get(), nextNode);
        TraceNode* children = data.nodes.get() + to.index();
        copyNode(from.children()[0], children[0]);
        copyNode(from.children()[1], children[1]);
    }

    struct PendingLeaf {
        const QUtils::SDTreeNode* from;
        TraceNode* to;
        size_t firstSlot;
    };
    // Stages: the references, the faces they name, the vertex indices, the vertices.
    static constexpr int kStages = 4;
    static constexpr size_t kLeavesPerStage = 2;

    void prefetchStage(const QUtils::SDTreeNode& leaf, int stage) const {
        const MeshInfoFace* const* refs = MeshInfoTree::leafFaces(leaf);
        const int count = leaf.count;
        switch (stage) {
            case 0:
                for (int i = 0; i < count; i += 8) QUtils::prefetchLine(refs + i);
                break;
            case 1:
                for (int i = 0; i < count; ++i) QUtils::prefetchLine(refs[i]);
                break;
            case 2:
                for (int i = 0; i < count; ++i) QUtils::prefetchLine(faces + 3 * static_cast<int64_t>(refs[i]->index));
                break;
            default:
                for (int i = 0; i < count; ++i) {
                    const int* v = faces + 3 * static_cast<int64_t>(refs[i]->index);
                    for (int c = 0; c < 3; ++c) QUtils::prefetchLine(vertices + v[c]);
                }
        }
    }

    void copyLeaf(const QUtils::SDTreeNode& from, size_t firstSlot) {
        const MeshInfoFace* const* refs = MeshInfoTree::leafFaces(from);
        // The walk tests a leaf's faces from the last reference to the first.
        size_t slot = firstSlot;
        for (int i = from.count - 1; i >= 0; --i, ++slot)
            copyFace(refs[i]->index, data.quads[slot / FaceQuad::lanes], slot % FaceQuad::lanes);
    }

    void copyFace(int f, FaceQuad& to, int lane) {
        const int* v = faces + 3 * static_cast<int64_t>(f);
        const Vector &p0 = vertices[v[0]], &p1 = vertices[v[1]], &p2 = vertices[v[2]];
        for (int k = 0; k < 3; ++k) {
            to.p0[k][lane] = p0[k];
            to.e1[k][lane] = p1[k] - p0[k];
            to.e2[k][lane] = p2[k] - p0[k];
        }
        to.face[lane] = f;
    }
    // Lanes between leaves and after the last are computed on, never taken.
    void clearSlots(size_t from, size_t to) {
        for (size_t slot = from; slot < to; ++slot) {
            FaceQuad& quad = data.quads[slot / FaceQuad::lanes];
            const size_t lane = slot % FaceQuad::lanes;
            for (int k = 0; k < 3; ++k)
                quad.p0[k][lane] = quad.e1[k][lane] = quad.e2[k][lane] = 0.0f;
            quad.face[lane] = -1;
        }
    }

    FaceTraceData& data;
    const Vector* vertices;
    const int* faces;
    std::vector<PendingLeaf> leaves;
};

// Nodes below a node (its root excluded), and the face slots its leaves take from a quad's
// start on, up to the next quad's start: where a writer that starts there ends.
struct SubtreeSize {
    size_t nodes = 0;
    size_t slots = 0;
};

void addSubtree(const QUtils::SDTreeNode& node, SubtreeSize& size, std::vector<int>& counts) {
    if (node.isLeaf()) {
        counts.push_back(node.count);
        return;
    }
    size.nodes += 2;
    addSubtree(node.children()[0], size, counts);
    addSubtree(node.children()[1], size, counts);
}

SubtreeSize subtreeSize(const QUtils::SDTreeNode& node) {
    SubtreeSize size;
    std::vector<int> counts;
    addSubtree(node, size, counts);
    const size_t end = packLeaves(counts, 0, [](size_t, size_t) {}, [](size_t, size_t) {});
    size.slots = quadsOf(end) * FaceQuad::lanes;
    return size;
}

// The copy of a large tree, shared out on the thread manager: the top levels are laid out on
// the calling thread, their nodes first; the subtrees below them are measured on the workers,
// placed one after another behind the top, and each copied by whichever worker claims it.
class TraceCopyJob {
public:
    TraceCopyJob(FaceTraceData& data, const Vector* vertices, const int* faces)
        : data(data), vertices(vertices), faces(faces) {}

    // Lays out the nodes above splitDepth and places the subtrees below, each from a quad's
    // start on; returns the face slots they take in all.
    size_t plan(QUtils::ThreadManager& manager, const QUtils::SDTreeNode& from, TraceNode& to, int splitDepth) {
        size_t nextNode = meshtrace::firstPairNode;  // as TraceDataWriter starts
        planNode(from, to, splitDepth, nextNode);
        std::vector<SubtreeSize> sizes(tasks.size());
        QUtils::runForEach(manager, tasks.size(), [&](size_t i) { sizes[i] = subtreeSize(*tasks[i].from); });
        size_t nextSlot = 0;
        for (size_t i = 0; i < tasks.size(); ++i) {
            tasks[i].firstNode = nextNode;
            tasks[i].firstSlot = nextSlot;
            nextNode += sizes[i].nodes;
            nextSlot += sizes[i].slots;
        }
        return nextSlot;
    }

    // Copies the subtrees plan placed, each on whichever worker claims it.
    void run(QUtils::ThreadManager& manager) {
        QUtils::runForEach(manager, tasks.size(), [this](size_t i) {
            TraceDataWriter writer(data, vertices, faces);
            writer.nextNode = tasks[i].firstNode;
            writer.nextSlot = tasks[i].firstSlot;
            writer.copyTree(*tasks[i].from, *tasks[i].to);
            writer.copyLeaves();
        });
    }

private:
    struct Task {
        const QUtils::SDTreeNode* from;
        TraceNode* to;
        size_t firstNode;
        size_t firstSlot;
    };

    void planNode(const QUtils::SDTreeNode& from, TraceNode& to, int depth, size_t& nextNode) {
        if (depth == 0 || from.isLeaf()) {
            tasks.push_back(Task{&from, &to, 0, 0});
            return;
        }
        TraceNode* children = data.nodes.get() + nextNode;
        to.split = from.split;
        to.set(static_cast<uint32_t>(from.axis()), nextNode);
        nextNode += 2;
        planNode(from.children()[0], children[0], depth - 1, nextNode);
        planNode(from.children()[1], children[1], depth - 1, nextNode);
    }

    FaceTraceData& data;
    const Vector* vertices;
    const int* faces;
    std::vector<Task> tasks;
};

// The larger of two distances, as fmax picks it (a NaN loses), without the library call.
inline double larger(double a, double b) { return a > b || b != b ? a : b; }
inline double smaller(double a, double b) { return a < b || b != b ? a : b; }

// Tests the count faces from face slot `slot` on over a leaf's stretch of the ray, widened by
// the tree's tolerances.
inline void testLeaf(const TraceRay& ray, const FaceQuad* quads, uint32_t slot, int count, double tn, double tf,
                     double tmin, ClosestHit& best) {
    const FaceQuad* const leaf = quads + slot / FaceQuad::lanes;
    const int firstLane = static_cast<int>(slot % FaceQuad::lanes);
    // Ask for the whole leaf at once: its faces then arrive together, not one miss after
    // another.
    const char* const bytes = reinterpret_cast<const char*>(leaf);
    const size_t size = sizeof(FaceQuad) * quadsOf(static_cast<size_t>(firstLane + count));
    for (size_t line = 0; line < size; line += 64)
        __builtin_prefetch(bytes + line);
    const double lo = larger(tmin, tn * 0.99999 - 1e-5);
    const double hi = smaller(best.distance, tf * 1.00001 + 1e-5);
    meshtrace::testLeaf(ray, leaf, firstLane, count, lo, hi, best);
}

// A node to walk later, with its split distance and its stretch of the ray.
struct WalkEntry {
    TraceNode node;
    double d;
    double tn, tf;
};

}  // namespace

uint64_t DefMeshInfo::faceTreeMemory() const { return traceData ? traceData->treeMemory + traceData->memory() : 0; }

uint64_t DefMeshInfo::faceTreeHeldBytes() const { return traceData ? traceData->memory() : 0; }

void DefMeshInfo::freeFaceTree() {
    delete traceData;
    traceData = nullptr;
}

std::vector<uint8_t> DefMeshInfo::facesWithArea(QUtils::ThreadManager* threadManager) const {
    std::vector<uint8_t> inTree(static_cast<size_t>(numFaces));
    auto decide = [&](size_t chunk) {
        const int end = static_cast<int>(std::min((chunk + 1) * kAreaChunkFaces, inTree.size()));
        for (int f = static_cast<int>(chunk * kAreaChunkFaces); f < end; ++f) {
            if (!hasFace(f))
                continue;
            const int* v = faces + 3 * static_cast<int64_t>(f);
            inTree[static_cast<size_t>(f)] = hasArea(vertices[v[0]], vertices[v[1]], vertices[v[2]]);
        }
    };
    const size_t chunks = (inTree.size() + kAreaChunkFaces - 1) / kAreaChunkFaces;
    if (threadManager && chunks > 1) {
        QUtils::runForEach(*threadManager, chunks, decide);
    } else {
        for (size_t chunk = 0; chunk < chunks; ++chunk) decide(chunk);
    }
    return inTree;
}

int DefMeshInfo::buildFaceTree(QUtils::ThreadManager* threadManager) {
    QUtils::os::SectionGuard guard(faceTreeLock);
    ++faceTreeUses;
    if (traceData)
        return 0;
    std::unique_ptr<MeshInfoTree> faceTree(new MeshInfoTree);
    faceTree->faceSource = static_cast<MeshInfo*>(this);
    {
        const std::vector<uint8_t> inTree = facesWithArea(threadManager);
        QUtils::os::SpinGuard held(faceTree->faces.section());
        for (int f = 0; f < numFaces; ++f)
            if (inTree[static_cast<size_t>(f)])
                faceTree->addFaceHeld(MeshInfoFace{f});
    }
    faceTree->multiThreaded = 1;
    faceTree->build(nullptr, threadManager);

    // Published only once complete: a copy that failed leaves the mesh with nothing to hit.
    std::unique_ptr<FaceTraceData> copy(new FaceTraceData);
    copy->bbox = faceTree->bbox;
    copy->maxNodeDepth = faceTree->maxNodeDepth;
    copy->treeMemory = faceTree->getMemoryUsage();
    copy->numNodes = faceTree->nodes.countLocked() + 1;  // and node 1, left out
    if (copy->numNodes >= TraceNode::maxIndex)
        meshtrace::throwCopyTooLarge("nodes", copy->numNodes);
    copy->nodes.allocate(copy->numNodes);
    if (copy->numNodes > 1)
        copy->nodes[1] = TraceNode{};
    // A shared copy starts each worker's subtree at a quad's start, so it takes a few more
    // slots than one writer would.
    const bool shared = threadManager && faceTree->faceRefs.countLocked() > kCopyShareMinRefs;
    TraceCopyJob job(*copy, vertices, faces);
    copy->numSlots = shared ? job.plan(*threadManager, *faceTree->root, copy->nodes[0], kCopySplitDepth)
                            : subtreeSize(*faceTree->root).slots;
    copy->numQuads = quadsOf(copy->numSlots);
    if (copy->numSlots >= TraceNode::maxIndex)
        meshtrace::throwCopyTooLarge("face slots", copy->numSlots);
    copy->quads.allocate(copy->numQuads > 0 ? copy->numQuads : 1);
    if (shared) {
        job.run(*threadManager);
    } else {
        TraceDataWriter writer(*copy, vertices, faces);
        writer.copyTree(*faceTree->root, copy->nodes[0]);
        writer.copyLeaves();
    }
    traceData = copy.release();

    const uint64_t memory = faceTreeMemory();
    return memory < uint64_t(INT_MAX) ? static_cast<int>(memory) : INT_MAX;
}

int DefMeshInfo::releaseFaceTree() {
    QUtils::os::SectionGuard guard(faceTreeLock);
    const int usesBefore = faceTreeUses--;
    if (usesBefore >= 2 || !traceData)
        return 0;
    const uint64_t memory = faceTreeMemory();
    freeFaceTree();
    return memory < uint64_t(INT_MAX) ? static_cast<int>(memory) : INT_MAX;
}

int DefMeshInfo::intersectRay(QUtils::RayRecord& record, int instanceNumber) {
    // A mesh whose tree was never built (or already freed) has nothing to hit.
    if (!traceData)
        return 0;
    const FaceTraceData& tree = *traceData;

    TraceRay ray;
    // The second child of a node is the nearer where the direction's sign bit is set (-0.0
    // counts as negative): bit a of secondNearBits. The bits are kept beside the split ray's
    // masks: the step picks its child sooner from a bit in a register than from one moved out of
    // a loaded mask.
    SplitRay splitRay;
    uint32_t secondNearBits = 0;
    double tn = record.tmin;
    double tf = record.tmax;
    for (int a = 0; a < 3; ++a) {
        const double d = record.dir[a];
        double inv = 1.0 / d;
        if (inv > 1e18) inv = 1e18;
        if (inv < -1e18) inv = -1e18;
        const bool negative = std::signbit(record.dir[a]);
        ray.origin[a] = record.origin[a];
        ray.dir[a] = d;
        ray.invDir[a] = inv;
        splitRay.setAxis(a, record.origin[a], inv, negative);
        secondNearBits |= uint32_t(negative) << a;
        const double entry = negative ? tree.bbox.bmax[a] : tree.bbox.bmin[a];
        const double exit = negative ? tree.bbox.bmin[a] : tree.bbox.bmax[a];
        const double tEntry = (entry - ray.origin[a]) * inv;
        const double tExit = (exit - ray.origin[a]) * inv;
        if (tEntry > tn) tn = tEntry;
        if (tExit < tf) tf = tExit;
    }
    ray.skipID = record.skipID;
    ray.instanceBits = static_cast<uint32_t>(instanceNumber) << 16;

    ClosestHit best;
    best.distance = record.tmax < 1.0000000150474662e30 ? record.tmax : 1.0000000150474662e30;
    if (tf * 1.0000009536743164 < tn)
        return 0;

    // Every inner node on the way down pushes at most one entry, so the deepest node bounds
    // the stack (empty-space cuts deepen the tree without raising its level).
    WalkEntry* stack = static_cast<WalkEntry*>(alloca(sizeof(WalkEntry) * (tree.maxNodeDepth + 2)));
    int top = 0;
    const TraceNode* const nodes = traceData->nodes.get();
    const FaceQuad* const quads = traceData->quads.get();
    // The walk holds the current node by value, with its split distance: both children are
    // read and their split distances computed while the node's split test is, so the test's
    // outcome picks values, not an address to load from and compute on.
    TraceNode node = nodes[0];
    __m128d d = splitRay.distanceTo(node);
    __m128d tNear = _mm_set_sd(tn), tFar = _mm_set_sd(tf);  // the node's stretch of the ray
    const __m128d zero = _mm_setzero_pd();
    for (;;) {
        while (!node.isLeaf()) {
            const TraceNode* children = nodes + node.index();
            const TraceNode first = children[0], second = children[1];
            const __m128d dFirst = splitRay.distanceTo(children[0]);
            const __m128d dSecond = splitRay.distanceTo(children[1]);
            const uint32_t a = node.axis();
            const bool secondNear = (secondNearBits >> a) & 1;
            const __m128d secondNearMask = splitRay.secondNear(node);
            // Without branches: which side a split falls on is as good as random from one
            // node to the next. The far child is written in any case and kept only when the
            // interval straddles the split.
            const __m128d oneSide = _mm_cmpgt_sd(_mm_mul_sd(_mm_sub_sd(d, tFar), _mm_sub_sd(d, tNear)), zero);
            const __m128d toFar = _mm_andnot_pd(_mm_cmpgt_sd(d, tFar), oneSide);
            const int sides = _mm_movemask_pd(_mm_unpacklo_pd(oneSide, toFar));
            const bool toSecond = ((sides >> 1) ^ secondNear) & 1;
            WalkEntry& entry = stack[top];
            entry.node = pick(secondNear, first, second);
            _mm_store_sd(&entry.d, select(secondNearMask, dFirst, dSecond));
            _mm_store_sd(&entry.tn, d);
            _mm_store_sd(&entry.tf, tFar);
            top += (sides & 1) ^ 1;
            node = pick(toSecond, second, first);
            tFar = select(oneSide, tFar, d);
            d = select(_mm_xor_pd(toFar, secondNearMask), dSecond, dFirst);
        }
        // Cuts of empty space leave empty leaves, which a ray through a surface's tree meets
        // more often than full ones: they test nothing, and the entries that lead to them only
        // have their distance checked.
        if (node.count > 0)
            testLeaf(ray, quads, node.index(), node.count, _mm_cvtsd_f64(tNear), _mm_cvtsd_f64(tFar), record.tmin,
                     best);
        const WalkEntry* next;
        do {
            if (top == 0)
                goto done;
            next = &stack[--top];
            if (next->tn > best.distance)
                goto done;
        } while (next->node.isLeaf() && next->node.count == 0);
        node = next->node;
        d = _mm_load_sd(&next->d);
        tNear = _mm_load_sd(&next->tn);
        tFar = _mm_load_sd(&next->tf);
    }
done:
    if (best.face < 0)
        return 0;
    record.hitDistance = best.distance;
    record.hitBary[0] = 1.0f - best.u - best.v;
    record.hitBary[1] = best.u;
    record.hitBary[2] = best.v;
    record.faceIndex = best.face;
    record.hitID = best.id;
    return 1;
}
