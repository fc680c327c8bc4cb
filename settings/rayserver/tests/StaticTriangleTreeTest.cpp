// The static triangle tree: closest hits against a brute-force loop, the query's edge cases,
// the build's leaf limits, cancels and log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <utility>

#include "geometry/mesh/TreeBuildThreads.h"
#include "qutils/ThreadManager.h"
#include "settings/rayserver/tests/RayServerFixtures.h"

namespace {

using namespace rstest;
using QUtils::PackedTriangleLeaves;
using QUtils::StaticTriangleTree;

void fill(StaticTriangleTree& tree, const std::vector<SimpleStaticTriangle>& soup) {
    for (const SimpleStaticTriangle& t : soup) tree.addFace(t);
}

// Answers of the tree and of the brute-force loop for every ray. Where coplanar triangles
// overlap (anyOfTies), several may lie at the closest distance: the tree may report any of
// them, with that triangle's own weights.
void expectBruteForceAnswers(const StaticTriangleTree& tree, const std::vector<SimpleStaticTriangle>& soup,
                             const std::vector<RayServerRay>& rays, const char* what, bool anyOfTies = false) {
    int mismatches = 0, hits = 0;
    for (size_t i = 0; i < rays.size(); ++i) {
        RayServerRay a = rays[i], b = rays[i];
        const Answer fromTree = answerOf(tree.intersect(a), a);
        Answer expected = answerOf(bruteForce(soup, b), b);
        hits += expected.found;
        if (anyOfTies && fromTree.found && fromTree.id != expected.id && fromTree.id >= 1 &&
            fromTree.id <= soup.size()) {
            RayServerRay c = rays[i];
            const Answer tied = answerOf(bruteForce({soup[fromTree.id - 1]}, c), c);
            if (tied.distance == expected.distance) expected = tied;
        }
        // The hit's primitive is the tree's record of the triangle hit.
        const auto* primitive = static_cast<const SimpleStaticTriangle*>(a.hitPrimitive);
        const bool primitiveOfHit = !fromTree.found || (primitive && primitive->primitiveId == fromTree.id);
        if ((!(fromTree == expected) || !primitiveOfHit) && mismatches++ < 5)
            ADD_FAILURE() << what << " ray " << i << ": tree id " << fromTree.id << " at " << fromTree.distance
                          << ", brute force id " << expected.id << " at " << expected.distance
                          << (primitiveOfHit ? "" : ", with another triangle's primitive");
    }
    EXPECT_EQ(mismatches, 0) << what;
    EXPECT_GT(hits, static_cast<int>(rays.size()) / 20) << what << ": the rays must hit something";
}

struct SoupCase {
    int triangles;
    int rays;
    int splitMode;
};

class StaticTreeSoup : public ::testing::TestWithParam<SoupCase> {};

TEST_P(StaticTreeSoup, ClosestHitsEqualBruteForce) {
    const SoupCase c = GetParam();
    const std::vector<SimpleStaticTriangle> soup = randomSoup(c.triangles, 17u + static_cast<unsigned>(c.triangles),
                                                              c.triangles > 10000 ? 0.02f : 0.1f);
    QUtils::RayServerParams params;
    params.maxLevels = 60;
    params.splitMode = c.splitMode;
    StaticTriangleTree tree;
    tree.setParams(params);
    fill(tree, soup);
    QUtils::ThreadManager manager(4);
    EXPECT_EQ(tree.build(nullptr, &manager, 2), 0);
    const std::vector<RayServerRay> rays = randomRays(c.rays, 5u, c.triangles, targetsOn(soup));
    expectBruteForceAnswers(tree, soup, rays, "split mode");
}

INSTANTIATE_TEST_SUITE_P(Soups, StaticTreeSoup,
                         ::testing::Values(SoupCase{1, 10000, 0}, SoupCase{40, 10000, 0}, SoupCase{40, 10000, 4},
                                           SoupCase{3000, 2000, 0}, SoupCase{3000, 2000, 1}, SoupCase{3000, 2000, 4},
                                           SoupCase{40000, 500, 0}, SoupCase{40000, 300, 1},
                                           SoupCase{40000, 300, 4}, SoupCase{200000, 100, 0}));

// Middle splits that would copy every triangle to both sides, or too many of them, are not
// taken: copies of one triangle end in one leaf, overlapping coplanar ones and a fan in small
// trees, and every soup answers as the brute-force loop does.
TEST(StaticTree, CopiedOverlappingAndFannedTrianglesBuildSmallTrees) {
    const struct {
        const char* name;
        std::vector<SimpleStaticTriangle> soup;
        size_t mostReferencesEach;
    } cases[] = {{"copies", copiesOfOne(40), 1}, {"overlapping", shiftedCoplanar(100, 0.005f), 1000},
                 {"fan", fan(1000), 1000}};
    for (const auto& c : cases) {
        StaticTriangleTree tree;
        tree.setParams(QUtils::RayServerParams());
        fill(tree, c.soup);
        QUtils::ThreadManager manager(2);
        tree.build(nullptr, &manager, 1);
        EXPECT_LE(tree.faceRefs.count(), c.soup.size() * c.mostReferencesEach) << c.name;
        const int n = static_cast<int>(c.soup.size());
        expectBruteForceAnswers(tree, c.soup, randomRays(1000, 7u, n, targetsOn(c.soup)), c.name, true);
    }
}

// Seven triangles stacked over one point in one leaf (a leaf's triangles are tested several at
// a time): the first accepted one along the ray wins whatever its place in the leaf, past culled,
// skipped and too-near ones, and the leaf still lists all seven.
TEST(StaticTree, StackedTrianglesInOneLeafAnswerByDistance) {
    // Heights in leaf order; even ids face up (normal +z), odd ids down.
    const float heights[7] = {4, 1, 6, 3, 7, 2, 5};
    std::vector<SimpleStaticTriangle> soup;
    for (int i = 0; i < 7; ++i) {
        const float z = heights[i];
        soup.push_back(i % 2 == 0 ? triangle(i + 1, {0, 0, z, 1, 0, z, 0, 1, z})
                                  : triangle(i + 1, {0, 0, z, 0, 1, z, 1, 0, z}));
    }
    QUtils::RayServerParams params;
    params.minLeafSize = 1e6f;  // the root is a leaf
    StaticTriangleTree tree;
    tree.setParams(params);
    fill(tree, soup);
    tree.build(nullptr, nullptr, 1);
    ASSERT_TRUE(tree.root->isLeaf());
    ASSERT_EQ(tree.root->count, 7);
    std::set<uint32_t> listed;
    for (int i = 0; i < 7; ++i) listed.insert(StaticTriangleTree::leafFaces(*tree.root)[i]->primitiveId);
    EXPECT_EQ(listed.size(), 7u);

    // Rays down from z = 10 at (0.25, 0.25): distance 10 - z. Culling 1 accepts faces whose
    // normal points against the ray (up: ids 1, 3, 5, 7 at heights 4, 6, 7, 5).
    const struct {
        uint8_t flags;
        double tmin;
        uint32_t skip;
        uint32_t id;  // 0: no hit
        double distance;
    } cases[] = {{0, 0.0, 0u, 5, 3.0}, {0, 0.0, 5u, 3, 4.0}, {0, 4.5, 0u, 7, 5.0},
                 {1, 0.0, 0u, 5, 3.0}, {2, 0.0, 0u, 4, 7.0}, {2, 2.5, 4u, 6, 8.0},
                 {1, 6.5, 0u, 0, 0.0}, {0, 8.5, 0u, 2, 9.0}, {3, 0.0, 5u, 3, 4.0}};
    for (const auto& c : cases) {
        const double o[3] = {0.25, 0.25, 10.0};
        const float d[3] = {0.0f, 0.0f, -1.0f};
        RayServerRay ray = makeRay(o, d);
        ray.flags = c.flags;
        ray.tmin = c.tmin;
        ray.skipID = c.skip;
        const int found = tree.intersect(ray);
        EXPECT_EQ(found, c.id != 0) << int(c.flags) << " " << c.tmin << " " << c.skip;
        if (!found || !c.id) continue;
        EXPECT_EQ(ray.hitID, c.id) << int(c.flags) << " " << c.tmin << " " << c.skip;
        EXPECT_EQ(ray.hitDistance, c.distance) << int(c.flags) << " " << c.tmin << " " << c.skip;
    }
}

// The walk copy's leaf beside each leaf of the tree, walking both alike.
void pairLeaves(const QUtils::SDTreeNode& node, const PackedTriangleLeaves& packed,
                const PackedTriangleLeaves::Node& copy,
                std::vector<std::pair<const QUtils::SDTreeNode*, const PackedTriangleLeaves::Node*>>& out) {
    if (node.isLeaf()) {
        if (node.count > 0) out.push_back({&node, &copy});
        return;
    }
    for (int c = 0; c < 2; ++c) pairLeaves(node.children()[c], packed, packed.childrenOf(copy)[c], out);
}

// Right triangles with short sides of 1/8 along x and y, flat at heights 1/4 + i/64: a ray
// along -z through the middle of the long side meets it at u = v = 1/2 exactly.
std::vector<SimpleStaticTriangle> tiles(int n) {
    std::vector<SimpleStaticTriangle> soup;
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i % 8) / 8.0f, y = static_cast<float>(i / 8) / 8.0f;
        const float z = 0.25f + static_cast<float>(i) / 64.0f;
        soup.push_back(triangle(i + 1, {x, y, z, x + 0.125f, y, z, x, y + 0.125f, z}));
    }
    return soup;
}

// The wider forms of the leaf test answer as the test of one triangle after another, to the
// bit, wherever the processor runs them: rays at the inside, a corner and an edge's middle of
// each triangle of every leaf (small leaves share octets, large ones run past eight lanes), and
// straight down at that middle, under every culling, with a skipped id and a far limit.
TEST(StaticTree, EveryFormOfTheLeafTestAnswersAsOneTriangleAfterAnother) {
    std::vector<SimpleStaticTriangle> soup = randomSoup(1500, 31u, 0.2f);
    for (const std::vector<SimpleStaticTriangle>& more :
         {copiesOfOne(11), fan(9), shiftedCoplanar(6, 0.01f), tiles(16)})
        for (SimpleStaticTriangle t : more) {
            t.primitiveId = static_cast<uint32_t>(soup.size() + 1);
            soup.push_back(t);
        }
    StaticTriangleTree tree;
    fill(tree, soup);
    tree.build(nullptr, nullptr, 1);
    PackedTriangleLeaves packed;
    packed.pack(tree.root, tree.faces);
    std::vector<std::pair<const QUtils::SDTreeNode*, const PackedTriangleLeaves::Node*>> leaves;
    pairLeaves(*tree.root, packed, *packed.root(), leaves);
    ASSERT_GT(leaves.size(), 20u);

    typedef int (PackedTriangleLeaves::*Form)(const PackedTriangleLeaves::Node&, RayServerRay&, const double*,
                                              unsigned, double, double&, size_t&) const;
    std::vector<std::pair<const char*, Form>> forms;
    if (PackedTriangleLeaves::processorHasAvx2()) forms.push_back({"AVX2", &PackedTriangleLeaves::testLeafAvx2});
    if (PackedTriangleLeaves::processorHasAvx512()) forms.push_back({"AVX-512", &PackedTriangleLeaves::testLeafAvx512});
    if (forms.empty()) GTEST_SKIP() << "the processor runs only the scalar form";

    std::mt19937 rng(7u);
    std::uniform_real_distribution<double> around(-0.5, 1.5);
    int tests = 0, hits = 0, mismatches = 0;
    for (const auto& [node, copy] : leaves) {
        SimpleStaticTriangle* const* list = StaticTriangleTree::leafFaces(*node);
        for (int i = 0; i < node->count; ++i) {
            const SimpleStaticTriangle& t = *list[i];
            for (int aim = 0; aim < 4; ++aim) {
                double o[3];
                float d[3];
                for (int k = 0; k < 3; ++k) {
                    const double inside = (t.v[0][k] + t.v[1][k] + t.v[2][k]) / 3.0;
                    const double edge = 0.5 * (static_cast<double>(t.v[1][k]) + t.v[2][k]);
                    const double target = aim == 0 ? inside : aim == 1 ? t.v[0][k] : edge;
                    o[k] = aim == 3 ? target + (k == 2 ? 2.0 : 0.0) : around(rng);
                    d[k] = static_cast<float>(target - o[k]);
                }
                for (unsigned culling = 0; culling < 4; ++culling) {
                    RayServerRay ray = makeRay(o, d);
                    ray.skipID = culling == 3 ? t.primitiveId : 0xFFFFFFFFu;
                    const double hi = culling == 2 ? 1.0 : 1e18;
                    RayServerRay scalarRay = ray;
                    double scalarHi = hi;
                    size_t scalarSlot = 0;
                    const int scalarFound =
                        packed.testLeafScalar(*copy, scalarRay, o, culling, 0.0, scalarHi, scalarSlot);
                    hits += scalarFound;
                    for (const auto& [name, form] : forms) {
                        RayServerRay wideRay = ray;
                        double wideHi = hi;
                        size_t wideSlot = 0;
                        const int wideFound = (packed.*form)(*copy, wideRay, o, culling, 0.0, wideHi, wideSlot);
                        const bool sameTriangle =
                            !scalarFound || packed.triangleAt(wideSlot) == packed.triangleAt(scalarSlot);
                        const bool same = answerOf(wideFound, wideRay) == answerOf(scalarFound, scalarRay) &&
                                          sameTriangle && std::memcmp(&wideHi, &scalarHi, sizeof wideHi) == 0;
                        if (!same && mismatches++ < 5)
                            ADD_FAILURE() << name << " form differs on triangle " << t.primitiveId << ", aim " << aim
                                          << ", culling " << culling;
                    }
                    ++tests;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, tests / 3);  // most rays hit the triangle they aim at, or one before it
}

TEST(StaticTree, EmptyTreeBuildsToNothingAndHitsNothing) {
    StaticTriangleTree tree;
    QUtils::ProgressCallback progress;
    EXPECT_EQ(tree.build(&progress, nullptr, 1), 0);
    EXPECT_TRUE(progress.getMessages().empty());
    const double o[3] = {0, 0, 0};
    const float d[3] = {1, 1, 1};
    RayServerRay ray = makeRay(o, d);
    EXPECT_EQ(tree.intersect(ray), 0);
    EXPECT_EQ(ray.hitDistance, 1e18);
}

TEST(StaticTree, LeafLimitsAtLevels) {
    StaticTriangleTree tree;
    const struct {
        int level, limit;
    } cases[] = {{0, 1}, {1, 3}, {29, 59}, {30, 61}};
    for (const auto& c : cases) EXPECT_EQ(tree.leafLimit(c.level), c.limit) << "level " << c.level;
}

// A triangle in the plane z = 0 spanning [x0, x1] on x and [y0, y1] on y.
SimpleStaticTriangle flatTriangle(int id, float x0, float x1, float y0, float y1) {
    return triangle(id, {x0, y0, 0, x1, y0, 0, x0, y1, 0});
}

// A build on the calling thread starts at level 0 (leaf limit 1), a threaded one at level 1
// (leaf limit 3). The depth may reach four times maxLevels: empty-space cuts keep the level.
// Triangles in z = 0, split mode 0:
// - pair: [0, 1] and [2, 3] on x. Level 0: two triangles over the limit 1, the middle x = 1.5
//   (cost about 3, against 6 for either empty-space cut or any cut on y) parts them into two
//   leaves at level 1, depth 1. Level 1: two triangles within the limit 3 make the root a leaf.
// - staircase, maxLevels 2 (leaf limits 1, 3, 9 at levels 0, 1, 2): one triangle at x [0, 0.1]
//   and four at x [7 + 0.2i, 7.1 + 0.2i], y [0.8 + 0.04i, 0.82 + 0.04i]. Level 0: the middle
//   x = 3.85 parts 1 | 4. The four at level 1, depth 1: cut off the empty x below 7 (depth 2),
//   then the empty y below 0.8 (depth 3, deeper than maxLevels), then the middle x = 7.35:
//   two leaves of two at level 2, depth 4. Threaded, the root's middle split leaves the four
//   at level 2 (limit 9) in one leaf at depth 2.
TEST(StaticTreeThreads, CallingThreadStartsAtLevelZeroAndDepthMayReachFourTimesTheLevels) {
    const std::vector<SimpleStaticTriangle> pair = {flatTriangle(1, 0, 1, 0, 1), flatTriangle(2, 2, 3, 0, 1)};
    std::vector<SimpleStaticTriangle> staircase = {flatTriangle(1, 0, 0.1f, 0, 1)};
    const float stepX[4] = {7.0f, 7.2f, 7.4f, 7.6f};
    const float stepY[4] = {0.8f, 0.84f, 0.88f, 0.92f};
    for (int i = 0; i < 4; ++i)
        staircase.push_back(flatTriangle(i + 2, stepX[i], stepX[i] + 0.1f, stepY[i], stepY[i] + 0.02f));
    const struct {
        const char* name;
        const std::vector<SimpleStaticTriangle>& soup;
        int maxLevels;
        bool threaded;
        bool rootIsLeaf;
        int maxLevel, maxNodeDepth, numLeaves;
    } cases[] = {{"pair", pair, 60, false, false, 1, 1, 2},
                 {"pair threaded", pair, 60, true, true, 1, 1, 1},
                 {"staircase", staircase, 2, false, false, 2, 4, 3},
                 {"staircase threaded", staircase, 2, true, false, 2, 2, 2}};
    for (const auto& c : cases) {
        QUtils::RayServerParams params;
        params.maxLevels = c.maxLevels;
        StaticTriangleTree tree;
        tree.setParams(params);
        fill(tree, c.soup);
        QUtils::ThreadManager manager(2);
        tree.build(nullptr, c.threaded ? &manager : nullptr, 1);
        EXPECT_EQ(tree.root->isLeaf(), c.rootIsLeaf) << c.name;
        EXPECT_EQ(tree.maxLevel, c.maxLevel) << c.name;
        EXPECT_EQ(tree.maxNodeDepth, c.maxNodeDepth) << c.name;
        EXPECT_EQ(tree.numLeaves, c.numLeaves) << c.name;
        const int n = static_cast<int>(c.soup.size());
        expectBruteForceAnswers(tree, c.soup, randomRays(500, 3u, n, targetsOn(c.soup)), c.name);
    }
}

// Every inner node of the tree, with its axis.
void collectAxes(const QUtils::SDTreeNode* node, std::vector<int>& axes) {
    if (node->isLeaf()) return;
    axes.push_back(node->axis());
    collectAxes(node->children(), axes);
    collectAxes(node->children() + 1, axes);
}

TEST(StaticTree, CoplanarTrianglesAreNeverSplitAcrossTheirPlane) {
    std::vector<SimpleStaticTriangle> soup = randomSoup(500, 3u);
    for (SimpleStaticTriangle& t : soup)
        for (auto& v : t.v) v[1] = 0.25f;  // all in the plane y = 0.25
    for (int mode : {0, 1, 4}) {
        StaticTriangleTree tree;
        QUtils::RayServerParams params;
        params.splitMode = mode;
        tree.setParams(params);
        fill(tree, soup);
        tree.build(nullptr, nullptr, 1);
        std::vector<int> axes;
        collectAxes(tree.root, axes);
        EXPECT_FALSE(axes.empty()) << "mode " << mode;
        // The middle split never cuts the plane; the area search may cut the empty space
        // beside it, 1e-6 away.
        if (mode == 0) {
            EXPECT_EQ(std::count(axes.begin(), axes.end(), 1), 0);
        }
        const double o[3] = {0.3, 1.0, 0.4};
        const float d[3] = {0.01f, -1.0f, 0.02f};
        RayServerRay a = makeRay(o, d), b = makeRay(o, d);
        EXPECT_EQ(answerOf(tree.intersect(a), a), answerOf(bruteForce(soup, b), b));
    }
}

// One triangle (0,0,0), (1,0,0), (0,1,0) in the plane z = 0 with face id 7.
class OneTriangle : public ::testing::Test {
protected:
    void SetUp() override {
        tree.addFace(triangle(7, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
        tree.build(nullptr, nullptr, 1);
    }
    // A ray down the z axis at (x, y) from height z.
    int down(double x, double y, double z = 1.0, double tmin = 0.0, uint8_t flags = 0, uint32_t skip = 0xFFFFFFFFu) {
        const double o[3] = {x, y, z};
        const float d[3] = {0.0f, 0.0f, -1.0f};
        ray = makeRay(o, d);
        ray.tmin = tmin;
        ray.flags = flags;
        ray.skipID = skip;
        return tree.intersect(ray);
    }
    StaticTriangleTree tree;
    RayServerRay ray;
};

TEST_F(OneTriangle, EdgesAndVerticesCountButNotTheSegmentStart) {
    const struct {
        double x, y;
        int hit;
    } cases[] = {{0.25, 0.25, 1}, {0.5, 0.5, 1} /* u + v = 1 */, {0.0, 0.0, 1}, {1.0, 0.0, 1} /* v = 0 */,
                 {0.0, 1.0, 1},   {0.6, 0.6, 0},  {-0.01, 0.5, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(down(c.x, c.y), c.hit) << c.x << ", " << c.y;
        if (c.hit) {
            EXPECT_EQ(ray.hitDistance, 1.0);
            EXPECT_EQ(ray.hitID, 7u);
            EXPECT_FLOAT_EQ(ray.hitBary[1], static_cast<float>(c.x));
            EXPECT_FLOAT_EQ(ray.hitBary[2], static_cast<float>(c.y));
            EXPECT_FLOAT_EQ(ray.hitBary[0], static_cast<float>(1.0 - c.x - c.y));
        }
    }
    EXPECT_EQ(down(0.25, 0.25, 1.0, 1.0), 0) << "a hit at exactly the near limit";
    EXPECT_EQ(down(0.25, 0.25, 0.0), 0) << "a ray starting on the triangle";
    EXPECT_EQ(down(0.25, 0.25, 1.0, 0.9999999), 1);
}

TEST_F(OneTriangle, CullingAndSkipId) {
    // The normal is (0, 0, 1): a ray going down meets its front, one going up its back.
    const struct {
        uint8_t flags;
        int down, up;
    } cases[] = {{0, 1, 1}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {0x81, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(down(0.25, 0.25, 1.0, 0.0, c.flags), c.down) << int(c.flags);
        EXPECT_EQ(down(0.25, 0.25, -1.0, 0.0, c.flags) == 0 ? 0 : 1, 0);  // downwards from below: behind
        const double o[3] = {0.25, 0.25, -1.0};
        const float d[3] = {0.0f, 0.0f, 1.0f};
        ray = makeRay(o, d);
        ray.flags = c.flags;
        EXPECT_EQ(tree.intersect(ray), c.up) << int(c.flags);
    }
    EXPECT_EQ(down(0.25, 0.25, 1.0, 0.0, 0, 7u), 0);
    EXPECT_EQ(down(0.25, 0.25, 1.0, 0.0, 0, 8u), 1);
}

TEST_F(OneTriangle, RaysFromInsideAndGrazingTheBoxReachTheLeaves) {
    // Starting inside the (flat) root box: on the plane's side of a vertex, going sideways.
    {
        const double o[3] = {0.1, 0.1, 0.0};
        const float d[3] = {1.0f, 0.0f, 0.0f};
        ray = makeRay(o, d);
        EXPECT_EQ(tree.intersect(ray), 0) << "in the triangle's plane: a = 0, never a hit";
    }
    {
        const double o[3] = {0.2, 0.2, 0.5};
        const float d[3] = {0.0f, 0.1f, -1.0f};
        ray = makeRay(o, d);
        EXPECT_EQ(tree.intersect(ray), 1);
    }
    // Grazing the box's side x = 1 at the vertex (1, 0, 0), parallel to that side.
    EXPECT_EQ(down(1.0, 0.0), 1);
    // Grazing the corner: slab entry and exit equal within 1 + 2^-20.
    {
        const double o[3] = {2.0, 1.0, 1.0};
        const float d[3] = {-1.0f, 0.0f, -1.0f};  // meets x = 1 and z = 0 at the same distance 1
        ray = makeRay(o, d);
        EXPECT_EQ(tree.intersect(ray), 0) << "(1, 1, 0) lies beyond the hypotenuse";
        const double o2[3] = {2.0, 0.0, 1.0};
        ray = makeRay(o2, d);
        EXPECT_EQ(tree.intersect(ray), 1) << "the vertex (1, 0, 0)";
        EXPECT_EQ(ray.hitDistance, 1.0);
    }
}

TEST_F(OneTriangle, NoHitBeyondTheFarLimitIsRecorded) {
    // The leaf widens its segment by 1e-5; a hit in that margin beyond tmax stays unrecorded.
    const double o[3] = {0.25, 0.25, 1.0};
    const float d[3] = {0.0f, 0.0f, -1.0f};
    ray = makeRay(o, d);
    ray.tmax = 1.0 - 1e-7;
    EXPECT_EQ(tree.intersect(ray), 0);
    EXPECT_EQ(ray.hitDistance, 1e18);
    EXPECT_EQ(ray.hitPrimitive, nullptr);
}

TEST_F(OneTriangle, ThreadIndexWithoutStackAnswersNothing) {
    const double o[3] = {0.25, 0.25, 1.0};
    const float d[3] = {0.0f, 0.0f, -1.0f};
    ray = makeRay(o, d, 1);
    EXPECT_EQ(tree.intersect(ray), 0);
    ray.threadIndex = -1;
    EXPECT_EQ(tree.intersect(ray), 0);
}

void collectIds(const QUtils::SDTreeNode* node, std::set<uint32_t>& ids) {
    if (node->isLeaf()) {
        SimpleStaticTriangle* const* refs = StaticTriangleTree::leafFaces(*node);
        for (int i = 0; i < node->count; ++i) ids.insert(refs[i]->primitiveId);
        return;
    }
    collectIds(node->children(), ids);
    collectIds(node->children() + 1, ids);
}

TEST(StaticTree, CancelDuringPreparationStillLogsStatistics) {
    const std::vector<SimpleStaticTriangle> soup = randomSoup(12000, 9u);
    StaticTriangleTree tree;
    fill(tree, soup);
    StopDuringPreparation progress(1);  // the second stop query (index 5000) stops
    tree.build(&progress, nullptr, 1);
    const auto messages = progress.getMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text.rfind("Memory usage: ", 0), 0u);
    EXPECT_EQ(messages[messages.size() - 8].text, "Total number of faces stored: 12000\n");
    // The stop query at the index 5000 (7000 records made) ended the records: ids 1 to 7000.
    std::set<uint32_t> ids;
    collectIds(tree.root, ids);
    EXPECT_EQ(ids.size(), 7000u);
    EXPECT_EQ(*ids.rbegin(), 7000u);
}

TEST(StaticTree, BuildLogsTextsAndPhases) {
    QUtils::setTreeProcessorCount(2);
    StaticTriangleTree tree;
    tree.addFace(triangle(1, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
    QUtils::ThreadManager manager(2);
    CallRecorder progress;
    EXPECT_EQ(tree.build(&progress, &manager, 3), 1);
    QUtils::setTreeProcessorCount(0);
    char bytes[160], memory[80];
    std::snprintf(bytes, sizeof bytes,
                  "30000 Allocating memory for build data of 1 faces (%i bytes, 0.0 MB).\n",
                  static_cast<int>(sizeof(QUtils::FaceBuildRecord)));
    std::snprintf(memory, sizeof memory, "20000 Memory usage: %.2f MB\n",
                  static_cast<double>(tree.getMemoryUsage()) / 1048576.0);
    const std::vector<std::string> expected = {
        "30000 Creating and initializing 2 thread(s).\n",
        bytes,
        "30000 Initializing face build data.\n",
        "endPhase",
        "30000 Creating 'done' event.\n",
        "30000 Starting first thread.\n",
        "30000 Waiting for thread completion.\n",
        "30000 Releasing thread resources.\n",
        "endPhase",
        "20000 SDTree statistics:\n",
        "beginIndent",
        "20000 Total number of faces stored: 1\n",
        "20000 Max tree depth: 1\n",
        "20000 Average tree depth: 1\n",
        "20000 Number of tree nodes: 1\n",
        "20000 Number of tree faces: 1\n",
        "20000 Number of tree leafs: 1\n",
        "20000 Average faces/leaf: 1\n",
        memory,
        "endIndent",
    };
    EXPECT_EQ(progress.calls, expected);
    // Three render threads, each with a stack for the depth reached.
    EXPECT_EQ(tree.getTraversalCount(), 3);
}

TEST(StaticTree, MemoryCountsStoresAndStacks) {
    StaticTriangleTree tree;
    tree.addFace(triangle(1, {0, 0, 0, 1, 0, 0, 0, 1, 0}));
    tree.build(nullptr, nullptr, 1);
    // The stores and the walk's copy: two nodes of 8 bytes (the root, and one left out so that
    // pairs start on 16 bytes), one octet of eight face slots (352 bytes: 36 of vertices, 4 of
    // id and 4 of triangle number a slot) and the store's one block in the numbers' two tables
    // (8 and 16 bytes).
    const uint64_t stores =
        tree.faces.memoryUsage() + tree.nodes.memoryUsage() + tree.faceRefs.memoryUsage() + 16 + 352 + 24;
    const uint64_t oneStack = tree.getMemoryUsage() - stores;
    tree.build(nullptr, nullptr, 4);
    EXPECT_EQ(tree.getMemoryUsage() - stores, 4 * oneStack);
    tree.build(nullptr, nullptr, 0);
    EXPECT_EQ(tree.getMemoryUsage(), stores);
}

}  // namespace
