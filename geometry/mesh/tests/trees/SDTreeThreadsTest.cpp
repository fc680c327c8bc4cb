// Builds that share their work with the thread manager's workers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "geometry/mesh/tests/trees/TreeFixtures.h"

using namespace treetest;
using QUtils::ProgressCallback;

namespace {

const Faces& manyFaces() {
    static const Faces faces = randomFaces(100000, 64.0f, 0.75f, 21);
    return faces;
}

// A face whose clipping fails, as a block allocation on a worker might.
struct FailingFace : TestFace {
    void getCorners(void*, float[3][3]) const { throw "[_SequenceBlock] Could not allocate memory"; }
};

// manyFaces() built with `processors` build records on a manager of as many workers.
std::unique_ptr<TestTree> buildWithWorkers(int processors) {
    ProcessorCount count(processors);
    QUtils::ThreadManager manager(processors);
    std::unique_ptr<TestTree> tree(new TestTree);
    fill(*tree, manyFaces());
    tree->build(nullptr, &manager);
    return tree;
}

}  // namespace

TEST(SDTreeThreads, AnyNumberOfWorkersBuildsTheSameTree) {
    TestTree reference;
    fill(reference, manyFaces());
    reference.build(nullptr, nullptr);
    for (int processors : {1, 2, 8}) {
        const std::unique_ptr<TestTree> built = buildWithWorkers(processors);
        TestTree& tree = *built;
        EXPECT_EQ(tree.numThreads, processors);
        EXPECT_TRUE(sameTree(reference.root, tree.root)) << processors << " processors";
        // The workers make the records of this many faces, block by block.
        EXPECT_EQ(std::memcmp(&tree.bbox, &reference.bbox, sizeof(tree.bbox)), 0) << processors << " processors";
        EXPECT_EQ(tree.nodes.count(), reference.nodes.count());
        EXPECT_EQ(tree.faceRefs.count(), reference.faceRefs.count());
        EXPECT_EQ(tree.maxLevel, reference.maxLevel);
        EXPECT_EQ(tree.numLeaves, reference.numLeaves);
        EXPECT_EQ(tree.levelSum, reference.levelSum);
        EXPECT_EQ(tree.maxNodeDepth, reference.maxNodeDepth);
        EXPECT_EQ(tree.numRunning.load(), 0);
    }
}

// Build records take nodes and references in runs, which end with each build: a second build
// of the same tree (records kept) counts exactly what it holds again.
TEST(SDTreeThreads, RebuildCountsWhatTheTreeHolds) {
    TestTree reference;
    fill(reference, manyFaces());
    reference.build(nullptr, nullptr);
    ProcessorCount count(8);
    QUtils::ThreadManager manager(8);
    TestTree tree;
    fill(tree, manyFaces());
    for (int build = 0; build < 2; ++build) {
        tree.build(nullptr, &manager);
        EXPECT_TRUE(sameTree(reference.root, tree.root)) << "build " << build;
        EXPECT_EQ(tree.nodes.count(), reference.nodes.count()) << "build " << build;
        EXPECT_EQ(tree.faceRefs.count(), reference.faceRefs.count()) << "build " << build;
    }
}

TEST(SDTreeThreads, QueriesAnswerTheSameFacesWithAnyNumberOfWorkers) {
    std::vector<std::vector<Leaf>> trees;
    for (int processors : {1, 2, 8}) {
        trees.push_back(leavesOf(*buildWithWorkers(processors)));
        EXPECT_TRUE(uncoveredFaces(trees.back(), manyFaces(), 1e-4f).empty()) << processors;
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(0.0f, 64.0f);
    for (int q = 0; q < 50; ++q) {
        QUtils::TreeBox query;
        for (int k = 0; k < 3; ++k) {
            query.bmin[k] = at(rng);
            query.bmax[k] = query.bmin[k] + 2.0f;
        }
        const std::vector<int> expected = facesNear(trees[0], query);
        EXPECT_EQ(facesNear(trees[1], query), expected);
        EXPECT_EQ(facesNear(trees[2], query), expected);
    }
}

// A node large enough to hand its right half to a worker, or a root large enough to be split
// with the workers, whose split would copy every face to both sides stays a leaf, and the
// record it claimed is free again.
TEST(SDTreeThreads, CopiesOfOneFaceEndInOneLeafAndLeaveEveryRecordFree) {
    for (int n : {2000, 20000}) {
        ProcessorCount count(4);
        QUtils::ThreadManager manager(4);
        TestTree tree;
        for (int i = 0; i < n; ++i) tree.addFace(face(i, {0, 0, 0, 1, 0, 0, 0, 1, 1}));
        tree.build(nullptr, &manager);
        EXPECT_EQ(tree.faceRefs.count(), static_cast<size_t>(n));
        EXPECT_EQ(tree.numLeaves, 1) << n;  // beside the empty leaves of the cuts around it
        EXPECT_EQ(tree.numRunning.load(), 0);
        for (int i = 0; i < tree.numThreads; ++i) EXPECT_EQ(tree.threads[i].busy, 0) << n << " record " << i;
    }
}

TEST(SDTreeThreads, OneProcessorMakesNoHandOff) {
    for (int processors : {1, 8}) {
        ProcessorCount count(processors);
        CountingThreadManager manager(2);
        TestTree tree;
        fill(tree, manyFaces());
        tree.build(nullptr, &manager);
        if (processors == 1) {
            EXPECT_EQ(manager.starts.load(), 1);
        } else {
            EXPECT_GT(manager.starts.load(), 1);
        }
    }
}

TEST(SDTreeThreads, LogsTheThreadedBuild) {
    ProcessorCount count(2);
    QUtils::ThreadManager manager(2);
    TestTree tree;
    fill(tree, {face(0, {0, 0, 0, 1, 0, 0, 0, 1, 0})});
    ProgressCallback progress;
    tree.build(&progress, &manager);
    const std::vector<std::string> expected = {
        "Creating and initializing 2 thread(s).\n",
        "Allocating memory for build data of 1 faces (" + std::to_string(sizeof(QUtils::FaceBuildRecord)) +
            " bytes, 0.0 MB).\n",
        "Initializing face build data.\n",
        "Creating 'done' event.\n",
        "Starting first thread.\n",
        "Waiting for thread completion.\n",
        "Releasing thread resources.\n"};
    EXPECT_EQ(texts(progress, ProgressCallback::Progress), expected);
    EXPECT_EQ(texts(progress, ProgressCallback::Statistics).size(), 8u);

    // The records stay: a second build creates none.
    progress.clearMessages();
    tree.build(&progress, &manager);
    EXPECT_EQ(texts(progress, ProgressCallback::Progress).front(), expected[1]);
}

TEST(SDTreeThreads, WaiterDoesNotWaitForRecordsThatFinishedFirst) {
    // The inline manager finishes every record before the builder waits: the pulse is missed,
    // and the count test before the first step ends the wait without a 100 ms step.
    ProcessorCount count(4);
    InlineThreadManager manager;
    TestTree tree, reference;
    fill(tree, manyFaces());
    fill(reference, manyFaces());
    ProgressCallback progress;
    tree.build(&progress, &manager);
    reference.build(nullptr, nullptr);
    EXPECT_EQ(progress.getUpdateCalls(), 0);
    EXPECT_TRUE(sameTree(reference.root, tree.root));
}

TEST(SDTreeThreads, StopRequestLeavesAValidTree) {
    for (int queries : {0, 5000, 60000}) {
        ProcessorCount count(8);
        QUtils::ThreadManager manager(4);
        TestTree tree;
        fill(tree, manyFaces());
        StopAfter progress(queries);
        tree.build(&progress, &manager);
        EXPECT_TRUE(isWellFormed(tree, tree.root, 1, 100000)) << queries;
        EXPECT_EQ(tree.numRunning.load(), 0);
        for (int i = 0; i < tree.numThreads; ++i) EXPECT_EQ(tree.threads[i].busy, 0);
    }
}

TEST(SDTreeThreads, BuildWithoutManagerAfterAThreadedOneStaysOnTheCaller) {
    ProcessorCount count(4);
    CountingThreadManager manager(2);
    TestTree tree, reference;
    fill(tree, manyFaces());
    fill(reference, manyFaces());
    tree.build(nullptr, &manager);
    const int starts = manager.starts.load();
    tree.build(nullptr, nullptr);  // records exist but are not used without a manager
    reference.build(nullptr, nullptr);
    EXPECT_EQ(manager.starts.load(), starts);
    EXPECT_TRUE(sameTree(reference.root, tree.root));
}

TEST(SDTreeThreads, WorkerFailureReachesTheCaller) {
    ProcessorCount count(2);
    QUtils::ThreadManager manager(2);
    QUtils::SDTree<FailingFace, 1000, 1000> tree;
    for (const TestFace& f : randomFaces(200, 4.0f, 1.0f, 2)) tree.addFace(FailingFace{f});
    try {
        tree.build(nullptr, &manager);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "[_SequenceBlock] Could not allocate memory");
    }
    EXPECT_EQ(tree.numRunning.load(), 0);
    EXPECT_EQ(tree.doneEvent, nullptr);
}

namespace {

// Refuses every start after the first, as a manager out of memory would.
class RefusingThreadManager : public QUtils::ThreadManager {
public:
    RefusingThreadManager() : ThreadManager(2) {}
    void start(QUtils::ThreadProcedure* procedure, int value) override {
        if (++starts > 1) throw "no worker";
        ThreadManager::start(procedure, value);
    }
    std::atomic<int> starts{0};
};

}  // namespace

TEST(SDTreeThreads, RefusedHandOffEndsTheBuildWithoutHanging) {
    ProcessorCount count(4);
    RefusingThreadManager manager;
    TestTree tree;
    fill(tree, manyFaces());
    EXPECT_THROW(tree.build(nullptr, &manager), const char*);
    EXPECT_EQ(tree.numRunning.load(), 0);
    for (int i = 0; i < tree.numThreads; ++i) EXPECT_EQ(tree.threads[i].busy, 0);
}
