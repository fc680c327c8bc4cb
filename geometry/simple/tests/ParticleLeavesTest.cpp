// Disk and streak leaves called the way the raycaster calls them: set up once, then
// intersected, bounded and split; they come from and go back to their block pools.
#include <gtest/gtest.h>

#include "geometry/simple/particles/Disks.h"
#include "geometry/simple/particles/Streaks.h"

namespace {

using namespace QUtils;

// Starts at z = 5 and looks straight down, so a hit in the plane z = 0 has distance 5.
RayRecord downRay(float x, float y, float time = 0.0f) {
    RayRecord ray;
    ray.origin = TracePoint(x, y, 5);
    ray.dir = Vector(0, 0, -1);
    ray.time = time;
    return ray;
}

// A unit disk at the origin facing +z (normal given unnormalised).
void unitDisk(StaticDisk& disk) { disk.setup(Vector(0, 0, 0), Vector(0, 0, 2), 1.0f); }

// Start point (0, 0, 0), extending along +x for 4, facing a camera up the z axis.
void streakAlongX(StaticStreak& streak, float halfWidth = 1.0f) {
    // The streak lies in z = 0 and covers x from 0 to 4 and y from -halfWidth to halfWidth.
    streak.setup(Vector(0, 0, 0), Vector(1, 0, 0), 4.0f, Vector(0, 0, 10), halfWidth);
}

TEST(ParticleLeaves, TypeCodes) {
    StaticDisk sd;
    MovingDisk md;
    StaticStreak ss;
    MovingStreak ms;
    EXPECT_EQ(sd.getPrimitiveType(), 1793);
    EXPECT_EQ(ss.getPrimitiveType(), 1794);
    EXPECT_EQ(md.getPrimitiveType(), 2049);
    EXPECT_EQ(ms.getPrimitiveType(), 2050);
    // A leaf has no children to make or free, so both calls return 0 even for a null argument.
    EXPECT_EQ(sd.isGenerator(), 0);
    EXPECT_EQ(sd.generateChildren(nullptr, 0), 0);
    EXPECT_EQ(sd.freeChildren(nullptr, 0), 0);
}

TEST(ParticleLeaves, DiskHits) {
    StaticDisk disk;
    unitDisk(disk);
    // Set by hand, as no collector numbers the leaf here. It is the number that skipID is compared
    // with and that a hit reports in hitID.
    disk.primitiveId = 12;
    Vector n;
    // The ray was never intersected: a static disk's normal does not depend on the hit. setup()
    // has turned (0, 0, 2) into unit length.
    disk.getGeomNormal(&n, downRay(0, 0));
    EXPECT_EQ(n, Vector(0, 0, 1));

    struct Case {
        const char* what;
        RayRecord ray;
        // The limits differ in kind. The rim counts as inside, while (0.8, 0.8) is about 1.13 from
        // the centre and misses. A hit at exactly the best distance is accepted, so a later leaf
        // replaces an equal one, but a hit at exactly tmin or tmax is rejected.
        int hit;
    } cases[] = {
        {"centre", downRay(0, 0), 1},
        {"on the rim", downRay(1, 0), 1},
        {"outside the radius", downRay(0.8f, 0.8f), 0},
        {"parallel to the plane", [] { RayRecord r = downRay(0, 0); r.origin.z = 0; r.dir = Vector(1, 0, 0); return r; }(), 0},
        {"leaving the disk", [] { RayRecord r = downRay(0, 0); r.skipID = 12; return r; }(), 0},
        {"at exactly the best distance", [] { RayRecord r = downRay(0, 0); r.hitDistance = 5.0; return r; }(), 1},
        {"beyond the best distance", [] { RayRecord r = downRay(0, 0); r.hitDistance = 4.5; return r; }(), 0},
        {"at the interval's start", [] { RayRecord r = downRay(0, 0); r.tmin = 5.0; return r; }(), 0},
        {"at the interval's end", [] { RayRecord r = downRay(0, 0); r.tmax = 5.0; return r; }(), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(disk.intersect(c.ray), c.hit);
        if (!c.hit) continue;
        EXPECT_DOUBLE_EQ(c.ray.hitDistance, 5.0);
        EXPECT_EQ(c.ray.hitPrimitive, &disk);
        EXPECT_EQ(c.ray.hitID, 12u);
    }
}

TEST(ParticleLeaves, MovingDiskWithinItsInterval) {
    // From x = 0 at time 0.2 to x = 2 at time 0.8, normal turning from +z towards +x.
    MovingDisk moving;
    moving.setup(Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 0, 3), Vector(1, 0, 1), 1.0f, 1.0f, 0.2f, 0.8f);
    StaticDisk start;
    start.setup(Vector(0, 0, 0), Vector(0, 0, 3), 1.0f);
    // At the interval's start the moving disk must agree with a static one, down to the exact
    // distance. With y = 0.3 the rim is at x = 0.954 (the root of 1 - 0.09), so 0, 0.5 and -0.5
    // hit and the others miss.
    for (float x : {0.0f, 0.5f, 0.99f, 1.01f, 1.5f, -0.5f}) {
        SCOPED_TRACE(x);
        RayRecord a = downRay(x, 0.3f, 0.2f), b = downRay(x, 0.3f, 0.2f);
        EXPECT_EQ(moving.intersect(a), start.intersect(b));
        EXPECT_EQ(a.hitDistance, b.hitDistance);
    }
    // The first two rays aim at the disk's start and end centres, so only their times, outside 0.2
    // to 0.8, make them miss. The third shows that the end time still counts: the tilted plane
    // through (2, 0, 0) has z = -0.5 at x = 2.5, which is 0.707 from the centre and within the
    // radius.
    RayRecord before = downRay(0, 0, 0.1f), after = downRay(2, 0, 0.9f), end = downRay(2.5f, 0, 0.8f);
    EXPECT_EQ(moving.intersect(before), 0);
    EXPECT_EQ(moving.intersect(after), 0);
    EXPECT_EQ(moving.intersect(end), 1);
    Vector n;
    // The ray's time selects the normal; at 0.8 it is (1, 0, 1) brought to unit length.
    moving.getGeomNormal(&n, downRay(0, 0, 0.8f));
    EXPECT_NEAR(n.x, 0.70710678f, 1e-6f);
    EXPECT_NEAR(n.z, 0.70710678f, 1e-6f);
}

// hitParam is the hit's place along the length, from 0 at the start point to 1 at the far end: x =
// 1 on a streak of length 4 gives 0.25. Both ends and the side edges count as hits, so (1, -1) is
// still inside.
TEST(ParticleLeaves, StreakHitsAndHitParameter) {
    StaticStreak streak;
    streakAlongX(streak);
    EXPECT_EQ(streak.shape.normal, Vector(0, 0, 1));
    struct Case {
        float x, y;
        int hit;
        float param;
    } cases[] = {
        {0, 0, 1, 0.0f}, {4, 0, 1, 1.0f}, {2, 0.5f, 1, 0.5f}, {1, -1, 1, 0.25f},
        {2, 1.5f, 0, 0}, {4.5f, 0, 0, 0}, {-0.5f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        RayRecord ray = downRay(c.x, c.y);
        EXPECT_EQ(streak.intersect(ray), c.hit);
        if (c.hit) {
            EXPECT_FLOAT_EQ(ray.hitParam, c.param);
        }
    }
    // This ray lies in the streak's own plane and runs across it, yet a parallel ray has no single
    // crossing point and must miss.
    RayRecord parallel = downRay(0, 0);
    parallel.origin.z = 0;
    parallel.dir = Vector(0, 1, 0);
    EXPECT_EQ(streak.intersect(parallel), 0);

    // No direction: a streak that is never hit.
    StaticStreak still;
    still.setup(Vector(0, 0, 0), Vector(0, 0, 0), 4.0f, Vector(0, 0, 10), 1.0f);
    RayRecord ray = downRay(0, 0);
    EXPECT_EQ(still.intersect(ray), 0);
}

TEST(ParticleLeaves, MovingStreakWidens) {
    MovingStreak streak;
    streak.setup(Vector(0, 0, 0), Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0), 4.0f, 4.0f, Vector(0, 0, 10),
                 Vector(0, 0, 10), 1.0f, 3.0f, 0.0f, 1.0f);
    // The half width grows from 1 to 3 over the interval, so y = 2 is inside at time 1 and outside
    // at time 0. The third ray aims at the middle line and misses only because time 1.5 is past
    // the interval.
    RayRecord atEnd = downRay(2, 2, 1.0f), atStart = downRay(2, 2, 0.0f), outside = downRay(2, 0, 1.5f);
    EXPECT_EQ(streak.intersect(atEnd), 1);
    EXPECT_FLOAT_EQ(atEnd.hitParam, 0.5f);
    EXPECT_EQ(streak.intersect(atStart), 0);
    EXPECT_EQ(streak.intersect(outside), 0);
}

TEST(ParticleLeaves, BoundsAndSplits) {
    StaticDisk disk;
    unitDisk(disk);
    StaticBox left, right;
    // The disk's box is padded by the radius on every axis, even along its normal. The split cuts
    // x at 0.25 and leaves y and z whole in both halves.
    disk.splitBBox(0, 0.25f, left, right);
    EXPECT_EQ(left.pmin, Vector(-1, -1, -1));
    EXPECT_EQ(left.pmax, Vector(0.25f, 1, 1));
    EXPECT_EQ(right.pmin, Vector(0.25f, -1, -1));
    EXPECT_EQ(right.pmax, Vector(1, 1, 1));

    StaticStreak streak;
    streakAlongX(streak);
    // Unlike the disk's, this box is tight around the corners, so it has no thickness in z.
    const StaticBox sb = streak.bbox();
    EXPECT_EQ(sb.pmin, Vector(0, -1, 0));
    EXPECT_EQ(sb.pmax, Vector(4, 1, 0));

    // Centre 0 -> (2, 0, 0) and radius 1 -> 2 over [0.2, 0.8]: rates 10/3 and 5/3; at time 0
    // the centre is at -2/3 and the radius 2/3.
    MovingDisk moving;
    moving.setup(Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 0, 1), Vector(0, 0, 1), 1.0f, 2.0f, 0.2f, 0.8f);
    const MovingBox mb = moving.bbox();
    EXPECT_FLOAT_EQ(mb.t0, 0.2f);
    EXPECT_FLOAT_EQ(mb.t1, 0.8f);
    // The box at time t is the position box plus t times the rate box. At t = 0.2, x runs from
    // -4/3 + 1/3 = -1 to 0 + 1 = 1, which is the disk at its start. The rates in x are 10/3 less
    // and plus 5/3, so 5/3 to 5.
    EXPECT_NEAR(mb.position.pmin.x, -4.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(mb.position.pmax.x, 0.0f, 1e-5f);
    EXPECT_NEAR(mb.position.pmax.y, 2.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(mb.velocity.pmin.x, 5.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(mb.velocity.pmax.x, 5.0f, 1e-5f);
    EXPECT_NEAR(mb.velocity.pmax.y, 5.0f / 3.0f, 1e-5f);
    // Splitting by rate separates slow from fast motion: 2 lies between 5/3 and 5, and the
    // position box is passed on unchanged.
    MovingBox lo, hi;
    moving.splitBBox(4 + 0, 2.0f, lo, hi);  // the rate box's x
    EXPECT_EQ(lo.velocity.pmax.x, 2.0f);
    EXPECT_EQ(hi.velocity.pmin.x, 2.0f);
    EXPECT_EQ(lo.position.pmin, mb.position.pmin);

    // A moving streak's corners at both ends: from x in [0, 4] to [2, 6] over [0, 1].
    MovingStreak ms;
    ms.setup(Vector(0, 0, 0), Vector(2, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0), 4.0f, 4.0f, Vector(0, 0, 1),
             Vector(0, 0, 1), 1.0f, 1.0f, 0.0f, 1.0f);
    // Every corner moves by 2 in x over one unit of time, so the rate box shrinks to a point. The
    // interval starts at 0, so the position box is simply the streak at its start.
    const MovingBox msb = ms.bbox();
    EXPECT_EQ(msb.position.pmin, Vector(0, -1, 0));
    EXPECT_EQ(msb.position.pmax, Vector(4, 1, 0));
    EXPECT_EQ(msb.velocity.pmin, Vector(2, 0, 0));
    EXPECT_EQ(msb.velocity.pmax, Vector(2, 0, 0));
}

TEST(ParticleLeaves, LeavesComeFromAndReturnToTheirPools) {
    StaticDiskList disks;
    MovingStreakList streaks;
    // Enough leaves to need more than one chunk in each pool. The streaks are never set up, as
    // only their storage is tested.
    for (int i = 0; i < 5000; ++i) {
        StaticDisk* d = disks.push();
        d->setup(Vector(float(i), 0, 0), Vector(0, 0, 1), 0.5f);
        d->primitiveId = uint32_t(i);
        streaks.push();
    }
    // A leaf's chunk can be found from its address and names its owning pool, which is how storage
    // finds its way back.
    EXPECT_EQ(BlockPool::chunkOf(disks.head)->owner, &StaticDiskList::pool());
    EXPECT_GT(StaticDiskList::pool().chunkCount(), 1u);
    EXPECT_GT(MovingStreakList::pool().chunkCount(), 1u);
    // push() adds at the head, so the head is the last disk, centred at x = 4999.
    RayRecord ray = downRay(4999, 0);
    EXPECT_EQ(disks.head->object.intersect(ray), 1);
    disks.clear();
    streaks.clear();
    // The pools are shared by all lists of a type, so a count of 0 also needs every other list of
    // that type to be empty by now.
    EXPECT_EQ(StaticDiskList::pool().chunkCount(), 0u);
    EXPECT_EQ(MovingStreakList::pool().chunkCount(), 0u);
}

}  // namespace
