// Moving mesh pairs: the cache by time interval, tree uses, the faces they index and rays
// traced at a moment of the segment.
#include <gtest/gtest.h>

#include "geometry/mesh/tests/motion/MotionFixtures.h"
#include "qutils/ThreadManager.h"

using namespace motiontest;

namespace {

// A source whose mesh moves from `soup.start` at time 0 to `soup.end` at time 1.
void addSoup(TimedSource& source, const MovingSoup& soup) {
    source.addKey(0.0, soup.start, soup.faces);
    source.addKey(1.0, soup.end, soup.faces);
}

const std::vector<Vector> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

}  // namespace

TEST(MovingMeshCache, SharesPairsWithinTheTimeTolerance) {
    TimedSource source;
    source.addKey(0.0, square, {0, 1, 2});
    MovingMeshCache cache;
    MovingMeshInfoReference* a = cache.get(&source, 0.25, 0.5);
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(cache.get(&source, 0.25 + 5e-7, 0.5 - 5e-7), a);
    EXPECT_EQ(a->refCount, 2);
    MovingMeshInfoReference* b = cache.get(&source, 0.25 + 2e-6, 0.5);
    MovingMeshInfoReference* c = cache.get(&source, 0.25, 0.5 + 2e-6);
    EXPECT_NE(b, a);
    EXPECT_NE(c, a);
    EXPECT_EQ(source.handedOut, 6);
    EXPECT_EQ(a->getFirstMesh()->getTime(), 0.25);
    EXPECT_EQ(a->getSecondMesh()->getTime(), 0.5);

    cache.release(&source, a);
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(source.released, 0);
    cache.release(&source, a);
    EXPECT_EQ(source.released, 2);
    EXPECT_EQ(cache.entry(0), nullptr);
    // The freed entry is reused.
    MovingMeshInfoReference* d = cache.get(&source, 0.75, 1.0);
    EXPECT_EQ(cache.entry(0), d);
    EXPECT_EQ(cache.size(), 3);

    // A pair the cache never handed out is deleted at once.
    MovingMeshInfoReference* loose =
        new MovingMeshInfoReference(source.getMeshInfo(0.0), source.getMeshInfo(1.0));
    cache.release(&source, loose);
    cache.release(&source, nullptr);
    for (MovingMeshInfoReference* m : {b, c, d}) cache.release(&source, m);
    EXPECT_EQ(source.released, source.handedOut);
}

TEST(MovingMeshInfo, ATopologyMismatchUsesTheStartMeshTree) {
    TimedSource source;
    source.addKey(0.0, square, {0, 1, 2});
    source.addKey(1.0, square, {0, 1, 2, 0, 2, 3});  // one face more at the end
    MovingMeshCache cache;
    MovingMeshInfoReference* pair = cache.get(&source, 0.0, 1.0);
    CountingMesh* start = static_cast<CountingMesh*>(pair->getFirstMesh());
    EXPECT_EQ(pair->getEndMesh(), pair->getFirstMesh());
    EXPECT_FALSE(pair->isMoving());

    pair->buildMotionTree(nullptr);
    pair->buildMotionTree(nullptr);
    EXPECT_EQ(pair->getMotionTree(), nullptr);
    EXPECT_EQ(start->builds, 2);
    const double o[3] = {0.2, 0.2, 1.0};
    const float d[3] = {0.0f, 0.0f, -1.0f};
    QUtils::RayRecord ray = makeRay(o, d);
    pair->intersectMovingRay(ray, 0, 7.5f);  // the time is not used
    EXPECT_EQ(start->rays, 1);
    pair->releaseMotionTree();
    EXPECT_EQ(start->releases, 1);

    // Destroying the pair gives back the one use it still holds, and no more.
    cache.release(&source, pair);
    EXPECT_EQ(source.faceTreeReleases, 2);
    EXPECT_EQ(source.released, 2);
}

TEST(MovingMeshInfo, APairThatTookNoTreeUseReleasesNone) {
    TimedSource source;
    source.addKey(0.0, square, {0, 1, 2});
    source.addKey(1.0, square, {0, 1, 2, 0, 2, 3});
    CountingMesh* first = static_cast<CountingMesh*>(source.getMeshInfo(0.0));
    CountingMesh* second = static_cast<CountingMesh*>(source.getMeshInfo(1.0));
    first->setup(nullptr);
    second->setup(nullptr);
    {
        // Another holder of the start mesh traces its face tree meanwhile.
        first->buildFaceTree(nullptr);
        DefMovingMeshInfo pair(first, second);
        EXPECT_EQ(pair.releaseMotionTree(), 0);  // no use taken: nothing given back
    }
    EXPECT_EQ(first->builds, 1);
    EXPECT_EQ(first->releases, 0);
    first->releaseFaceTree();
    source.releaseMeshInfo(first);
    source.releaseMeshInfo(second);
}

TEST(MovingMeshInfo, TreeHoldsFacesThatHaveAreaAtEitherEnd) {
    TimedSource source;
    // Face 0 is a line at the start only, face 1 a line at both ends, face 2 a triangle, face 3
    // names a missing vertex.
    const std::vector<int> faces = {0, 1, 2, 0, 1, 1, 0, 1, 3, 0, 1, 9};
    source.addKey(0.0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, faces);
    source.addKey(1.0, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {0, 1, 0}}, faces);
    MovingMeshCache cache;
    MovingMeshInfoReference* pair = cache.get(&source, 0.0, 1.0);
    ASSERT_TRUE(pair->isMoving());
    EXPECT_GT(pair->buildMotionTree(nullptr), 0);
    std::vector<int> indices;
    QUtils::Sequence<MeshInfoFace_mb>::Cursor cursor = pair->getMotionTree()->faces.begin();
    while (MeshInfoFace_mb* f = pair->getMotionTree()->faces.next(cursor)) indices.push_back(f->index);
    EXPECT_EQ(indices, std::vector<int>({0, 2}));
    EXPECT_GT(pair->releaseMotionTree(), 0);  // the memory freed
    cache.release(&source, pair);
}

struct SoupShape {
    float extent, size, motion;
};
class MovingHits : public ::testing::TestWithParam<SoupShape> {};

// Motion small against the scene, and small faces that cross the whole scene (time splits).
INSTANTIATE_TEST_SUITE_P(Motion, MovingHits,
                         ::testing::Values(SoupShape{20.0f, 1.0f, 2.0f}, SoupShape{10.0f, 0.6f, 20.0f}),
                         [](const ::testing::TestParamInfo<SoupShape>& info) {
                             return std::string(info.param.motion > info.param.extent ? "FacesCrossTheScene"
                                                                                       : "SmallMotion");
                         });

TEST_P(MovingHits, EqualBruteForceAtRandomTimes) {
    const MovingSoup soup = randomSoup(3000, GetParam().extent, GetParam().size, GetParam().motion, 11);
    TimedSource source;
    addSoup(source, soup);
    MovingMeshCache cache;
    MovingMeshInfoReference* pair = cache.get(&source, 0.0, 1.0);
    QUtils::ThreadManager manager(4);
    pair->buildMotionTree(&manager);
    ASSERT_NE(pair->getMotionTree(), nullptr);
    std::vector<const QUtils::MBTreeNode*> nodes{pair->getMotionTree()->root};
    int timeSplits = 0;
    while (!nodes.empty()) {
        const QUtils::MBTreeNode* node = nodes.back();
        nodes.pop_back();
        if (!node || node->isLeaf()) continue;
        timeSplits += node->kind == QUtils::MBTreeNode::timeSplit;
        nodes.push_back(node->left);
        nodes.push_back(node->right);
    }
    if (GetParam().motion > GetParam().extent) {
        EXPECT_GT(timeSplits, 0);
    }
    ASSERT_NE(pair->getMotionTree()->root, nullptr);

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> place(-24.0f, 24.0f), unit(-1.0f, 1.0f), moment(0.0f, 1.0f);
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const double o[3] = {place(rng), place(rng), place(rng)};
        float d[3] = {unit(rng), unit(rng), unit(rng)};
        if (i % 10 == 0) d[i % 3] = 0.0f;  // axis-parallel planes
        const float t = moment(rng);
        QUtils::RayRecord ray = makeRay(o, d, 0.0, 1e18);
        const int found = pair->intersectMovingRay(ray, 0, t);
        const Hit expected = bruteForce(soup, o, d, t, 0.0, 1e18);
        ASSERT_EQ(found, expected.face >= 0 ? 1 : 0) << "ray " << i;
        if (!found) continue;
        ++hits;
        EXPECT_NEAR(ray.hitDistance, expected.distance, 1e-6 * (1.0 + expected.distance)) << "ray " << i;
        if (ray.faceIndex != expected.face) {
            // Only another face at the same distance may win.
            EXPECT_NEAR(bruteForce(soup, o, d, t, 0.0, ray.hitDistance * (1 + 1e-9)).distance, ray.hitDistance, 1e-6);
        }
        EXPECT_EQ(ray.hitID, static_cast<uint32_t>(ray.faceIndex));
        EXPECT_NEAR(ray.hitBary[0] + ray.hitBary[1] + ray.hitBary[2], 1.0f, 1e-5f);
    }
    EXPECT_GT(hits, 100);

    // Outside the segment nothing is hit; the hit identity carries the instance number.
    const double o[3] = {0, 0, -30};
    const float down[3] = {0.0f, 0.0f, 1.0f};
    for (float t : {-0.25f, 1.5f}) {
        QUtils::RayRecord ray = makeRay(o, down);
        EXPECT_EQ(pair->intersectMovingRay(ray, 0, t), 0) << t;
    }
    pair->releaseMotionTree();
    EXPECT_EQ(pair->getMotionTree(), nullptr);
    cache.release(&source, pair);
}

TEST(MovingMeshInfo, FaceTestSidesEdgesAndIdentity) {
    // One triangle moving up by 2 in z: at time 0.5 it lies in z = 1.
    TimedSource source;
    source.addKey(0.0, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2});
    source.addKey(1.0, {{0, 0, 2}, {2, 0, 2}, {0, 2, 2}}, {0, 1, 2});
    MovingMeshCache cache;
    MovingMeshInfoReference* pair = cache.get(&source, 0.0, 1.0);
    pair->buildMotionTree(nullptr);

    const double above[3] = {0.5, 0.5, 5.0};
    const double below[3] = {0.5, 0.5, -5.0};
    const float down[3] = {0, 0, -1}, up[3] = {0, 0, 1}, sideways[3] = {1, 0, 0};
    QUtils::RayRecord front = makeRay(above, down);
    ASSERT_EQ(pair->intersectMovingRay(front, 3, 0.5f), 1);
    EXPECT_DOUBLE_EQ(front.hitDistance, 4.0);
    EXPECT_EQ(front.hitID, 3u << 16);
    EXPECT_FLOAT_EQ(front.hitBary[1], 0.25f);
    EXPECT_FLOAT_EQ(front.hitBary[2], 0.25f);

    QUtils::RayRecord back = makeRay(below, up);
    ASSERT_EQ(pair->intersectMovingRay(back, 0, 0.5f), 1);  // the back side is hit too
    EXPECT_DOUBLE_EQ(back.hitDistance, 6.0);

    const double level[3] = {-1.0, 0.5, 1.0};
    QUtils::RayRecord edgeOn = makeRay(level, sideways);
    EXPECT_EQ(pair->intersectMovingRay(edgeOn, 0, 0.5f), 0);

    // A hit exactly at the far end of the interval counts.
    QUtils::RayRecord limit = makeRay(above, down, 0.0, 4.0);
    EXPECT_EQ(pair->intersectMovingRay(limit, 0, 0.5f), 1);

    // The face the ray leaves is skipped.
    QUtils::RayRecord leaving = makeRay(above, down);
    leaving.skipID = 3u << 16;
    EXPECT_EQ(pair->intersectMovingRay(leaving, 3, 0.5f), 0);
    pair->releaseMotionTree();
    cache.release(&source, pair);
}
