// The motion-blur tree: bounds of moving faces, splits in space and time, the build and its
// threads, statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "geometry/mesh/MBTreeBase.h"
#include "geometry/mesh/TreeBuildThreads.h"
#include "geometry/mesh/tests/motion/MotionFixtures.h"
#include "geometry/mesh/tests/trees/TreeFixtures.h"
#include "qutils/ProgressCallback.h"
#include "qutils/ThreadManager.h"

using namespace motiontest;
using QUtils::MBTreeNode;
using QUtils::MovingBounds;

namespace {

MovingFace movingFace(std::initializer_list<float> start, Vector move, int id = 0) {
    MovingFace f{};
    auto v = start.begin();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            f.s[i][k] = *v++;
            f.e[i][k] = f.s[i][k] + move[k];
        }
    f.id = id;
    return f;
}

MovingBounds boundsOf(const MovingFace& f) { return QUtils::faceMotionBounds(f.s, f.e); }

// Same kinds, splits and velocities everywhere and the same faces in every leaf (in order
// unless `anyOrder`).
bool sameTree(const MBTreeNode* a, const MBTreeNode* b, bool anyOrder) {
    if (!a || !b) return a == b;
    if (a->kind != b->kind || a->velocity[0] != b->velocity[0] || a->velocity[1] != b->velocity[1] ||
        a->velocity[2] != b->velocity[2])
        return false;
    if (a->isLeaf()) {
        if (a->count != b->count) return false;
        std::vector<int> ia, ib;
        for (int i = 0; i < a->count; ++i) {
            ia.push_back(FaceTree::leafFaces(*a)[i]->id);
            ib.push_back(FaceTree::leafFaces(*b)[i]->id);
        }
        if (anyOrder) {
            std::sort(ia.begin(), ia.end());
            std::sort(ib.begin(), ib.end());
        }
        return ia == ib;
    }
    return a->split == b->split && sameTree(a->left, b->left, anyOrder) && sameTree(a->right, b->right, anyOrder);
}

int countTimeSplits(const MBTreeNode* node) {
    if (!node || node->isLeaf()) return 0;
    return (node->kind == MBTreeNode::timeSplit) + countTimeSplits(node->left) + countTimeSplits(node->right);
}

const MovingSoup& bigSoup() {
    // Faces that move far against their size: time splits pay off.
    static const MovingSoup soup = randomSoup(6000, 10.0f, 0.3f, 20.0f, 7);
    return soup;
}

}  // namespace

TEST(MBTreeBounds, FaceBoundsFollowTheMeanVelocity) {
    // A still face: velocity 0, its static box, interval [0, 1].
    MovingBounds still = boundsOf(movingFace({0, 0, 0, 2, 0, 0, 0, 1, 3}, Vector()));
    EXPECT_EQ(std::vector<float>(still.velocity, still.velocity + 3), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(std::vector<float>(still.box.bmin, still.box.bmin + 3), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(std::vector<float>(still.box.bmax, still.box.bmax + 3), std::vector<float>({2, 1, 3}));
    EXPECT_EQ(still.tmin, 0.0f);
    EXPECT_EQ(still.tmax, 1.0f);

    // Translating: the box travels with it and stays the start box.
    MovingBounds moving = boundsOf(movingFace({0, 0, 0, 2, 0, 0, 0, 1, 3}, Vector(6, -3, 0)));
    EXPECT_EQ(std::vector<float>(moving.velocity, moving.velocity + 3), std::vector<float>({6, -3, 0}));
    EXPECT_EQ(std::vector<float>(moving.box.bmin, moving.box.bmin + 3), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(std::vector<float>(moving.box.bmax, moving.box.bmax + 3), std::vector<float>({2, 1, 3}));

    // Re-based to velocity 0 the box covers the whole sweep.
    const float zero[3] = {0, 0, 0};
    MovingBounds swept = moving.rebased(zero);
    EXPECT_EQ(std::vector<float>(swept.box.bmin, swept.box.bmin + 3), std::vector<float>({0, -3, 0}));
    EXPECT_EQ(std::vector<float>(swept.box.bmax, swept.box.bmax + 3), std::vector<float>({8, 1, 3}));
}

TEST(MBTreeBounds, SplitsCutTheIntervalWhereTheFaceCrosses) {
    // Corners at x = 0 and x = 1 moving by +4: x = 2 is reached at t = 0.5 and t = 0.25.
    MovingFace f = movingFace({0, 0, 0, 1, 0, 0, 0, 1, 0}, Vector(4, 0, 0));
    MovingBounds b = boundsOf(f);
    const float still[3] = {0, 0, 0};
    MovingBounds below, above;
    QUtils::splitMotionBounds(f.s, f.e, b.velocity, 0, 2.0f, still, 0.0f, 1.0f, below, above);
    EXPECT_EQ(below.tmin, 0.0f);
    EXPECT_EQ(below.tmax, 0.5f);
    EXPECT_EQ(above.tmin, 0.25f);
    EXPECT_EQ(above.tmax, 1.0f);

    // A time split keeps a part on each side with the narrowed intervals.
    QUtils::splitMotionBounds(f.s, f.e, b.velocity, 3, 0.5f, still, 0.0f, 1.0f, below, above);
    EXPECT_EQ(below.tmin, 0.0f);
    EXPECT_EQ(below.tmax, 0.5f);
    EXPECT_EQ(above.tmin, 0.5f);
    EXPECT_EQ(above.tmax, 1.0f);
    // In the face's own frame it does not move: both parts keep its start box.
    for (const MovingBounds* part : {&below, &above}) {
        EXPECT_EQ(part->box.bmin[0], 0.0f);
        EXPECT_EQ(part->box.bmax[0], 1.0f);
    }
}

// The first draws (x, y, z, time) of the jitter generator at a few depths, computed outside
// the code from its step: p = state * 0x5DEECE66D + 11, plus the upper 32 bits of the double
// sin(p >> 16), low 48 bits kept; r = state bits 18 to 47 times 2^-30.
TEST(MBTreeBuild, JitterDrawsFollowTheGenerator) {
    struct Case {
        int depth;
        float draws[4];
    } cases[] = {
        {0, {0.0009891996160149574f, 0.29213330149650574f, 0.8008663654327393f, 0.7716271877288818f}},
        {1, {0.8675521612167358f, 0.41638249158859253f, 0.4267331659793854f, 0.7100309133529663f}},
        {2, {0.7492902278900146f, 0.22742600739002228f, 0.5838325023651123f, 0.3369584083557129f}},
        {7, {0.11452117562294006f, 0.18368099629878998f, 0.6629419922828674f, 0.8927940130233765f}},
        {40, {0.0756254643201828f, 0.4968193471431732f, 0.3717518150806427f, 0.3992469906806946f}},
    };
    for (const Case& c : cases) {
        QUtils::MBTreeJitter jitter(c.depth);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(jitter.next(), c.draws[k]) << "depth " << c.depth << ", draw " << k;
    }
}

TEST(MBTreeBuild, NodesMoveWithTheirFacesAndLeafLimitIsSplit) {
    // Three faces at level 1 (leaf limit 3) are split; the SD-tree would make a leaf.
    FaceTree three;
    for (int i = 0; i < 3; ++i)
        three.addFace(movingFace({10.0f * i, 0, 0, 10.0f * i + 1, 0, 0, 10.0f * i, 1, 0}, Vector(3, 0, 0), i));
    three.build(nullptr, nullptr);
    ASSERT_NE(three.root, nullptr);
    EXPECT_FALSE(three.root->isLeaf());
    EXPECT_EQ(three.root->velocity[0], 3.0f);  // all move together
    EXPECT_EQ(three.root->velocity[1], 0.0f);

    FaceTree two;
    for (int i = 0; i < 2; ++i)
        two.addFace(movingFace({10.0f * i, 0, 0, 10.0f * i + 1, 0, 0, 10.0f * i, 1, 0}, Vector(), i));
    two.build(nullptr, nullptr);
    ASSERT_NE(two.root, nullptr);
    EXPECT_TRUE(two.root->isLeaf());
    EXPECT_EQ(two.root->count, 2);

    FaceTree none;
    QUtils::ProgressCallback log;
    none.build(&log, nullptr);
    EXPECT_EQ(none.root, nullptr);
    EXPECT_TRUE(log.getMessages().empty());
}

// The leaves below node that hold faces.
void collectFullLeaves(const MBTreeNode* node, std::vector<const MBTreeNode*>& leaves) {
    if (!node) return;
    if (node->isLeaf()) {
        if (node->count > 0) leaves.push_back(node);
        return;
    }
    collectFullLeaves(node->left, leaves);
    collectFullLeaves(node->right, leaves);
}

// A split that would copy every face of a node to both sides leaves the node a leaf, on the
// calling thread and where the node could hand its right half to a worker (whose record is
// free again afterwards).
TEST(MBTreeBuild, CopiesOfOneMovingFaceEndInOneLeafAndLeaveEveryRecordFree) {
    for (int n : {1000, 2000}) {
        treetest::ProcessorCount count(4);
        QUtils::ThreadManager manager(4);
        FaceTree tree;
        for (int i = 0; i < n; ++i) tree.addFace(movingFace({0, 0, 0, 1, 0, 0, 0, 1, 1}, Vector(0.5f, 0, 0), i));
        tree.build(nullptr, n == 1000 ? nullptr : &manager);
        std::vector<const MBTreeNode*> leaves;
        collectFullLeaves(tree.root, leaves);
        ASSERT_EQ(leaves.size(), 1u) << n;
        EXPECT_EQ(leaves[0]->count, n);
        EXPECT_EQ(tree.faceRefs.count(), static_cast<size_t>(n));
        EXPECT_EQ(tree.numRunning.load(), 0);
        for (int i = 0; i < tree.numRecords; ++i) EXPECT_EQ(tree.threads[i].busy, 0) << n << " record " << i;
    }
}

TEST(MBTreeBuild, RebuildsAndAnyNumberOfWorkersGiveTheSameTree) {
    FaceTree reference;
    fill(reference, bigSoup());
    reference.build(nullptr, nullptr);
    EXPECT_GT(countTimeSplits(reference.root), 0);

    FaceTree again;
    fill(again, bigSoup());
    again.build(nullptr, nullptr);
    again.build(nullptr, nullptr);
    EXPECT_TRUE(sameTree(reference.root, again.root, false));

    for (int processors : {1, 2, 8}) {
        treetest::ProcessorCount count(processors);
        QUtils::ThreadManager manager(processors);
        FaceTree tree;
        fill(tree, bigSoup());
        tree.build(nullptr, &manager);
        EXPECT_EQ(tree.numThreads, processors);
        EXPECT_TRUE(sameTree(reference.root, tree.root, true)) << processors << " processors";
        EXPECT_EQ(tree.nodes.count(), reference.nodes.count());
        EXPECT_EQ(tree.faceRefs.count(), reference.faceRefs.count());
        EXPECT_EQ(tree.maxLevel, reference.maxLevel);
        EXPECT_EQ(tree.numRunning.load(), 0);
    }
}

TEST(MBTreeBuild, ALaterBuildWithMoreProcessorsGetsMoreRecords) {
    treetest::CountingThreadManager manager(4);
    FaceTree tree;
    fill(tree, bigSoup());
    {
        treetest::ProcessorCount count(1);
        tree.build(nullptr, &manager);
    }
    EXPECT_EQ(tree.numRecords, 1);
    EXPECT_EQ(manager.starts.load(), 1);  // one record: no hand-off
    FaceTree reference;
    fill(reference, bigSoup());
    reference.build(nullptr, nullptr);
    {
        treetest::ProcessorCount count(4);
        tree.build(nullptr, &manager);
    }
    EXPECT_EQ(tree.numThreads, 4);
    EXPECT_EQ(tree.numRecords, 4);
    EXPECT_GT(manager.starts.load(), 2);  // the new records took work
    EXPECT_TRUE(sameTree(reference.root, tree.root, true));
}

TEST(MBTreeBuild, LogsItsStepsAndStatistics) {
    treetest::ProcessorCount count(2);
    QUtils::ThreadManager manager(2);
    FaceTree tree;
    fill(tree, randomSoup(40, 10.0f, 0.5f, 1.0f, 3));
    QUtils::ProgressCallback log;
    tree.build(&log, &manager);
    const size_t bytes = 40 * sizeof(QUtils::MotionBuildRecord);
    char allocating[160];
    snprintf(allocating, sizeof allocating, "Allocating memory for build data of 40 faces (%i bytes, %.1f MB).\n",
             static_cast<int>(bytes), static_cast<double>(static_cast<float>(bytes) / 1048576.0f));
    EXPECT_EQ(treetest::texts(log, QUtils::ProgressCallback::Progress),
              std::vector<std::string>({"Creating and initializing 2 thread(s).\n", allocating,
                                        "Initializing face build data.\n", "Creating 'done' event.\n",
                                        "Starting first thread.\n", "Waiting for thread completion.\n",
                                        "Releasing thread resources.\n"}));
    EXPECT_EQ(treetest::texts(log, QUtils::ProgressCallback::Statistics),
              std::vector<std::string>(
                  {"MBTree statistics:\n",
                   "Number of node faces: " + std::to_string(tree.faceRefs.count()) + "\n",
                   "Number of tree nodes: " + std::to_string(tree.nodes.count()) + "\n",
                   "Max tree depth: " + std::to_string(tree.maxLevel) + "\n"}));
    EXPECT_EQ(log.getIndent(), 0);
    EXPECT_GE(static_cast<int>(tree.faceRefs.count()), 40);
    EXPECT_GT(tree.maxLevel, 1);
}

TEST(MBTreeBuild, AStopRequestLeavesAUsableTree) {
    FaceTree tree;
    fill(tree, bigSoup());
    treetest::StopAfter stop(200);
    QUtils::ThreadManager manager(2);
    tree.build(&stop, &manager);
    EXPECT_EQ(tree.numRunning.load(), 0);
    // Every reachable node is whole: leaves reference faces of the tree.
    std::vector<const MBTreeNode*> pending{tree.root};
    while (!pending.empty()) {
        const MBTreeNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        if (node->isLeaf()) {
            for (int i = 0; i < node->count; ++i) EXPECT_LT(FaceTree::leafFaces(*node)[i]->id, 6000);
        } else {
            pending.push_back(node->left);
            pending.push_back(node->right);
        }
    }
}
