// Points, multipoints and streaks: top primitives per motion interval, their bounds without
// leaves, expansion into pooled leaves numbered per particle, matching by id across an interval,
// and the per-particle data that hits read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "geometry/simple/particles/plugin/ParticleRandom.h"
#include "geometry/simple/tests/ParticleScene.h"
#include "qutils/PerParticleData.h"

namespace {

using namespace simpletest;

// A wide field of view on a two-pixel image: the pixel factor sin(0.75) = 0.681639 differs
// clearly from tan(0.75) = 0.931596. With the camera 10 above a particle at the origin and a
// point size of 0.2, its disk has the radius 0.681639 * 10 * 0.5 * 0.2 = 0.681639.
constexpr float kDiskRadius = 0.681638777f;

void wideCamera(ParticleScene& s) {
    s.renderer().frame.fov = 1.5f;
    s.renderer().frame.imgWidth = 2;
    s.renderer().frame.cameraPos = TracePoint(0, 0, 10);
    s.set("point_size", ParamItem::fromFloat(0.2f));
}

QuilPerParticleDataInterface* particleData(const IntersectionData& record) {
    return static_cast<QuilPerParticleDataInterface*>(
        PluginBase::getInterface(record.shadeInstance, QuilPerParticleDataInterface::interfaceID));
}

TEST(ParticleTopPrimitives, PointsAreCameraFacingDisksOfThePixelRadius) {
    ParticleScene s(6);
    wideCamera(s);
    s.set("positions", ParamItem::vectorList({{9, 9, 9}, {0, 0, 0}}));
    s.set("ids", ParamItem::intList({0, 1}));
    s.begin();
    ParticleDynamicInstance* node = s.dynamicNode();
    ASSERT_NE(node->staticDisks, nullptr);
    EXPECT_EQ(s.collector().primitiveCount(), 1);

    // Bounds come first and without leaves: the disk's centre plus and minus its radius.
    const StaticBox box = node->staticDisks->bbox();
    EXPECT_EQ(node->staticDisks->leafCount(), 0);
    EXPECT_NEAR(box.pmax.x, kDiskRadius, 1e-6f);
    EXPECT_NEAR(box.pmin.z, -kDiskRadius, 1e-6f);

    struct Case {
        float x;
        int hit;
    } cases[] = {{0.0f, 1}, {0.67f, 1}, {-0.67f, 1}, {0.70f, 0}, {0.9f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        RayRecord ray = makeRay({c.x, 0, 10}, {0, 0, -1});
        IntersectionData record;
        ASSERT_EQ(s.trace(ray, record), c.hit);
        if (!c.hit) continue;
        EXPECT_DOUBLE_EQ(ray.hitDistance, 10.0);
        EXPECT_EQ(hitPrimitiveOf(ray)->getPrimitiveType(), 0x701);
        EXPECT_EQ(record.particleIndex[0], 0);
        EXPECT_EQ(record.particleIndex[1], 0);
        EXPECT_EQ(record.normal, Vector(0, 0, 1));
        EXPECT_EQ(record.point, TracePoint(c.x, 0, 0));
    }
    EXPECT_EQ(node->staticDisks->leafCount(), 1);
}

TEST(ParticleTopPrimitives, OneElementListRendersNothing) {
    ParticleScene s(6);
    s.set("positions", ParamItem::vectorList({{0, 0, 0}}));
    s.begin();
    ParticleDynamicInstance* node = s.dynamicNode();
    const StaticBox box = node->staticDisks->bbox();
    EXPECT_EQ(box.pmin, Vector(1e20f, 1e20f, 1e20f));
    EXPECT_EQ(box.pmax, Vector(-1e20f, -1e20f, -1e20f));
    EXPECT_EQ(node->staticDisks->generateChildren(&s.collector(), 0), 0);
    EXPECT_EQ(node->staticDisks->leafCount(), 0);
}

TEST(ParticleTopPrimitives, TopPrimitivesPerMotionInterval) {
    struct Case {
        int type;
        int samples;
        int kind;
    } cases[] = {{6, 1, 0x701}, {6, 3, 0x801}, {3, 3, 0x801}, {9, 1, 0x702}, {4, 3, 0x802}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " with " << c.samples);
        ParticleScene s(c.type);
        s.set("positions", ParamItem::vectorList({{0, 0, 0}, {0, 0, 0}}));
        s.set("ids", ParamItem::intList({0, 1}));
        s.set("velocities", ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}}));
        s.begin();
        ParticleDynamicInstance* node = s.dynamicNode(std::vector<TraceTransform>(size_t(c.samples), TraceTransform(1)));
        const bool disks = c.type == 3 || c.type == 6;
        EXPECT_EQ(s.collector().primitiveCount(), c.samples == 1 ? 1 : c.samples - 1);
        EXPECT_EQ(node->staticDisks != nullptr, disks && c.samples == 1);
        EXPECT_EQ(node->staticStreaks != nullptr, !disks && c.samples == 1);
        EXPECT_EQ(node->movingDisks.count(), disks && c.samples > 1 ? c.samples - 1 : 0);
        EXPECT_EQ(node->movingStreaks.count(), !disks && c.samples > 1 ? c.samples - 1 : 0);
        GenericPrimitive* top = s.collector().primitiveAt(0);
        top->expand(nullptr, 0, s.raycaster());
        ASSERT_EQ(s.collector().childCount(top), 1);
        RayRecord ray = makeRay({0, 0, 10}, {0, 0, -1});
        IntersectionData record;
        if (!disks) ray.origin.x = -0.4;  // streaks trail behind the particle
        ASSERT_EQ(s.trace(ray, record), 1);
        EXPECT_EQ(hitPrimitiveOf(ray)->getPrimitiveType(), c.kind);
    }
}

// Ids 1, 2 sit at index 0 of their lists; id 2 is gone by the end, so id 3 is particle number 1.
TEST(ParticleTopPrimitives, MovingParticlesMatchedById) {
    ParticleScene s(6);
    wideCamera(s);
    s.keys("positions", ParamItem::vectorList({{5, 5, 0}, {3, 0, 0}, {0, 0, 0}}),
           ParamItem::vectorList({{5, 5, 0}, {0, 0, 0}, {8, 0, 0}}));
    s.keys("ids", ParamItem::intList({1, 2, 3}), ParamItem::intList({2, 3, 4}));
    s.set("colors", colorList({{0, 0, 0}, {0.1f, 0, 0}, {0.2f, 0, 0}, {0.3f, 0, 0}}));
    s.begin();
    ParticleDynamicInstance* node = s.dynamicNode({TraceTransform(1), TraceTransform(1)});
    ASSERT_EQ(node->movingDisks.count(), 1);
    auto* top = node->movingDisks[0];
    const int expanded = top->generateChildren(&s.collector(), 0);
    EXPECT_EQ(top->leafCount(), 1);
    EXPECT_EQ(expanded, int(sizeof(MovingDisk)));
    const MovingDisk& leaf = top->getLeaves().head->object;
    EXPECT_EQ(int(leaf.primitiveId), top->getFirstLeafIndex() + 1);
    EXPECT_EQ(s.collector().reserveIds(0), top->getFirstLeafIndex() + 2);  // two numbers taken
    top->freeChildren(&s.collector(), 0);

    RayRecord ray = makeRay({0, 0, 10}, {0, 0, -1});
    ray.time = 0.5f;
    IntersectionData record;
    ASSERT_EQ(s.trace(ray, record), 1);
    EXPECT_EQ(record.particleIndex[0], 1);
    QuilContext rc;
    rc.setRayResult(record, 1);
    ASSERT_NE(particleData(record), nullptr);
    EXPECT_EQ(particleData(record)->getParticleColor(rc), Color(0.2f, 0, 0));
    RayRecord gone = makeRay({3, 0, 10}, {0, 0, -1});
    gone.time = 0.1f;
    EXPECT_EQ(s.trace(gone, record), 0);
}

// Copies scatter by the particle's id: copy k at P + multi radius * rho (sin t cos p,
// sin t sin p, cos t) with t = pi u1, p = 2 pi u2, rho = u3 drawn from the id's sequence. For id
// 7 at (1, 2, 3) with radius 0.5 (values from an independent evaluation of the sequence):
TEST(ParticleTopPrimitives, MultipointCopiesComeFromTheId) {
    const Vector expected[3] = {{1, 2, 3}, {1.04723321f, 2.10671427f, 3.31024846f}, {0.97549852f, 2.01181567f, 2.9223114f}};
    for (int frame = 0; frame < 2; ++frame) {
        ParticleScene s(3);
        s.set("positions", ParamItem::vectorList({{0, 0, 0}, {1, 2, 3}}));
        s.set("ids", ParamItem::intList({0, 7}));
        s.set("multi_count", ParamItem::fromInt(3));
        s.set("multi_radius", ParamItem::fromFloat(0.5f));
        s.begin();
        ParticleDynamicInstance* node = s.dynamicNode();
        auto* top = node->staticDisks;
        top->generateChildren(&s.collector(), 0);
        ASSERT_EQ(top->leafCount(), 3);
        std::vector<Vector> centres(3);
        for (auto* n = top->getLeaves().head; n; n = n->next) {
            const int k = int(n->object.primitiveId) - top->getFirstLeafIndex();
            ASSERT_GE(k, 0);
            ASSERT_LT(k, 3);
            EXPECT_EQ(top->particleOfLeaf(int(n->object.primitiveId)), 0);
            centres[size_t(k)] = n->object.centre;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(centres[size_t(k)].x, expected[k].x, 2e-6f) << k;
            EXPECT_NEAR(centres[size_t(k)].y, expected[k].y, 2e-6f) << k;
            EXPECT_NEAR(centres[size_t(k)].z, expected[k].z, 2e-6f) << k;
        }
        top->freeChildren(&s.collector(), 0);
        EXPECT_EQ(top->leafCount(), 0);
    }
}

// The copies' sequence stirs its state with the upper bits of sin of arguments up to 2^47: they
// must be the C library's bits, near zero, near a change of those bits and at every magnitude.
TEST(ParticleTopPrimitives, CopySequenceSinBitsAreTheLibrarys) {
    auto libraryBits = [](int64_t n) {
        const double y = std::sin(double(n));
        uint64_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        return uint32_t(bits >> 32);
    };
    std::vector<int64_t> arguments = {0, 1, -1, 3, 355, -355, 1 << 20, -(1 << 20), (int64_t(1) << 20) + 1,
                                      103993, 833719, int64_t(1) << 40, (int64_t(1) << 47) - 1,
                                      -(int64_t(1) << 47)};
    std::mt19937_64 rng(11);
    for (int i = 0; i < 200000; ++i) arguments.push_back(int64_t(rng()) >> (16 + i % 40));
    int wrong = 0;
    for (int64_t n : arguments)
        if (ParticleRandom::sinHighBits(n) != libraryBits(n) && ++wrong < 5) ADD_FAILURE() << "sin(" << n << ")";
    EXPECT_EQ(wrong, 0);
}

// Streaks trail behind the particle: velocity (1, 0, 0) per frame and tail length 1 give a
// ribbon of length 0.8 from the particle towards -x; the hit parameter is the way along it.
TEST(ParticleTopPrimitives, StreakHitParameter) {
    ParticleScene s(9);
    s.set("positions", ParamItem::vectorList({{0, 0, 0}, {0, 0, 0}}));
    s.set("ids", ParamItem::intList({0, 1}));
    s.set("velocities", ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}}));
    s.set("line_width", ParamItem::fromFloat(100));
    s.begin();
    s.dynamicNode();
    for (const auto& c : {std::make_pair(-0.4, 0.5f), std::make_pair(-0.8, 1.0f), std::make_pair(-0.2, 0.25f)}) {
        RayRecord ray = makeRay({c.first, 0, 10}, {0, 0, -1});
        IntersectionData record;
        ASSERT_EQ(s.trace(ray, record), 1);
        EXPECT_FLOAT_EQ(record.hitParam, c.second);
    }
    RayRecord ahead = makeRay({0.1, 0, 10}, {0, 0, -1});
    IntersectionData record;
    EXPECT_EQ(s.trace(ahead, record), 0);
}

// Lists shorter than the positions: the particles every list the build reads reaches are
// built. Ids are read only to seed the copies of multipoints and multistreaks (and to match
// particles across an interval); without ids nothing is built.
TEST(ParticleTopPrimitives, ListsOfOtherLengths) {
    struct Case {
        std::vector<int> ids;
        std::vector<Vector> velocities;
        int type;
        int leaves;
    } cases[] = {
        {{0, 1}, {}, 6, 2},        {{}, {}, 6, 0},        {{0, 1, 2, 3, 4}, {}, 6, 2},
        {{0, 1}, {}, 3, 1},        {{0, 1}, {}, 4, 1},    {{}, {}, 9, 0},
        {{0, 1, 2}, {{0, 0, 0}, {1, 0, 0}}, 9, 1},        {{0, 1}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 9, 2},
    };
    for (const Case& c : cases) {
        ParticleScene s(c.type);
        s.set("positions", ParamItem::vectorList({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}));
        if (!c.ids.empty()) s.set("ids", ParamItem::intList(c.ids));
        if (!c.velocities.empty()) s.set("velocities", ParamItem::vectorList(c.velocities));
        s.begin();
        s.dynamicNode();
        GenericPrimitive* registered = s.collector().primitiveAt(0);
        registered->expand(nullptr, 0, s.raycaster());
        EXPECT_EQ(s.collector().childCount(registered), c.leaves);
    }
}

TEST(ParticleTopPrimitives, PerParticleChannels) {
    ParticleScene s(6);
    s.set("positions", ParamItem::vectorList({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    s.set("ids", ParamItem::intList({0, 1, 2}));
    s.set("emission_pp", colorList({{9, 9, 9}, {1, 2, 3}, {4, 5, 6}}));
    s.set("user_color_pp_5", colorList({{9, 9, 9}, {0, 0, 1}, {0, 1, 0}}));
    s.set("age_pp", ParamItem::floatList({9, 10, 20}));
    s.set("user_float_pp_1", ParamItem::floatList({9, 11, 21}));
    s.set("user_float_pp_5", ParamItem::floatList({9, 15, 25}));
    s.begin();
    s.dynamicNode();
    RayRecord ray = makeRay({0, 0, 10}, {0, 0, -1});
    IntersectionData record;
    ASSERT_EQ(s.trace(ray, record), 1);
    QuilPerParticleDataInterface* data = particleData(record);
    ASSERT_NE(data, nullptr);
    QuilContext rc;
    rc.setRayResult(record, 1);
    const int particle = record.particleIndex[0];
    ASSERT_TRUE(particle == 0 || particle == 1);
    const Color emission = particle == 0 ? Color(1, 2, 3) : Color(4, 5, 6);
    EXPECT_EQ(data->getColorChannel(rc, 2), emission);
    EXPECT_EQ(data->getColorChannel(rc, 7), particle == 0 ? Color(0, 0, 1) : Color(0, 1, 0));
    EXPECT_EQ(data->getParticleColor(rc), Color());  // no colour list
    EXPECT_EQ(data->getColorChannel(rc, 8), Color());
    EXPECT_EQ(data->getFloatChannel(rc, 0), particle == 0 ? 10.0f : 20.0f);
    EXPECT_EQ(data->getFloatChannel(rc, 3), 0.0f);  // no channel 3, even with every list filled
    EXPECT_EQ(data->getFloatChannel(rc, 4), particle == 0 ? 11.0f : 21.0f);
    EXPECT_EQ(data->getFloatChannel(rc, 8), particle == 0 ? 15.0f : 25.0f);
    EXPECT_EQ(data->getFloatChannel(rc, 9), 0.0f);

    // A particle number beyond the lists reads zero.
    IntersectionData beyond = record;
    beyond.particleIndex[0] = beyond.particleIndex[1] = 5;
    rc.setRayResult(beyond, 1);
    EXPECT_EQ(data->getColorChannel(rc, 2), Color());
    EXPECT_EQ(data->getFloatChannel(rc, 0), 0.0f);
}

}  // namespace
