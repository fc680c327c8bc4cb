// The tree's shape, invariants, statistics and memory figure, built on the calling thread.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "geometry/mesh/MeshInfoTree.h"
#include "geometry/mesh/tests/trees/TreeFixtures.h"
#include "platform/os/DebugOutput.h"

using namespace treetest;
using QUtils::ProgressCallback;
using QUtils::SDTreeNode;

namespace {

// Passing a null thread manager keeps the whole build on the calling thread, so these tests see
// one fixed order of messages and counts. The progress sink is optional.
void buildSingle(TestTree& tree, const Faces& faces, ProgressCallback* progress = nullptr) {
    fill(tree, faces);
    tree.build(progress, nullptr);
}

// Two faces left of x = 1, one in the plane x = 1, one right of it; all span [0, 1] in y, z.
Faces planeFixture() {
    return {face(0, {0, 0, 0, 0.5f, 1, 0, 0, 0, 1}), face(1, {0.5f, 0, 0, 0, 1, 1, 0.5f, 1, 0}),
            face(2, {1, 0, 0, 1, 1, 0, 1, 0, 1}), face(3, {1.5f, 0, 0, 2, 1, 0, 2, 0, 1})};
}

}  // namespace

// The limit is level * factor + 1 up to half of maxDepth; beyond that the level is also multiplied
// by its distance past the half, plus one. The table fits a depth of 60 and a factor of 2: level
// 30 gives 30 * 2 + 1 = 61, level 31 gives 31 * 2 * 2 + 1 = 125, and level 40 gives 40 * 11 * 2 +
// 1 = 881.
TEST(SDTree, LeafLimitGrowsLinearlyThenQuadratically) {
    TestTree tree;
    const int cases[][2] = {{1, 3}, {2, 5}, {29, 59}, {30, 61}, {31, 125}, {40, 881}};
    for (const auto& c : cases) EXPECT_EQ(tree.leafLimit(c[0]), c[1]) << "level " << c[0];
    tree.leafFactor = 1.5f;
    tree.maxDepth = 10;
    EXPECT_EQ(tree.leafLimit(4), 7);   // int(4 * 1.5 + 1)
    EXPECT_EQ(tree.leafLimit(6), 19);  // int(6 * (6 - 5 + 1) * 1.5 + 1)
    // Factors past int's range saturate; NaN makes every node a leaf.
    const struct {
        // With INT_MAX no face count exceeds the limit, so nodes stay leaves. With INT_MIN no
        // count is within it, so the limit alone never ends the splitting.
        float factor;
        int limit;
    } hostile[] = {{std::nanf(""), INT_MAX}, {1e30f, INT_MAX}, {-1e30f, INT_MIN}};
    for (const auto& c : hostile) {
        tree.leafFactor = c.factor;
        EXPECT_EQ(tree.leafLimit(6), c.limit) << c.factor;
    }
}

TEST(SDTree, SmallFixturesGiveLeavesOrOneSplit) {
    struct Case {
        int faces;
        bool rootIsLeaf;
    };
    const Faces four = planeFixture();
    // The root is at level 1, where the limit is 1 * 2 + 1 = 3. Three faces therefore still fit in
    // a leaf, and the fourth forces the split.
    for (Case c : {Case{0, true}, Case{1, true}, Case{3, true}, Case{4, false}}) {
        TestTree tree;
        ProgressCallback progress;
        buildSingle(tree, Faces(four.begin(), four.begin() + c.faces), &progress);
        ASSERT_NE(tree.root, nullptr);
        EXPECT_EQ(tree.root->isLeaf(), c.rootIsLeaf) << c.faces << " faces";
        if (c.rootIsLeaf) {
            EXPECT_EQ(tree.root->count, c.faces);
        }
        EXPECT_EQ(tree.getNumFaces(), c.faces);
        // A build without faces logs nothing, not even statistics, yet it still makes a root.
        if (c.faces == 0) {
            EXPECT_TRUE(progress.getMessages().empty());
        }
    }
}

TEST(SDTree, FaceInTheSplitPlaneGoesLeftOnly) {
    TestTree tree;
    buildSingle(tree, planeFixture());
    const SDTreeNode* root = tree.root;
    ASSERT_FALSE(root->isLeaf());
    EXPECT_EQ(root->axis(), 0);
    // The faces span x from 0 to 2, so the middle is exactly 1. The split is not taken from the
    // widened tree box, whose middle would be slightly off and would break this exact comparison.
    EXPECT_EQ(root->split, 1.0f);
    std::vector<Leaf> left, right;
    // The two children lie next to each other, left first, so the right one is children() + 1. The
    // 2 is their depth, as the root counts as depth 1.
    collectLeaves(root->children(), tree.bbox, 2, left);
    collectLeaves(root->children() + 1, tree.bbox, 2, right);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(left[0].ids, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(right[0].ids, (std::vector<int>{3}));
}

TEST(SDTree, StraddlingFaceIsClippedToBothSides) {
    // Face 2 crosses x = 1 where the faces' middle lies; the total grows by the extra part.
    Faces faces = planeFixture();
    // The new face spans x from 0.75 to 1.25, inside the old range of 0 to 2, so the split stays
    // at 1 and only the straddling changes.
    faces[2] = face(2, {0.75f, 0, 0, 1.25f, 1, 0, 0.75f, 0, 1});
    TestTree tree;
    ProgressCallback progress;
    buildSingle(tree, faces, &progress);
    ASSERT_FALSE(tree.root->isLeaf());
    EXPECT_EQ(tree.root->split, 1.0f);
    std::vector<Leaf> leaves = leavesOf(tree);
    int references = 0;
    for (const Leaf& leaf : leaves) references += std::count(leaf.ids.begin(), leaf.ids.end(), 2);
    EXPECT_EQ(references, 2);
    // The total starts at the four faces and gains one when face 2 is referenced from both sides.
    EXPECT_EQ(progress.getTotal(), 5);
    EXPECT_TRUE(uncoveredFaces(leaves, faces, 1e-6f).empty());
}

TEST(SDTree, BoxIsWidenedByTheExponentOfEachSide) {
    TestTree tree;
    buildSingle(tree, {face(0, {0, 0, 0, 1, 2, 0, -3, 0, 4})});
    // Each side moves outward by 2^(e - 13), where e is the exponent frexp gives for its
    // coordinate, and zero counts as e = 0. So 0 moves by 2^-13, 1 by 2^-12, -3 and 2 by 2^-11,
    // and 4 by 2^-10. These sums are exact in float, which allows EXPECT_EQ.
    const float expectedMin[3] = {-3.0f - 0.00048828125f, -0.0001220703125f, -0.0001220703125f};
    const float expectedMax[3] = {1.0f + 0.000244140625f, 2.0f + 0.00048828125f, 4.0f + 0.0009765625f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tree.bbox.bmin[k], expectedMin[k]) << k;
        EXPECT_EQ(tree.bbox.bmax[k], expectedMax[k]) << k;
    }
    // The ray factors are 1 - 2^-12 and 1 + 2^-12.
    EXPECT_EQ(tree.rayEpsLow, 0.999755859375f);
    EXPECT_EQ(tree.rayEpsHigh, 1.000244140625f);
}

TEST(SDTree, LogsStatisticsAfterTheBuild) {
    TestTree tree;
    ProgressCallback progress;
    buildSingle(tree, planeFixture(), &progress);
    EXPECT_EQ(texts(progress, ProgressCallback::Progress), std::vector<std::string>{"Initializing face build data.\n"});
    // The one split gives three nodes, two of them leaves at depth 2. They hold 3 and 1 faces,
    // hence the average of 2.
    const std::vector<std::string> expected = {"SDTree statistics:\n",       "Total number of faces stored: 4",
                                               "Max tree depth: 2",          "Average tree depth: 2",
                                               "Number of tree nodes: 3",    "Number of tree faces: 4",
                                               "Number of tree leafs: 2",    "Average faces/leaf: 2"};
    EXPECT_EQ(texts(progress, ProgressCallback::Statistics), expected);
    EXPECT_EQ(progress.getIndent(), 0);
}

TEST(SDTree, RandomTrianglesAreCoveredByTheirLeaves) {
    const Faces faces = randomFaces(100000, 64.0f, 0.75f, 7);
    TestTree tree;
    buildSingle(tree, faces);
    std::vector<Leaf> leaves = leavesOf(tree);
    EXPECT_TRUE(uncoveredFaces(leaves, faces, 1e-4f).empty());
    EXPECT_TRUE(isWellFormed(tree, tree.root, 1, 100000));
    size_t references = 0;
    for (const Leaf& leaf : leaves) references += leaf.ids.size();
    // The references stored must equal the sum over the leaves; a difference would mean that some
    // were left behind or are shared between leaves.
    EXPECT_EQ(references, tree.faceRefs.count());
    EXPECT_EQ(static_cast<int>(leaves.size()), tree.numLeaves);
    EXPECT_GT(references, 100000u);  // straddling faces are referenced more than once
    // Leaves stop at the limit of their level (at most the deepest level) or at the depth bound.
    for (const Leaf& leaf : leaves) {
        // A node may split while its depth is at most maxDepth, so its children can reach maxDepth
        // + 1. Leaves at that last depth are left out of the size check below because the bound,
        // not the limit, ended them.
        EXPECT_LE(leaf.depth, tree.maxDepth + 1);
        if (leaf.depth <= tree.maxDepth) {
            // A leaf's depth is not its level, since empty-space cuts add depth only. The limit
            // grows with the level, so the limit of the deepest level bounds the leaves of the
            // lower levels too.
            EXPECT_LE(static_cast<int>(leaf.ids.size()), tree.leafLimit(tree.maxLevel));
        }
    }
}

// Middle splits alone would need about seven halvings per axis to get from a span of 100 down to
// the cluster's span of 1. Each would raise the level and with it the leaf limit, leaving coarser
// leaves in the cluster.
TEST(SDTree, EmptySpaceCutsKeepTheLevelOfAClusteredCorner) {
    const Faces cluster = randomFaces(2000, 1.0f, 0.05f, 11);
    Faces withFarFace = cluster;
    withFarFace.push_back(face(2000, {100, 100, 100, 100.5f, 100, 100, 100, 100.5f, 100}));
    TestTree tight, wide;
    buildSingle(tight, cluster);
    buildSingle(wide, withFarFace);
    EXPECT_LE(wide.maxLevel, tight.maxLevel + 1);  // one middle split parts cluster and far face
    EXPECT_TRUE(uncoveredFaces(leavesOf(wide), withFarFace, 1e-4f).empty());
}

TEST(SDTree, CopiesOfOneFaceStopAtTheLeafLimit) {
    Faces copies;
    for (int i = 0; i < 10; ++i) copies.push_back(face(i, {0, 0, 0, 1, 0, 0, 0, 1, 1}));
    TestTree tree;
    buildSingle(tree, copies);
    for (const Leaf& leaf : leavesOf(tree))
        if (!leaf.ids.empty()) {  // empty-space cuts leave empty leaves
            // All copies have the same box, so no split can separate them: a leaf holds either all
            // ten or none.
            EXPECT_EQ(leaf.ids.size(), 10u);
        }
    // Level 4 allows only 4 * 2 + 1 = 9 faces, so level 5 is the first whose limit takes all ten.
    EXPECT_LE(tree.maxLevel, 5);  // leaf limit 11 at level 5
}

// A middle split that would send every face of a node to both sides leaves the node a leaf:
// copies of one face, and unit faces each shifted 0.01 along x from the one before (every face
// lies across the middle of x and of y), end in one leaf of all faces after the cuts of the
// empty space around them.
TEST(SDTree, CopiedAndOverlappingFacesEndInOneLeaf) {
    Faces copies, overlapping;
    for (int i = 0; i < 40; ++i) copies.push_back(face(i, {0, 0, 0, 1, 0, 0, 0, 1, 1}));
    for (int i = 0; i < 100; ++i) {
        // The faces together span x from 0 to 1.99, with the middle near 0.995. The first face
        // covers 0 to 1 and the last 0.99 to 1.99, so both cross it, as do those between.
        const float x = 0.01f * static_cast<float>(i);
        overlapping.push_back(face(i, {x, 0, 0, x + 1, 0, 0, x, 1, 0}));
    }
    for (const Faces* faces : {&copies, &overlapping}) {
        TestTree tree;
        ProgressCallback progress;
        buildSingle(tree, *faces, &progress);
        const size_t n = faces->size();
        EXPECT_EQ(tree.faceRefs.count(), n);
        EXPECT_EQ(progress.getTotal(), static_cast<int>(n));  // no copies counted
        std::vector<Leaf> full;
        for (const Leaf& leaf : leavesOf(tree))
            if (!leaf.ids.empty()) full.push_back(leaf);
        ASSERT_EQ(full.size(), 1u) << n << " faces";
        EXPECT_EQ(full[0].ids.size(), n);
        // Both sets are far above the limit of 3 at level 1, so it is the refused split, not the
        // limit, that makes the leaf. The cuts around the faces do not raise the level.
        EXPECT_EQ(tree.maxLevel, 1);  // no middle split taken
    }
}

// Twenty faces exceed the root's limit of 3, but a box without extent on any axis offers nothing
// to divide, so the build must stop at the root instead of splitting down to the depth bound.
TEST(SDTree, FacesShrunkToAPointMakeALeaf) {
    Faces points;
    for (int i = 0; i < 20; ++i) points.push_back(face(i, {1, 2, 3, 1, 2, 3, 1, 2, 3}));
    TestTree tree;
    buildSingle(tree, points);
    EXPECT_TRUE(tree.root->isLeaf());
    EXPECT_EQ(tree.root->count, 20);
}

TEST(SDTree, MaxDepthForcesLeaves) {
    TestTree tree;
    tree.maxDepth = 2;
    buildSingle(tree, randomFaces(1000, 8.0f, 0.5f, 3));
    EXPECT_EQ(tree.maxNodeDepth, 3);
    size_t largest = 0;
    for (const Leaf& leaf : leavesOf(tree)) largest = std::max(largest, leaf.ids.size());
    // Splits at depths 1 and 2 give at most four leaves, so with 1000 faces one of them holds at
    // least 250. The limit at level 3 is only 3 * 3 * 2 + 1 = 19 for this maxDepth.
    EXPECT_GT(largest, static_cast<size_t>(tree.leafLimit(3)));
}

TEST(SDTree, StopRequestLeavesAValidTree) {
    const Faces faces = randomFaces(5000, 16.0f, 0.5f, 5);
    for (int queries : {0, 1, 10, 3000, 20000}) {
        TestTree tree;
        StopAfter progress(queries);
        buildSingle(tree, faces, &progress);
        // Wherever the stop falls, the nodes made so far must still form a complete tree that can
        // be walked, and the statistics are logged all the same.
        EXPECT_TRUE(isWellFormed(tree, tree.root, 1, 5000)) << queries;
        EXPECT_EQ(texts(progress, ProgressCallback::Statistics).front(), "SDTree statistics:\n");
        if (queries == 0) {
            // A stop at the very first query gives an empty leaf as the root, not a null pointer.
            EXPECT_TRUE(tree.root->isLeaf() && tree.root->count == 0);
        }
    }
}

TEST(SDTree, RebuildKeepsFacesAndGivesTheSameTree) {
    TestTree tree, again;
    const Faces faces = randomFaces(3000, 10.0f, 0.5f, 9);
    buildSingle(tree, faces);
    buildSingle(again, faces);
    // The faces are not added again: build starts from those the tree already holds and replaces
    // the nodes of the earlier build. Equal node counts show that the old nodes are not still
    // counted.
    again.build(nullptr, nullptr);
    EXPECT_EQ(again.getNumFaces(), 3000);
    EXPECT_TRUE(sameTree(tree.root, again.root));
    EXPECT_EQ(tree.nodes.count(), again.nodes.count());
}

TEST(SDTree, MemoryCountsWholeBlocks) {
    typedef QUtils::SDTree<TestFace, 20000, 20000> UVSizedTree;
    UVSizedTree uvSized;
    uvSized.addFace(face(0, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
    uvSized.build(nullptr, nullptr);
    // One face, one node and one reference are each charged a full block of 20000 elements plus
    // the block header, so the figure is memory allocated, not memory filled.
    const uint64_t faceBlock = 20000 * sizeof(TestFace) + sizeof(_SequenceBlock<TestFace>);
    const uint64_t nodeBlock = 20000 * sizeof(SDTreeNode) + sizeof(_SequenceBlock<SDTreeNode>);
    const uint64_t refBlock = 20000 * sizeof(TestFace*) + sizeof(_SequenceBlock<TestFace*>);
    EXPECT_EQ(uvSized.getMemoryUsage(), faceBlock + nodeBlock + refBlock);

    // A leaf larger than a block gets one block of its own size.
    TestTree tree;
    // A maxDepth of 0 forbids even the root's split, which puts all 1500 references into one leaf.
    // The faces take two ordinary blocks of 1000, while the references of a leaf need one unbroken
    // run and so get a block of 1500.
    tree.maxDepth = 0;
    buildSingle(tree, randomFaces(1500, 4.0f, 0.5f, 1));
    ASSERT_TRUE(tree.root->isLeaf());
    EXPECT_EQ(tree.root->count, 1500);
    EXPECT_EQ(tree.getMemoryUsage(), 2 * (1000 * sizeof(TestFace) + sizeof(_SequenceBlock<TestFace>)) +
                                         1000 * sizeof(SDTreeNode) + sizeof(_SequenceBlock<SDTreeNode>) +
                                         1500 * sizeof(TestFace*) + sizeof(_SequenceBlock<TestFace*>));

    // Freeing drops the faces as well as the nodes and references, so the figure falls to exactly
    // zero.
    tree.freeTree();
    EXPECT_EQ(tree.getMemoryUsage(), 0u);
    EXPECT_EQ(tree.root, nullptr);
}

TEST(SDTree, NodesAreSixteenBytesWithThePointerInTheLink) {
    EXPECT_EQ(sizeof(SDTreeNode), 16u);
    SDTreeNode node;
    // A default node is already a valid empty leaf, so it can be read before the build fills it.
    EXPECT_TRUE(node.isLeaf());
    EXPECT_EQ(node.count, 0);
    SDTreeNode pair[2];
    node.makeInner(2, 0.5f, pair);
    EXPECT_FALSE(node.isLeaf());
    EXPECT_EQ(node.axis(), 2);
    // Both the axis and the exact child address must be recovered from the node. The address names
    // the first of two adjacent children, so they have to be allocated as a pair.
    EXPECT_EQ(node.children(), pair);
    EXPECT_EQ(node.split, 0.5f);
}

TEST(SDTree, MeshFaceTreeStartsEmpty) {
    MeshInfoTree tree;
    EXPECT_EQ(tree.maxDepth, 60);
    EXPECT_EQ(tree.leafFactor, 2.0f);
    EXPECT_EQ(tree.multiThreaded, 1);
    EXPECT_EQ(tree.root, nullptr);
    tree.build(nullptr, nullptr);
    // The root is null only until the first build; even without faces, build leaves a leaf to
    // start from.
    ASSERT_NE(tree.root, nullptr);
    EXPECT_TRUE(tree.root->isLeaf());
    EXPECT_EQ(tree.root->count, 0);
}
