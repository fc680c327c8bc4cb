// The motion-blur triangle tree: closest hits at random times against a brute-force loop (with
// either leaf test), time splits, repeatable builds, a build that fails, the widened root box
// and the log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "geometry/mesh/TreeBuildThreads.h"
#include "qutils/ThreadManager.h"
#include "settings/rayserver/tests/RayServerFixtures.h"

namespace {

using namespace rstest;
using QUtils::MBTreeNode;
using QUtils::MovingTriangleTree;

void fill(MovingTriangleTree& tree, const std::vector<SimpleMovingTriangle>& soup) {
    for (const SimpleMovingTriangle& t : soup) tree.addFace(t);
}

// The tree's answers against the brute-force loop's; with portable, those of the leaf test for
// processors without AVX2.
int countMismatches(const MovingTriangleTree& tree, const std::vector<SimpleMovingTriangle>& triangles,
                    const std::vector<RayServerRay>& rays, int* hits = nullptr, bool portable = false) {
    const EdgeSoup soup(triangles);
    int mismatches = 0;
    for (size_t i = 0; i < rays.size(); ++i) {
        // Each search gets its own copy, because a search writes its hit into the ray and the
        // second would otherwise start from the first one's result.
        RayServerRay a = rays[i], b = rays[i];
        const Answer fromTree = answerOf(portable ? tree.intersectPortable(a) : tree.intersect(a), a);
        const Answer expected = answerOf(bruteForce(soup, b), b);
        if (hits) *hits += expected.found;
        // Every wrong answer is counted but only the first five are printed; && keeps the count
        // still when the answers agree.
        if (!(fromTree == expected) && mismatches++ < 5)
            ADD_FAILURE() << "ray " << i << " at time " << rays[i].time << ": tree id " << fromTree.id << " at "
                          << fromTree.distance << ", brute force id " << expected.id << " at " << expected.distance;
    }
    return mismatches;
}

// One run of the soup test: how many triangles and rays, and whether the first build gets a thread
// manager.
struct MovingCase {
    int triangles;
    int rays;
    bool threaded;
};

class MovingTreeSoup : public ::testing::TestWithParam<MovingCase> {};

// Builds a tree from random moving triangles and compares it with the brute-force loop three
// times: with the usual leaf test, with the portable one, and after a rebuild without threads.
TEST_P(MovingTreeSoup, ClosestHitsAtRandomTimesEqualBruteForce) {
    const MovingCase c = GetParam();
    // The seed follows the triangle count, so the two cases of 3000 triangles build the same soup
    // with and without threads.
    const std::vector<SimpleMovingTriangle> soup = randomMovingSoup(c.triangles, 31u + static_cast<unsigned>(c.triangles));
    MovingTriangleTree tree;
    fill(tree, soup);
    QUtils::ThreadManager manager(4);
    EXPECT_EQ(tree.buildTree(nullptr, c.threaded ? &manager : nullptr), 1);
    EXPECT_TRUE(tree.hasEdges());
    const std::vector<RayServerRay> rays = randomRays(c.rays, 8u, c.triangles, targetsOn(soup));
    int hits = 0;
    EXPECT_EQ(countMismatches(tree, soup, rays, &hits), 0);
    // More than one ray in a hundred has to hit, or a run of plain misses would pass as agreement.
    EXPECT_GT(hits, c.rays / 100);
    EXPECT_EQ(countMismatches(tree, soup, rays, nullptr, true), 0);
    // A rebuild turns the edges back into vertices first and answers the same.
    tree.buildTree(nullptr, nullptr);
    EXPECT_EQ(countMismatches(tree, soup, rays), 0);
}

// The brute-force loop costs rays times triangles, so larger soups get fewer rays: 3000 x 1500 is
// 4.5 million tests and 12000 x 400 is 4.8 million.
INSTANTIATE_TEST_SUITE_P(Soups, MovingTreeSoup,
                         ::testing::Values(MovingCase{1, 10000, false}, MovingCase{60, 10000, true},
                                           MovingCase{3000, 1500, false}, MovingCase{3000, 1500, true},
                                           MovingCase{12000, 400, true}));

// With no triangles buildTree returns 0 instead of 1, and a query on the result must still return
// a plain miss.
TEST(MovingTree, EmptyTreeAnswersNothing) {
    MovingTriangleTree tree;
    EXPECT_EQ(tree.buildTree(nullptr, nullptr), 0);
    const double o[3] = {0, 0, 0};
    const float d[3] = {1, 1, 1};
    RayServerRay ray = makeRay(o, d);
    EXPECT_EQ(tree.intersect(ray), 0);
}

// A triangle moving by (1, 0, 0) over [t0, t1]: (1, 1, 1), (2, 1, 1), (1, 2, 1) at t0.
SimpleMovingTriangle sliding(float t0, float t1, int id = 1) {
    SimpleMovingTriangle t;
    const float corners[3][3] = {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            t.v[0][j][k] = corners[j][k];
            // Only x moves, so the triangle stays in the plane z = 1 and keeps its shape at every
            // time.
            t.v[1][j][k] = corners[j][k] + (k == 0 ? 1.0f : 0.0f);
        }
    t.t0 = t0;
    t.t1 = t1;
    t.primitiveId = static_cast<uint32_t>(id);
    return t;
}

// A ray down the z axis at (x, 1.25) at a time.
int down(const MovingTriangleTree& tree, double x, float time, RayServerRay* out = nullptr) {
    // The ray starts 2 above the triangle's plane. At y = 1.25 the triangle covers x from 1 to
    // 1.75 at t0, and that span slides by 1 until t1.
    const double o[3] = {x, 1.25, 3.0};
    const float d[3] = {0.0f, 0.0f, -1.0f};
    RayServerRay ray = makeRay(o, d);
    ray.time = time;
    const int hit = tree.intersect(ray);
    if (out) *out = ray;
    return hit;
}

// Copies of one moving triangle: every split would copy all of them to both sides, so they end
// in one leaf, and each ray finds one of them where the brute-force loop finds the first.
TEST(MovingTree, CopiesOfOneTriangleEndInOneLeaf) {
    std::vector<SimpleMovingTriangle> copies;
    for (int i = 0; i < 1000; ++i) copies.push_back(sliding(0.0f, 1.0f, i + 1));
    MovingTriangleTree tree;
    tree.setParams(QUtils::RayServerParams());
    fill(tree, copies);
    QUtils::ThreadManager manager(2);
    EXPECT_EQ(tree.buildTree(nullptr, &manager), 1);
    // One reference for each copy shows that no split was kept, since a split would have listed
    // the copies on both sides.
    EXPECT_EQ(tree.faceRefs.count(), copies.size());
    const EdgeSoup soup(copies);
    // The span on the ray's line is 1 to 1.75 at time 0, 1.3 to 2.05 at 0.3 and 2 to 2.75 at 1. So
    // 1.5 hits at the first two times, 2.2 at the last, and 2.9 and 3.5 miss at all three.
    for (float time : {0.0f, 0.3f, 1.0f})
        for (double x : {1.1, 1.5, 2.2, 2.9, 3.5}) {
            RayServerRay a;
            const Answer fromTree = answerOf(down(tree, x, time, &a), a);
            const double o[3] = {x, 1.25, 3.0};
            const float d[3] = {0.0f, 0.0f, -1.0f};
            RayServerRay b = makeRay(o, d);
            b.time = time;
            Answer expected = answerOf(bruteForce(soup, b), b);
            EXPECT_EQ(fromTree.found, expected.found) << x << " at " << time;
            // The ids start at 1, so a hit must carry an id from 1 to 1000, whichever copy it met.
            EXPECT_GE(fromTree.id, fromTree.found ? 1u : 0u);
            EXPECT_LE(fromTree.id, copies.size());
            expected.id = fromTree.id;  // any copy
            EXPECT_TRUE(fromTree == expected) << x << " at " << time;
        }
}

TEST(MovingTree, OneTriangleIsFoundAtEveryTimeOfItsInterval) {
    MovingTriangleTree tree;
    tree.addFace(sliding(0.0f, 1.0f));
    tree.buildTree(nullptr, nullptr);
    // Root box over the whole motion, each side widened by 2^(e - 13).
    const QUtils::TreeBox& box = tree.rootBounds.box;
    // The exponent e is counted as frexp does: 1 is 0.5 x 2^1 and widens by 2^-12, while 3 is 0.75
    // x 2^2 and widens by 2^-11. The upper x is 3 because the corner at 2 moves by 1.
    EXPECT_EQ(box.bmin[0], 1.0f - std::ldexp(1.0f, -12));
    EXPECT_EQ(box.bmax[0], 3.0f + std::ldexp(1.0f, -11));
    EXPECT_EQ(box.bmin[2], 1.0f - std::ldexp(1.0f, -12));
    EXPECT_EQ(box.bmax[2], 1.0f + std::ldexp(1.0f, -12));
    // Sixteenths are exact in a float, and the loop takes in both ends of the interval, 0 and 1.
    for (int i = 0; i <= 16; ++i) {
        const float time = static_cast<float>(i) / 16.0f;
        RayServerRay ray;
        // A quarter into the triangle at every time, and just beside it.
        EXPECT_EQ(down(tree, 1.25 + time, time, &ray), 1) << time;
        EXPECT_EQ(ray.hitDistance, 2.0);
        EXPECT_GT(ray.nodeVisits, 0);
        // This x lies 0.1 to the left of the triangle's left edge, which is at 1 + time.
        EXPECT_EQ(down(tree, 0.9 + time, time), 0) << time;
    }
}

TEST(MovingTree, TriangleOutsideItsIntervalIsNeverHit) {
    MovingTriangleTree tree;
    tree.addFace(sliding(0.2f, 0.4f));
    tree.addFace(sliding(0.5f, 0.5f, 2));  // an instant: fraction 0, no division by zero
    tree.buildTree(nullptr, nullptr);
    // sliding over [0.2, 0.4] is at x + (time - 0.2) / 0.2.
    const struct {
        float time;
        double x;
        int hit;
        uint32_t id;
    } cases[] = {{0.1f, 1.25, 0, 0}, {0.2f, 1.25, 1, 1}, {0.3f, 1.75, 1, 1}, {0.4f, 2.25, 1, 1},
                 {0.45f, 2.3, 0, 0},  {0.5f, 1.25, 1, 2}, {0.6f, 1.25, 0, 0}};
    // Both ends of an interval belong to it, so 0.2 and 0.4 hit. At 0.45 the first triangle, had
    // it gone on moving, would cover x from 2.25 to 3, so the miss at 2.3 comes from the time
    // test. The same goes for 0.6, where the ray passes through the place the second triangle held
    // at 0.5.
    for (const auto& c : cases) {
        RayServerRay ray;
        EXPECT_EQ(down(tree, c.x, c.time, &ray), c.hit) << c.time;
        if (c.hit) {
            EXPECT_EQ(ray.hitID, c.id) << c.time;
        }
    }
}

// Searches depth first, left child before right, and returns the first node that splits time, or
// null when the tree has none. Leaves are turned back before their children would be read.
const MBTreeNode* findTimeSplit(const MBTreeNode* node) {
    if (!node || node->isLeaf()) return nullptr;
    if (node->kind == MBTreeNode::timeSplit) return node;
    const MBTreeNode* left = findTimeSplit(node->left);
    return left ? left : findTimeSplit(node->right);
}

TEST(MovingTree, TimeSplitSendsEarlierRaysToItsFirstChild) {
    // Two generations of the same triangles: [0, 0.45] and [0.55, 1]. Space cannot part them.
    std::vector<SimpleMovingTriangle> soup = randomMovingSoup(400, 4u, 0.0f);
    // Triangle i takes the vertices of triangle i - 200, so both generations fill the same space
    // and differ in their times alone.
    for (size_t i = 0; i < soup.size(); ++i) {
        soup[i].t0 = i < 200 ? 0.0f : 0.55f;
        soup[i].t1 = i < 200 ? 0.45f : 1.0f;
        if (i >= 200) std::memcpy(soup[i].v, soup[i - 200].v, sizeof soup[i].v);
    }
    MovingTriangleTree tree;
    fill(tree, soup);
    tree.buildTree(nullptr, nullptr);
    const MBTreeNode* split = findTimeSplit(tree.root);
    ASSERT_NE(split, nullptr);
    // The two generations leave a gap from 0.45 to 0.55, and a plane there copies no triangle to
    // both sides. The check accepts a plane slightly outside the gap too.
    EXPECT_GT(split->split, 0.4f);
    EXPECT_LT(split->split, 0.6f);
    const std::vector<RayServerRay> rays = randomRays(3000, 12u, 0);
    int hits = 0;
    // A ray sent to the wrong side of the split would search the other generation and disagree
    // with the brute-force loop.
    EXPECT_EQ(countMismatches(tree, soup, rays, &hits), 0);
    EXPECT_GT(hits, 300);
}

// Walks two trees together and stops at the first difference in shape or content. A null matches
// only another null. Velocities are compared byte for byte, so even a rounding difference counts,
// and leaves must list their triangles in the same order. Ids are compared rather than pointers,
// because each tree stores its own copies.
bool sameTree(const MBTreeNode* a, const MBTreeNode* b) {
    if (!a || !b) return a == b;
    if (a->kind != b->kind || std::memcmp(a->velocity, b->velocity, sizeof a->velocity) != 0) return false;
    if (a->isLeaf()) {
        if (a->count != b->count) return false;
        for (int i = 0; i < a->count; ++i)
            if (MovingTriangleTree::leafFaces(*a)[i]->primitiveId != MovingTriangleTree::leafFaces(*b)[i]->primitiveId)
                return false;
        return true;
    }
    return a->split == b->split && sameTree(a->left, b->left) && sameTree(a->right, b->right);
}

// Both trees get the same triangles in the same order and build without threads, so any difference
// would come from the builder itself.
TEST(MovingTree, TwoBuildsMakeTheSameTree) {
    const std::vector<SimpleMovingTriangle> soup = randomMovingSoup(3000, 77u);
    MovingTriangleTree one, two;
    fill(one, soup);
    fill(two, soup);
    one.buildTree(nullptr, nullptr);
    two.buildTree(nullptr, nullptr);
    EXPECT_TRUE(sameTree(one.root, two.root));
    EXPECT_EQ(one.maxLevel, two.maxLevel);
    EXPECT_EQ(one.nodes.count(), two.nodes.count());
}

// Fails the build by throwing from its abort check after a number of checks.
class ThrowingAbortCheck : public CallRecorder {
public:
    explicit ThrowingAbortCheck(int checks) : remaining(checks) {}
    int getAbortInner() override {
        // With checks = 2000 the first 2000 calls return 0, which lets the build go on, and the
        // 2001st throws.
        if (remaining-- <= 0) throw std::runtime_error("no more");
        return 0;
    }

private:
    int remaining;
};

// The exception has to reach the caller of buildTree with its own type, and the half-built nodes
// must be out of reach afterwards: root is null and each ray misses.
TEST(MovingTree, BuildThatThrowsLeavesATreeThatAnswersNothing) {
    const std::vector<SimpleMovingTriangle> soup = randomMovingSoup(3000, 5u);
    MovingTriangleTree tree;
    fill(tree, soup);
    ThrowingAbortCheck progress(2000);  // partway through the nodes
    EXPECT_THROW(tree.buildTree(&progress, nullptr), std::runtime_error);
    EXPECT_EQ(tree.root, nullptr);
    const std::vector<RayServerRay> rays = randomRays(300, 6u, 0, targetsOn(soup));
    for (RayServerRay ray : rays) EXPECT_EQ(tree.intersect(ray), 0);
    // The next build answers again.
    tree.buildTree(nullptr, nullptr);
    // The triangles are not added again, so this also shows that the failed build left them
    // intact.
    EXPECT_EQ(countMismatches(tree, soup, rays), 0);
}

// Records every progress call of a build with one triangle and compares the whole sequence, so a
// missing, extra or reordered call fails as much as a changed text does.
TEST(MovingTree, BuildLogsTexts) {
    // Fixes the thread count named in the first message, which would otherwise depend on the
    // machine. The setting outlives the tree, so it goes back to 0 after the build for the tests
    // that follow.
    QUtils::setTreeProcessorCount(2);
    MovingTriangleTree tree;
    tree.addFace(sliding(0.0f, 1.0f));
    QUtils::ThreadManager manager(2);
    CallRecorder progress;
    EXPECT_EQ(tree.buildTree(&progress, &manager), 1);
    QUtils::setTreeProcessorCount(0);
    char bytes[160];
    // The byte count comes from sizeof, so the text follows changes to the record; a single record
    // rounds to 0.0 MB.
    std::snprintf(bytes, sizeof bytes, "30000 Allocating memory for build data of 1 faces (%i bytes, 0.0 MB).\n",
                  static_cast<int>(sizeof(QUtils::MotionBuildRecord)));
    const std::vector<std::string> expected = {
        "30000 Creating and initializing 2 thread(s).\n",
        bytes,
        "30000 Initializing face build data.\n",
        "30000 Creating 'done' event.\n",
        "startPhase",
        "30000 Starting first thread.\n",
        "30000 Waiting for thread completion.\n",
        "endPhase",
        "30000 Releasing thread resources.\n",
        "20000 MBTree statistics:\n",
        "beginIndent",
        "20000 Number of node faces: 1\n",
        "20000 Number of tree nodes: 1\n",
        "20000 Max tree depth: 1\n",
        "endIndent",
    };
    EXPECT_EQ(progress.calls, expected);
}

}  // namespace
