// The ray server and raycaster services that on-demand geometry calls, the renderer's
// calling-thread index and the shading context's copy of the hit.
#include <climits>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qutils/DynamicPrimitive.h"
#include "qutils/QuilContext.h"
#include "qutils/Samplers.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

// A primitive in the unit box around the origin. With kids it is a generator: expanding
// reserves one ID per kid and adds them; freeing releases each.
class Node final : public DynamicPrimitive<StaticBox> {
public:
    explicit Node(std::vector<Node*> kids = {}) : kids(std::move(kids)) {}
    ~Node() {}

    int isGenerator() override { return kids.empty() ? 0 : 1; }
    void getBBox(StaticBox& out) override { out = StaticBox(Vector(-1, -1, -1), Vector(1, 1, 1)); }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int, float, StaticBox& left, StaticBox& right) override { left = right = bbox(); }
    int generateChildren(DynamicRaycaster* raycaster, int threadIndex) override {
        const int first = raycaster->reserveIds(int(kids.size()));
        for (size_t k = 0; k < kids.size(); ++k) raycaster->addPrimitive(threadIndex, kids[k], this, first + int(k));
        return 0;
    }
    int freeChildren(DynamicRaycaster* raycaster, int threadIndex) override {
        for (Node* kid : kids) raycaster->releasePrimitive(threadIndex, kid);
        return 0;
    }

    std::vector<Node*> kids;
};

class MovingNode final : public DynamicPrimitive<MovingBox> {
public:
    ~MovingNode() {}
    void getBBox(MovingBox& out) override { out = MovingBox(); }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int, float, MovingBox& left, MovingBox& right) override { left = right = bbox(); }
};

using Call = OnDemandRaycaster::RecordedCall;

TEST(RayServer, ObjectIdsCountFromOneAndRestartAfterTheLargestInt) {
    OnDemandRaycaster server;
    EXPECT_EQ(server.newID(), 1);
    EXPECT_EQ(server.newID(), 2);
    server.lastObjectId = INT_MAX - 1;
    EXPECT_EQ(server.newID(), INT_MAX);
    EXPECT_EQ(server.newID(), 1);
    EXPECT_EQ(server.newID(), 2);
}

TEST(RayServer, AddingSetsOwnerAndIdAndKeepsThePrimitive) {
    OnDemandRaycaster server;
    Node other;
    Node still;
    MovingNode moving;
    still.owner = &other;  // left from elsewhere: registration sets what it is given
    moving.owner = &other;
    server.addStaticBoxPrimitive(&still, nullptr, 7);
    server.addMovingBoxPrimitive(&moving, nullptr, 8);
    EXPECT_EQ(still.owner, nullptr);
    EXPECT_EQ(still.primitiveId, 7u);
    EXPECT_EQ(moving.owner, nullptr);
    EXPECT_EQ(moving.primitiveId, 8u);
    ASSERT_EQ(server.primitiveCount(), 2);
    EXPECT_EQ(server.primitiveAt(0), &still);
    EXPECT_EQ(server.primitiveAt(1), &moving);
}

TEST(Raycaster, ReservingNoIdsPeeksAtTheNextFreeOne) {
    OnDemandRaycaster raycaster;
    const int next = raycaster.reserveIds(0);
    EXPECT_EQ(raycaster.reserveIds(0), next);
    EXPECT_EQ(raycaster.reserveIds(3), next);
    EXPECT_EQ(raycaster.reserveIds(0), next + 3);
    EXPECT_EQ(raycaster.reserveIds(1), next + 3);
    EXPECT_EQ(raycaster.reserveIds(0), next + 4);
}

// A top generator with a leaf and a generator child (itself with one leaf), expanded by a ray
// on render thread 3 and collapsed again: the calls in the order the raycaster saw them.
TEST(Raycaster, RecordsTheCallsOfAnExpansionAndCollapseInOrder) {
    OnDemandRaycaster raycaster;
    Node grandchild;
    Node leaf;
    Node inner({&grandchild});
    Node top({&leaf, &inner});
    raycaster.addStaticBoxPrimitive(&top, nullptr, raycaster.newID());
    raycaster.recording = true;

    RayRecord ray;
    ray.origin = TracePoint(0, 0, -5);
    ray.dir = Vector(0, 0, 1);
    ray.threadIndex = 3;
    raycaster.traceDynamic(ray);
    EXPECT_EQ(leaf.owner, &top);
    EXPECT_EQ(inner.primitiveId, leaf.primitiveId + 1);
    EXPECT_EQ(grandchild.owner, &inner);
    raycaster.collapsePrimitive(&top);
    EXPECT_EQ(raycaster.childCount(&top), 0);

    const int first = int(leaf.primitiveId);
    const Call expected[] = {
        {Call::ReserveIds, -1, nullptr, nullptr, 2},
        {Call::AddPrimitive, 3, &leaf, &top, first},
        {Call::AddPrimitive, 3, &inner, &top, first + 1},
        {Call::ReserveIds, -1, nullptr, nullptr, 1},
        {Call::AddPrimitive, 3, &grandchild, &inner, first + 2},
        // The collapse: the top's children go out, the expanded inner generator collapses
        // with them, then each generator releases its own.
        {Call::RemoveChildren, 0, &top, nullptr, 0},
        {Call::RemoveChildren, 0, &inner, nullptr, 0},
        {Call::ReleasePrimitive, 0, &grandchild, nullptr, 0},
        {Call::ReleasePrimitive, 0, &leaf, nullptr, 0},
        {Call::ReleasePrimitive, 0, &inner, nullptr, 0},
    };
    const std::vector<Call>& calls = raycaster.recordedCalls;
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].kind, expected[i].kind);
        EXPECT_EQ(calls[i].threadIndex, expected[i].threadIndex);
        EXPECT_EQ(calls[i].primitive, expected[i].primitive);
        EXPECT_EQ(calls[i].owner, expected[i].owner);
        EXPECT_EQ(calls[i].value, expected[i].value);
    }

    raycaster.recording = false;
    raycaster.reserveIds(0);
    EXPECT_EQ(calls.size(), std::size(expected));
}

// Rays reach the primitives registered when they are traced: one added after earlier rays
// is generated by the next ray, and none is reached once it is removed or forgotten.
TEST(Raycaster, RaysReachThePrimitivesRegisteredWhenTheyAreTraced) {
    OnDemandRaycaster raycaster;
    Node first, second;
    RayRecord ray;
    ray.origin = TracePoint(0, 0, -5);
    ray.dir = Vector(0, 0, 1);
    EXPECT_EQ(raycaster.traceDynamic(ray), 0);
    EXPECT_EQ(raycaster.generations, 0);

    raycaster.addStaticBoxPrimitive(&first, nullptr, raycaster.newID());
    raycaster.traceDynamic(ray);
    EXPECT_EQ(raycaster.generations, 1);
    raycaster.removePrimitive(&first);
    raycaster.addStaticBoxPrimitive(&second, nullptr, raycaster.newID());
    raycaster.traceDynamic(ray);
    EXPECT_EQ(raycaster.generations, 2);
    raycaster.removePrimitive(&second);
    raycaster.traceDynamic(ray);
    EXPECT_EQ(raycaster.generations, 2);

    raycaster.addStaticBoxPrimitive(&first, nullptr, raycaster.newID());
    raycaster.forgetAll();
    raycaster.traceDynamic(ray);
    EXPECT_EQ(raycaster.generations, 0);
}

// Each thread sees the index it set; a thread that set none is no render thread.
TEST(StandInRenderer, CallingThreadIndexIsPerThread) {
    StandInRenderer renderer;
    int seen[2] = {-2, -2};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&renderer, &seen, i] {
            StandInRenderer::setCallingThreadIndex(i);
            seen[i] = renderer.getCallingThreadIndex();
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(renderer.getCallingThreadIndex(), -1);
}

// Textures read the smooth normal and the hit triangle from the context's own fields.
TEST(QuilContext, TakesTheSmoothNormalAndTriangleFromTheHit) {
    QuilContext rc;
    IntersectionData hit;
    hit.normal = Vector(0.0f, 3.0f, 4.0f);
    hit.p0 = Vector(1.0f, 2.0f, 3.0f);
    hit.edge1 = Vector(1.0f, 0.0f, 0.0f);
    hit.edge2 = Vector(0.0f, 2.0f, 0.0f);
    rc.setRayResult(hit, 1);
    EXPECT_EQ(rc.smoothNormal, Vector(0.0f, 0.6f, 0.8f));
    EXPECT_EQ(rc.hitTriangleOrigin.y, 2.0);
    EXPECT_EQ(rc.hitTriangleEdge1, hit.edge1);
    EXPECT_EQ(rc.hitTriangleEdge2, hit.edge2);

    rc.clear();
    EXPECT_EQ(rc.smoothNormal, Vector());
    EXPECT_EQ(rc.hitTriangleOrigin.x, 0.0);
    EXPECT_EQ(rc.hitTriangleEdge2, Vector());
}

TEST(QuilContext, KeepsACopyOfTheHitUntilCleared) {
    QuilContext rc;
    IntersectionData hit;
    hit.faceIndex = 7;
    hit.userWord = 9;
    hit.bary[1] = 0.25f;
    rc.setRayResult(hit, 1);
    hit.faceIndex = 8;  // the copy stays as it was handed over
    EXPECT_EQ(rc.hitInfo.faceIndex, 7);
    EXPECT_EQ(rc.hitInfo.userWord, 9u);
    EXPECT_EQ(rc.hitInfo.bary[1], 0.25f);

    rc.surfaceFlags = 4;
    rc.clear();
    EXPECT_EQ(rc.hitInfo.faceIndex, IntersectionData().faceIndex);
    EXPECT_EQ(rc.hitInfo.userWord, 0u);
    EXPECT_EQ(rc.surfaceFlags, 4);  // the shade data set it; clear keeps it
}

}  // namespace

// The largest count is not a square: samples run along u = (i + 0.5) / count. The sampler
// stops the loop after its first sample.
TEST(AdaptiveSample, TheLargestCountIsNoGrid) {
    struct FirstOnly : AdaptiveColorSampler {
        void sample(Color&, const QuilContext&, QuilContext& spawned, float u, int) override { throw u; }
        void multResult(float) override {}
    } sampler;
    QuilContext sc, spawned;
    Color total;
    try {
        adaptiveSample(total, sampler, sc, spawned, INT_MAX, 0);
        FAIL() << "no sample taken";
    } catch (float u) {
        EXPECT_EQ(u, float(0.5 / 2147483647.0));
        EXPECT_EQ(spawned.samplingValues[1], 0.0f);  // radical inverse of 0
    }
}
