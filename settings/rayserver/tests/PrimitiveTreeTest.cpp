// The ray server's primitive trees, used as the server uses them: prepared with a manager,
// primitives added with their ids, queried from render threads.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <random>
#include <thread>

#include "settings/rayserver/PrimitiveTree.h"
#include "settings/rayserver/tests/PrimitiveFixtures.h"

namespace primtest {
namespace {

using QUtils::NDTree::Tree;
using Manager = QUtils::RecordingGeometryManager;

using StaticTree = Tree<StaticBox>;
using Node = QUtils::NDTree::Node<StaticBox>;

bool isLeaf(const Node* node) { return node && (node->flags & QUtils::NDTree::leafNode); }

// Closest entry over every cube, as the tree must find it.
double bruteForce(RayServerRay r, const std::vector<Cube*>& cubes, uint32_t& id) {
    id = 0;
    for (Cube* c : cubes) c->intersect(r);
    if (r.hitPrimitive) id = r.hitID;
    return r.hitDistance;
}

TEST(PrimitiveTree, LeafLimitsGrowWithDepth) {
    StaticTree tree;
    const struct {
        int depth, limit;
    } cases[] = {{0, 1}, {10, 21}, {29, 59}, {30, 61}, {40, 881}};
    for (const auto& c : cases) EXPECT_EQ(tree.leafLimit(c.depth), c.limit) << c.depth;
}

// A factor past int's range or NaN keeps every node a leaf; one past it downward splits every
// node as a negative limit does.
TEST(PrimitiveTree, LeafLimitsOfHostileFactorsStayInRange) {
    const struct {
        float factor;
        int limit;
    } cases[] = {{std::nanf(""), INT_MAX}, {1e30f, INT_MAX}, {INFINITY, INT_MAX}, {-1e30f, INT_MIN}};
    for (const auto& c : cases) {
        StaticTree tree;
        tree.setLimits(60, c.factor);
        for (int depth : {1, 40}) EXPECT_EQ(tree.leafLimit(depth), c.limit) << c.factor << " at depth " << depth;
    }
}

TEST(PrimitiveTree, AnEmptyTreeAsksTheManagerNothing) {
    Manager manager;
    StaticTree tree;
    tree.prepare(1, &manager, nullptr);
    RayServerRay r = boxRay(TracePoint(0, 0, -5), Vector(0, 0, 1));
    EXPECT_EQ(tree.intersect(0, r), 0);
    Cube stray(Vector(0, 0, 0), Vector(1, 1, 1));
    EXPECT_EQ(tree.releasePrimitiveResult(0, &stray), 0);
    CubeGenerator generator(Vector(0, 0, 0), Vector(1, 1, 1), 2);
    tree.removeChildren(0, &generator);
    EXPECT_EQ(tree.modifications(), 0);
    EXPECT_TRUE(manager.callsOf({}).empty());
}

TEST(PrimitiveTree, LeavesSplitOnlyWhenARayReachesThemAndHoldEnoughCountingEntries) {
    struct Case {
        const char* name;
        std::vector<std::pair<Vector, Vector>> boxes;
        bool split;
    } cases[] = {
        {"one primitive", {{Vector(0, 0, 0), Vector(1, 1, 1)}}, false},
        {"two disjoint", {{Vector(0, 0, 0), Vector(1, 1, 1)}, {Vector(3, 0, 0), Vector(4, 1, 1)}}, true},
        {"all contain the leaf", {{Vector(0, 0, 0), Vector(1, 1, 1)}, {Vector(0, 0, 0), Vector(1, 1, 1)}}, false},
        // Straddling entries count on both sides: 2n stays below n x 7/3 at the root.
        {"four straddling",
         {{Vector(0, 0, 0), Vector(4, 1, 1)},
          {Vector(0, 0.1f, 0), Vector(4, 1, 1)},
          {Vector(0, 0.2f, 0), Vector(4, 1, 1)},
          {Vector(0.5f, 0, 0), Vector(3.5f, 1, 1)}},
         true},
    };
    for (Case& c : cases) {
        Manager manager;
        StaticTree tree;
        tree.prepare(1, &manager, nullptr);
        std::vector<std::unique_ptr<Cube>> cubes;
        for (auto& b : c.boxes) {
            cubes.emplace_back(new Cube(b.first, b.second));
            tree.insert(cubes.back().get(), nullptr, int(cubes.size()));
        }
        EXPECT_TRUE(isLeaf(tree.getRoot())) << c.name << ": built lazily";
        RayServerRay r = boxRay(TracePoint(0.5, 0.5, -5), Vector(0, 0, 1));
        EXPECT_EQ(tree.intersect(0, r), 1) << c.name;
        EXPECT_EQ(isLeaf(tree.getRoot()), !c.split) << c.name;
    }
}

TEST(PrimitiveTree, EntriesOnTheSplitPlaneGoToOneSideAndStraddlersToBoth) {
    Manager manager;
    StaticTree tree;
    tree.prepare(1, &manager, nullptr);
    Cube a(Vector(0, 0, 0), Vector(1, 1, 1)), b(Vector(3, 0, 0), Vector(4, 1, 1));
    tree.insert(&a, nullptr, 1);
    tree.insert(&b, nullptr, 2);
    RayServerRay r = boxRay(TracePoint(0.5, 0.5, -5), Vector(0, 0, 1));
    tree.intersect(0, r);
    const Node* root = tree.getRoot();
    ASSERT_FALSE(isLeaf(root));
    const float s = root->split;
    Cube straddler(Vector(1.5f, 0, 0), Vector(2.5f, 1, 1));
    tree.insert(&straddler, nullptr, 3);
    EXPECT_EQ(straddler.straddles.load(), 0);  // splitBox only while inserting
    ASSERT_TRUE(root->child[0] && root->child[1]);
    EXPECT_EQ(root->child[0]->head->primitive, &straddler);
    EXPECT_EQ(root->child[1]->head->primitive, &straddler);
    EXPECT_LE(root->child[0]->head->box.pmax.x, s);
    EXPECT_GE(root->child[1]->head->box.pmin.x, s);
}

TEST(PrimitiveTree, GeneratorsStandBehindAndExpandWhenTheirNodeIsVisited) {
    Manager manager;
    StaticTree tree;
    tree.prepare(1, &manager, nullptr);
    CubeGenerator generator(Vector(0, 0, 0), Vector(2, 2, 1), 2);
    Cube plain(Vector(0.5f, 0.5f, 5), Vector(1, 1, 6));
    tree.insert(&generator, nullptr, 1);
    tree.insert(&plain, nullptr, 2);
    const Node* root = tree.getRoot();
    EXPECT_EQ(root->head->primitive, &plain);
    EXPECT_EQ(root->tail->primitive, &generator);

    RayServerRay r = boxRay(TracePoint(0.3, 0.3, -5), Vector(0, 0, 1));
    ASSERT_EQ(tree.intersect(0, r), 1);
    EXPECT_EQ(generator.generations.load(), 1);
    EXPECT_EQ(r.hitPrimitive, generator.children[0].get());
    EXPECT_DOUBLE_EQ(r.hitDistance, 5.0);
    EXPECT_EQ(r.generatedGeometry, &generator);  // the hit's owner is held

    // The order in which the query asked the manager: the generation under the tree lock,
    // acquired and released, then the memory report; the hit's generator held at the end.
    using K = Manager::Kind;
    const auto calls = manager.callsOf({K::BeginQuery, K::Lock, K::Acquire, K::Release, K::MemoryChange,
                                        K::Unlock, K::EndQuery});
    ASSERT_GE(calls.size(), 7u);
    EXPECT_EQ(calls.front().kind, K::BeginQuery);
    size_t a = 0;
    while (a < calls.size() && calls[a].kind != K::Acquire) ++a;
    ASSERT_TRUE(a > 0 && a + 3 < calls.size());
    EXPECT_EQ(calls[a].primitive, &generator);
    const std::vector<K> around = {calls[a - 1].kind, calls[a + 1].kind, calls[a + 2].kind, calls[a + 3].kind};
    EXPECT_EQ(around, (std::vector<K>{K::Lock, K::Release, K::MemoryChange, K::Unlock}));
    EXPECT_EQ(calls[calls.size() - 2].kind, K::Acquire);
    EXPECT_EQ(calls[calls.size() - 2].primitive, &generator);
    EXPECT_EQ(calls.back().kind, K::EndQuery);
    EXPECT_EQ(manager.memoryReported, int64_t(tree.getMemoryUsage()));
}

TEST(PrimitiveTree, RemovalRearmsTheGeneratorsNodesAndRegenerationFindsTheSameHit) {
    Manager manager;
    StaticTree tree;
    tree.prepare(1, &manager, nullptr);
    CubeGenerator generator(Vector(0, 0, 0), Vector(2, 2, 1), 4);
    tree.insert(&generator, nullptr, 1);
    RayServerRay r = boxRay(TracePoint(1.1, 1.1, -5), Vector(0, 0, 1));
    ASSERT_EQ(tree.intersect(0, r), 1);
    const void* first = r.hitPrimitive;
    EXPECT_EQ(manager.evict(0, &generator), 1);
    EXPECT_EQ(tree.modifications(), 1);
    EXPECT_EQ(manager.callsOf({Manager::Released}).size(), 16u);
    RayServerRay again = boxRay(TracePoint(1.1, 1.1, -5), Vector(0, 0, 1));
    ASSERT_EQ(tree.intersect(0, again), 1);
    EXPECT_EQ(generator.generations.load(), 2);
    EXPECT_EQ(again.hitPrimitive, first);
}

TEST(PrimitiveTree, HitsEqualBruteForce) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 10.0f), size(0.05f, 0.6f);
    std::vector<std::unique_ptr<Cube>> cubes;
    std::vector<std::unique_ptr<CubeGenerator>> generators;
    std::vector<Cube*> all;
    Manager manager;
    manager.recording = false;
    StaticTree tree;
    tree.prepare(1, &manager, nullptr);
    for (int i = 0; i < 400; ++i) {
        const Vector lo(unit(rng), unit(rng), unit(rng));
        cubes.emplace_back(new Cube(lo, lo + Vector(size(rng), size(rng), size(rng))));
        tree.insert(cubes.back().get(), nullptr, i + 1);
        all.push_back(cubes.back().get());
    }
    for (int i = 0; i < 20; ++i) {
        const Vector lo(unit(rng), unit(rng), unit(rng));
        generators.emplace_back(new CubeGenerator(lo, lo + Vector(1, 1, 0.5f), 3));
        tree.insert(generators.back().get(), nullptr, 1000 + i);
        for (auto& c : generators.back()->children) all.push_back(c.get());
    }
    std::uniform_real_distribution<float> dir(-1.0f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        const TracePoint origin(unit(rng), unit(rng), -2.0);
        RayServerRay r = boxRay(origin, Vector(dir(rng) * 0.5f, dir(rng) * 0.5f, 1.0f));
        RayServerRay expected = r;
        tree.intersect(0, r);
        uint32_t id;
        // Generation happens only where rays reach; compare against every primitive there is.
        const double t = bruteForce(expected, all, id);
        ASSERT_EQ(r.hitDistance, t) << i;
        if (t < 1e17) {
            EXPECT_EQ(r.hitID, id) << i;
        }
    }
    EXPECT_GT(tree.largestDepth(), 3);
}

TEST(PrimitiveTree, MovingTreeMatchesBruteForceAndSkipsNodesOutsideTheRayTime) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.0f, 10.0f), rate(-2.0f, 2.0f), half(0.0f, 0.5f);
    std::vector<std::unique_ptr<MovingCube>> cubes;
    Manager manager;
    manager.recording = false;
    Tree<MovingBox> tree;
    tree.prepare(1, &manager, nullptr);
    for (int i = 0; i < 300; ++i) {
        const Vector lo(unit(rng), unit(rng), unit(rng));
        const float t0 = i % 3 ? half(rng) : 0.0f, t1 = i % 3 ? 0.5f + half(rng) : 1.0f;
        cubes.emplace_back(new MovingCube(lo, lo + Vector(0.5f, 0.5f, 0.5f), Vector(rate(rng), rate(rng), 0), t0, t1));
        tree.insert(cubes.back().get(), nullptr, i + 1);
    }
    for (int i = 0; i < 1500; ++i) {
        RayServerRay r = boxRay(TracePoint(unit(rng), unit(rng), -2.0), Vector(0.01f, -0.02f, 1.0f), float(i % 100) / 100.0f);
        RayServerRay expected = r;
        tree.intersect(0, r);
        for (auto& c : cubes) c->intersect(expected);
        ASSERT_EQ(r.hitDistance, expected.hitDistance) << i;
    }
    // A cube that lives in the first half only: rays later in the frame never reach it.
    Tree<MovingBox> late;
    late.prepare(1, &manager, nullptr);
    MovingCube early(Vector(0, 0, 0), Vector(1, 1, 1), Vector(0, 0, 0), 0.0f, 0.5f);
    late.insert(&early, nullptr, 1);
    RayServerRay before = boxRay(TracePoint(0.5, 0.5, -5), Vector(0, 0, 1), 0.25f);
    RayServerRay after = boxRay(TracePoint(0.5, 0.5, -5), Vector(0, 0, 1), 0.75f);
    EXPECT_EQ(late.intersect(0, before), 1);
    EXPECT_EQ(late.intersect(0, after), 0);
    EXPECT_EQ(after.nodeVisits, 0);
}

TEST(PrimitiveTree, CountsNewPrimitivesOnlyInAFirstGeneration) {
    Manager manager;
    StaticTree tree;
    tree.prepare(1, &manager, nullptr);
    Cube plain(Vector(5, 5, 5), Vector(6, 6, 6));
    CubeGenerator generator(Vector(0, 0, 0), Vector(2, 2, 1), 2);
    tree.insert(&plain, nullptr, 1);
    tree.insert(&generator, nullptr, 2);
    EXPECT_EQ(tree.primitiveCount(), 0u);  // the flag starts clear
    RayServerRay r = boxRay(TracePoint(0.3, 0.3, -5), Vector(0, 0, 1));
    tree.intersect(0, r);
    EXPECT_EQ(tree.primitiveCount(), 4u);
    manager.evict(0, &generator);
    RayServerRay again = boxRay(TracePoint(0.3, 0.3, -5), Vector(0, 0, 1));
    tree.intersect(0, again);
    EXPECT_EQ(tree.primitiveCount(), 4u);  // regenerating adds none
}

TEST(PrimitiveTree, ADamagedFreeListIsGivenUpAndTheElementStillServes) {
    QUtils::NDTree::ElementPool<QUtils::NDTree::Entry<StaticBox>> pool(4);
    auto* a = pool.take();
    auto* b = pool.take();
    pool.give(a);
    pool.give(b);
    b->poolLink[1] ^= 0x10;  // overwrite the second link word
    testing::internal::CaptureStderr();
    EXPECT_EQ(pool.take(), b);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[NDTree]"), std::string::npos);
    EXPECT_EQ(pool.freeCount, 0u);
    auto* fresh = pool.take();
    EXPECT_NE(fresh, a);  // a is not handed out from a list that cannot be trusted
}

// A cube whose leaf record holds its box and ID; its own intersect counts the calls a tree makes.
class PackedCube : public StaticBunchPrimitive {
public:
    PackedCube(Vector lo, Vector hi) : box(lo, hi) {}
    int intersect(RayHit& ray) override {
        ++directCalls;
        return hit(box, primitiveId, this, ray);
    }
    InlineHitTest packInlineHit(void* record) override {
        new (record) Packed{box, primitiveId};
        return &testRecord;
    }
    void getBBox(StaticBox& out) override { out = box; }
    int getSurfaceFlag() override { return 1; }
    void splitBBox(int axis, float s, StaticBox& lower, StaticBox& upper) override { splitBox(box, axis, s, lower, upper); }
    StaticBox box;
    int directCalls = 0;

protected:
    struct Packed {
        StaticBox box;
        uint32_t id;
    };
    static int hit(const StaticBox& b, uint32_t id, const void* self, RayHit& ray) {
        const double t = entry(ray, b.pmin, b.pmax);
        if (t < 0.0 || t <= ray.tmin || t >= std::min(ray.tmax, ray.hitDistance) || ray.skipID == id) return 0;
        ray.hitDistance = t;
        ray.hitPrimitive = self;
        ray.hitID = id;
        return 1;
    }
    static int testRecord(const void* record, DynamicPrimitive<StaticBox>* self, RayHit& ray) {
        const Packed& p = *static_cast<const Packed*>(record);
        return hit(p.box, p.id, self, ray);
    }
};

// A packed cube that also packs its box as a key, checked many at a time: a ray whose line
// misses the box cannot hit the cube.
class KeyedCube : public PackedCube {
public:
    using PackedCube::PackedCube;
    InlineHitFilter packInlineKey(void* group, unsigned lane, InlineHitTest&) override {
        new (static_cast<char*>(group) + lane * inlineKeyBytes) StaticBox(box);
        return &check;
    }
    static int calls, largestCount, turnedAway;

private:
    // The groups hold the keys in order, each in its lane's bytes.
    static uint64_t check(const void* keys, unsigned count, const RayHit& ray) {
        ++calls;
        largestCount = std::max(largestCount, int(count));
        uint64_t mask = 0;
        for (unsigned i = 0; i < count; ++i) {
            const StaticBox& b = *reinterpret_cast<const StaticBox*>(static_cast<const char*>(keys) + i * inlineKeyBytes);
            if (entry(ray, b.pmin, b.pmax) >= 0.0) mask |= uint64_t(1) << i;
        }
        turnedAway += int(count) - __builtin_popcountll(mask);
        return mask;
    }
};
int KeyedCube::calls = 0, KeyedCube::largestCount = 0, KeyedCube::turnedAway = 0;

// A leaf whose records all have keys tests only the records its check lets through, in list
// order and in runs of 64: the answers of the primitives themselves, and the manager is told
// of every record the leaf holds, as when a ray walks the leaf's list.
TEST(PrimitiveTree, LeafKeysTurnAwayRecordsButNotTheirTouches) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 10.0f), size(0.05f, 0.6f), dir(-0.5f, 0.5f), across(5.5f, 5.99f);
    std::vector<std::unique_ptr<KeyedCube>> cubes;
    Manager manager;
    StaticTree tree;
    tree.prepare(1, &manager, nullptr);
    for (int i = 0; i < 500; ++i) {
        // The first 100 overlap, too many for their leaf to split; each lies a little behind and
        // to the side of the one before, so that which is nearest depends on the ray.
        const Vector lo = i < 100 ? Vector(4.5f + 0.005f * float(i), 4.5f + 3e-4f * float(i), 4.5f + 1e-4f * float(i))
                                  : Vector(unit(rng), unit(rng), unit(rng));
        const Vector hi = lo + (i < 100 ? Vector(1, 1, 1) : Vector(size(rng), size(rng), size(rng)));
        cubes.emplace_back(new KeyedCube(lo, hi));
        tree.insert(cubes.back().get(), nullptr, i + 1);
    }
    auto trace = [&](int thread, bool compare) {
        std::mt19937 rays(4);
        for (int i = 0; i < 1500; ++i) {
            // Every fourth ray goes through the stack of 100.
            const bool stack = i % 4 == 0;
            const TracePoint from = stack ? TracePoint(across(rays), 5.0, -2.0) : TracePoint(unit(rays), unit(rays), -2.0);
            RayServerRay r = boxRay(from, stack ? Vector(0, dir(rays) * 0.1f, 1.0f) : Vector(dir(rays), dir(rays), 1.0f));
            if (i % 7 == 0) r.skipID = uint32_t(i % 500 + 1);
            RayServerRay want = r;
            for (auto& c : cubes) c->intersect(want);
            ASSERT_EQ(tree.intersect(thread, r) != 0, want.hitDistance < 1e17) << i;
            if (!compare) continue;
            ASSERT_EQ(r.hitDistance, want.hitDistance) << i;
            EXPECT_EQ(r.hitID, want.hitID) << i;
            EXPECT_EQ(r.hitPrimitive, want.hitPrimitive) << i;
        }
    };
    trace(0, false);  // splits the leaves the rays reach
    auto touches = [&] {
        std::vector<const void*> out;
        for (const auto& call : manager.callsOf({Manager::Touch})) out.push_back(call.primitive);
        return out;
    };
    const size_t before = touches().size();
    KeyedCube::calls = 0;
    trace(0, true);
    const std::vector<const void*> afterRecords = touches();
    trace(1, true);  // no announcement slot: the lists
    const std::vector<const void*> afterLists = touches();
    EXPECT_GT(KeyedCube::calls, 0);
    EXPECT_EQ(KeyedCube::largestCount, 64);
    EXPECT_GT(KeyedCube::turnedAway, 1000);
    const std::vector<const void*> byRecords(afterRecords.begin() + long(before), afterRecords.end());
    const std::vector<const void*> byLists(afterLists.begin() + long(afterRecords.size()), afterLists.end());
    EXPECT_EQ(byRecords, byLists);
}

// Leaves test packed primitives on their records and others in place, with the answers of the
// primitives themselves; a thread without an announcement slot walks the lists; a primitive
// inserted into a leaf that has records is found; a hit takes its owner from the record.
TEST(PrimitiveTree, LeafRecordsAnswerAsTheirPrimitivesAndFollowInsertions) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> unit(0.0f, 10.0f), size(0.05f, 0.6f), dir(-0.5f, 0.5f);
    std::vector<std::unique_ptr<PackedCube>> packed;
    std::vector<std::unique_ptr<Cube>> plain;
    Cube owner(Vector(0, 0, 0), Vector(1, 1, 1));  // stands for the object the cubes belong to
    Manager manager;
    manager.recording = false;
    StaticTree tree;
    tree.prepare(2, &manager, nullptr);
    for (int i = 0; i < 600; ++i) {
        const Vector lo(unit(rng), unit(rng), unit(rng));
        const Vector hi = lo + Vector(size(rng), size(rng), size(rng));
        if (i % 3) {
            packed.emplace_back(new PackedCube(lo, hi));
            tree.insert(packed.back().get(), &owner, i + 1);
        } else {
            plain.emplace_back(new Cube(lo, hi));
            tree.insert(plain.back().get(), &owner, i + 1);
        }
    }
    auto directCalls = [&] {
        int n = 0;
        for (auto& c : packed) n += c->directCalls;
        return n;
    };
    auto expected = [&](RayServerRay r) {
        for (auto& c : packed) c->intersect(r);
        for (auto& c : plain) c->intersect(r);
        return r;
    };
    for (int thread : {0, 5}) {
        std::mt19937 rays(4);
        int treeCalls = 0;
        for (int i = 0; i < 1500; ++i) {
            RayServerRay r = boxRay(TracePoint(unit(rays), unit(rays), -2.0), Vector(dir(rays), dir(rays), 1.0f));
            if (i % 7 == 0) r.skipID = uint32_t(i % 600 + 1);
            const RayServerRay want = expected(r);
            const int before = directCalls();
            const int result = tree.intersect(thread, r);
            treeCalls += directCalls() - before;
            ASSERT_EQ(result != 0, want.hitDistance < 1e17) << thread << " " << i;
            ASSERT_EQ(r.hitDistance, want.hitDistance) << thread << " " << i;
            if (want.hitDistance < 1e17) {
                EXPECT_EQ(r.hitID, want.hitID) << thread << " " << i;
                EXPECT_EQ(r.generatedGeometry, &owner) << thread << " " << i;
            }
        }
        if (thread == 0) {
            EXPECT_EQ(treeCalls, 0);
        } else {
            EXPECT_GT(treeCalls, 0);
        }
    }

    // A cube put in front of the first hit lands in leaves whose records are made. The ray aims at
    // a cube's centre, so it hits whatever order the compiler drew the corners' coordinates in.
    const StaticBox& aimed = packed.front()->box;
    const float x = (aimed.pmin.x + aimed.pmax.x) / 2, y = (aimed.pmin.y + aimed.pmax.y) / 2;
    RayServerRay r = boxRay(TracePoint(x, y, -2.0), Vector(0, 0, 1));
    ASSERT_EQ(tree.intersect(0, r), 1);
    const double z = r.origin.z + r.hitDistance - 0.02;
    packed.emplace_back(new PackedCube(Vector(x - 0.01f, y - 0.01f, float(z)), Vector(x + 0.01f, y + 0.01f, float(z) + 0.01f)));
    tree.insert(packed.back().get(), &owner, 9999);
    RayServerRay again = boxRay(TracePoint(x, y, -2.0), Vector(0, 0, 1));
    ASSERT_EQ(tree.intersect(0, again), 1);
    EXPECT_EQ(again.hitID, 9999u);
    EXPECT_EQ(again.hitPrimitive, packed.back().get());
}

TEST(PrimitiveTreeThreads, RemovalDuringQueriesRestartsThem) {
    Manager manager;
    manager.recording = false;
    StaticTree tree;
    tree.prepare(4, &manager, nullptr);
    std::vector<std::unique_ptr<CubeGenerator>> generators;
    for (int i = 0; i < 8; ++i) {
        generators.emplace_back(new CubeGenerator(Vector(float(i) * 3, 0, 0), Vector(float(i) * 3 + 2, 2, 1), 4));
        tree.insert(generators.back().get(), nullptr, i + 1);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, queries{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 rng{unsigned(t)};
            std::uniform_int_distribution<int> which(0, 7);
            while (!stop.load() || queries.load() < 300) {
                const int g = which(rng);
                RayServerRay r = boxRay(TracePoint(g * 3 + 0.2, 0.2, -5), Vector(0, 0, 1));
                tree.intersect(t, r);
                // A query that passed the generator's node before its geometry went may miss.
                if (r.hitDistance != 5.0 && r.hitDistance < 1e17) ++wrong;
                ++queries;
            }
        });
    // Each round generates one generator's geometry (if a query has not) and drops it again.
    for (int round = 0; round < 200; ++round) {
        const int g = round % 8;
        RayServerRay mine = boxRay(TracePoint(g * 3 + 0.2, 0.2, -5), Vector(0, 0, 1));
        tree.intersect(3, mine);
        EXPECT_EQ(manager.evict(3, generators[size_t(g)].get()), 1);
    }
    stop = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(tree.modifications(), 200);
    for (int g = 0; g < 8; ++g) {
        RayServerRay r = boxRay(TracePoint(g * 3 + 0.2, 0.2, -5), Vector(0, 0, 1));
        EXPECT_EQ(tree.intersect(0, r), 1) << g;
        EXPECT_EQ(r.hitDistance, 5.0) << g;
    }
}

}  // namespace
}  // namespace primtest
