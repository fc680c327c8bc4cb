// Hair strands and segments: segment IDs and expansion, the ribbon test (single rays and
// bundles, static and moving), hit coordinates, normals, closest-approach parameters, bounds
// and splits. The fixture strand runs along x; its radius r makes the ribbon, seen from below
// along +z, the band |y| <= r with its P + S edge at y = -r.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/hair/HairPrimitives.h"
#include "geometry/hair/HairSplit.h"

using namespace QUtils;

namespace {

// Four cross-section samples and a vertex count per strand ID.
class FakeGenerator : public HairGeneratorBase {
public:
    int getNumSides() override { return 4; }
    int getNumKnots(int) override { return knots; }
    int getDefaultNumKnots() override { return knots; }
    void getSideTables(float*& c, float*& s) override {
        c = cosines;
        s = sines;
    }
    int useFlatNormals() override { return flat; }

    int knots = 2;
    int flat = 0;
    float cosines[4] = {1, 0, -1, 0};
    float sines[4] = {0, 1, 0, -1};
};

constexpr float kRadius = 0.1f;

// A static strand of n vertices at x = 0, 1, 2 ... on the x axis.
struct StaticFixture {
    FakeGenerator generator;
    StaticHairStrandList list;
    StaticHairStrand* strand;
    std::vector<Vector> P, U, V;
    OnDemandRaycaster raycaster;

    explicit StaticFixture(int n = 2, uint32_t id = 40) {
        generator.knots = n;
        for (int k = 0; k < n; ++k) {
            P.push_back(Vector(float(k), 0, 0));
            U.push_back(Vector(0, kRadius, 0));
            V.push_back(Vector(0, 0, kRadius));
        }
        strand = list.push();
        strand->primitiveId = id;
        strand->generator = &generator;
        strand->positions = P.data();
        strand->uAxes = U.data();
        strand->vAxes = V.data();
    }
    ~StaticFixture() {
        strand->segments.clear();
        list.clear();
    }
    StaticHairSegmentLine& expandFirst() {
        strand->generateChildren(&raycaster, 0);
        StaticHairSegmentLine* last = &strand->segments.tail->object;  // segment 0
        return *last;
    }
};

// The same strand moving along +y by `speed` per unit time over [t0, t1].
struct MovingFixture {
    FakeGenerator generator;
    MovingHairStrandList list;
    MovingHairStrand* strand;
    std::vector<Vector> P, U, V, dP, dU, dV;
    OnDemandRaycaster raycaster;

    MovingFixture(float t0, float t1, float speed) {
        for (int k = 0; k < 2; ++k) {
            P.push_back(Vector(float(k), 0, 0));
            U.push_back(Vector(0, kRadius, 0));
            V.push_back(Vector(0, 0, kRadius));
            dP.push_back(Vector(0, speed, 0));
            dU.push_back(Vector());
            dV.push_back(Vector());
        }
        strand = list.push();
        strand->primitiveId = 9;
        strand->generator = &generator;
        strand->t0 = t0;
        strand->t1 = t1;
        strand->positions = P.data();
        strand->uAxes = U.data();
        strand->vAxes = V.data();
        strand->positionVelocities = dP.data();
        strand->uAxisVelocities = dU.data();
        strand->vAxisVelocities = dV.data();
        strand->generateChildren(&raycaster, 0);
    }
    ~MovingFixture() {
        strand->segments.clear();
        list.clear();
    }
    MovingHairSegmentLine& segment() { return strand->segments.head->object; }
};

RayRecord upRay(double x, double y, double tmin = 0.0, double tmax = 1e18) {
    RayRecord r;
    r.origin = TracePoint(x, y, -5.0);
    r.dir = Vector(0, 0, 1);
    r.tmin = tmin;
    r.tmax = tmax;
    return r;
}

}  // namespace

TEST(HairStrand, SegmentIdsAreReservedOnceAndReused) {
    for (int n : {0, 1, 2, 5}) {
        SCOPED_TRACE(n);
        StaticFixture f(n);
        f.raycaster.reserveIds(100);
        const int expected = n > 1 ? n - 1 : 0;
        EXPECT_EQ(f.strand->generateChildren(&f.raycaster, 0), expected * kStaticHairSegmentSize);
        EXPECT_EQ(f.raycaster.reserveIds(0), 100 + expected);  // nothing reserved for 0 or 1 vertex
        std::vector<uint32_t> ids;
        f.strand->segments.forEach([&](StaticHairSegmentLine& s) { ids.push_back(s.primitiveId); });
        ASSERT_EQ(int(ids.size()), expected);
        for (int i = 0; i < expected; ++i) EXPECT_EQ(ids[size_t(i)], uint32_t(100 + expected - 1 - i));  // newest first
        EXPECT_EQ(f.raycaster.childCount(f.strand), expected);

        EXPECT_EQ(f.strand->freeChildren(&f.raycaster, 0), expected * kStaticHairSegmentSize);
        EXPECT_EQ(f.raycaster.childCount(f.strand), 0);
        f.strand->generateChildren(&f.raycaster, 0);
        std::vector<uint32_t> again;
        f.strand->segments.forEach([&](StaticHairSegmentLine& s) { again.push_back(s.primitiveId); });
        EXPECT_EQ(again, ids);
        EXPECT_EQ(f.raycaster.reserveIds(0), 100 + expected);
    }
}

TEST(HairSegment, StaticRibbonHitCases) {
    StaticFixture f;
    StaticHairSegmentLine& seg = f.expandFirst();
    EXPECT_EQ(seg.getPrimitiveType(), 2336);
    struct Case {
        const char* name;
        RayRecord ray;
        int result;
        float across, along;
    } cases[] = {
        {"centre line", upRay(0.25, 0.0), 2, 0.0f, 0.25f},
        {"grazing the P + S edge", upRay(0.5, -0.0999), 2, 0.999f, 0.5f},
        {"near the P - S edge", upRay(0.5, 0.05), 2, -0.5f, 0.5f},
        {"at the first vertex", upRay(1e-6, 0.0), 2, 0.0f, 1e-6f},
        {"at the second vertex", upRay(1.0 - 1e-6, 0.0), 2, 0.0f, 1.0f - 1e-6f},
        {"beside the ribbon", upRay(0.5, 0.11), 0, 0, 0},
        {"beyond the end", upRay(1.01, 0.0), 0, 0, 0},
        {"hit exactly at tMin", upRay(0.5, 0.0, 5.0, 10.0), 0, 0, 0},
        {"hit exactly at tMax", upRay(0.5, 0.0, 1.0, 5.0), 0, 0, 0},
        {"bounds in reverse order", upRay(0.5, 0.0, 10.0, 1.0), 2, 0.0f, 0.5f},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(seg.intersect(c.ray), c.result);
        if (!c.result) continue;
        EXPECT_DOUBLE_EQ(c.ray.hitDistance, 5.0);
        EXPECT_NEAR(c.ray.hitBary[0], c.across, 1e-4);
        EXPECT_NEAR(c.ray.hitBary[1], c.along, 1e-5);
        EXPECT_EQ(c.ray.hitBary[2], 0.0f);
        EXPECT_EQ(c.ray.hitPrimitive, &seg);
        EXPECT_EQ(c.ray.hitID, seg.primitiveId);
    }
    RayRecord current = upRay(0.5, 0.0);
    current.hitDistance = 5.0;
    EXPECT_EQ(seg.intersect(current), 0);
    RayRecord skipped = upRay(0.5, 0.0);
    skipped.skipID = seg.primitiveId;
    EXPECT_EQ(seg.intersect(skipped), 0);
}

TEST(HairSegment, MovingRibbonExistsOnlyWithinItsInterval) {
    MovingFixture f(0.5f, 1.0f, 2.0f);  // at time t the axis is at y = 2t
    MovingHairSegmentLine& seg = f.segment();
    EXPECT_EQ(seg.getPrimitiveType(), 4128);
    struct Case {
        float time;
        double y;
        int result;
    } cases[] = {{0.5f, 1.0, 2}, {1.0f, 2.0, 2}, {0.75f, 1.5, 2}, {0.75f, 1.0, 0}, {0.49f, 0.98, 0}, {1.01f, 2.02, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        RayRecord r = upRay(0.5, c.y);
        r.time = c.time;
        ASSERT_EQ(seg.intersect(r), c.result);
        if (c.result) {
            EXPECT_NEAR(r.hitBary[0], 0.0f, 1e-4);
            EXPECT_NEAR(r.hitBary[1], 0.5f, 1e-5);
        }
    }
    RayRecord skipped = upRay(0.5, 1.5);
    skipped.time = 0.75f;
    skipped.skipID = seg.primitiveId;
    EXPECT_EQ(seg.intersect(skipped), 0);
}

TEST(HairSegment, NormalsOfRoundAndFlatHair) {
    StaticFixture f;
    StaticHairSegmentLine& seg = f.expandFirst();
    for (float h : {-0.6f, 0.0f, 0.8f}) {
        SCOPED_TRACE(h);
        RayRecord r = upRay(0.5, -h * kRadius);
        ASSERT_EQ(seg.intersect(r), 2);
        Vector geom, shading;
        seg.getGeomNormal(&geom, r);
        seg.getNormal(&shading, r);
        // D x (D x d) with D = (1, 0, 0), d = (0, 0, 1): (0, 0, -1).
        EXPECT_NEAR(geom.z, -1.0f, 1e-6);
        // Round hair: h along S = (0, -1, 0), sqrt(1 - h^2) along the facing (0, 0, -1).
        EXPECT_NEAR(shading.x, 0.0f, 1e-5);
        EXPECT_NEAR(shading.y, -h, 1e-3);
        EXPECT_NEAR(shading.z, -std::sqrt(1.0f - h * h), 1e-3);
    }
    f.generator.flat = 1;
    Vector a, b;
    RayRecord left = upRay(0.5, 0.05), right = upRay(0.5, -0.05);
    seg.intersect(left);
    seg.intersect(right);
    seg.getNormal(&a, left);
    seg.getNormal(&b, right);
    EXPECT_EQ(a, b);
}

TEST(HairSegment, DegenerateNormalsStayFinite) {
    StaticFixture f;
    StaticHairSegmentLine& seg = f.expandFirst();
    RayRecord r = upRay(0.5, 0.0);
    r.hitBary[0] = 1.5f;  // beyond the edge: clamped
    r.hitBary[1] = 0.5f;
    Vector n;
    seg.getNormal(&n, r);
    EXPECT_NEAR(n.y, -1.0f, 1e-6);
    EXPECT_NEAR(n.z, 0.0f, 1e-6);
    // No radius: no side or facing vector; the plane's normal stands in.
    for (size_t k = 0; k < 2; ++k) f.U[k] = f.V[k] = Vector();
    r.hitBary[0] = 0.3f;
    seg.getNormal(&n, r);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    EXPECT_NEAR(n.z, -1.0f, 1e-6);
}

TEST(HairSegment, ClosestParameter) {
    StaticFixture f;
    StaticHairSegmentLine& seg = f.expandFirst();
    EXPECT_NEAR(seg.closestParameter(upRay(0.3, 0.05)), 0.3f, 1e-6);
    EXPECT_NEAR(seg.closestParameter(upRay(1.7, 0.0)), 1.7f, 1e-6);  // not clamped
    RayRecord parallel = upRay(0.0, 0.5);
    parallel.dir = Vector(1, 0, 0);
    EXPECT_EQ(seg.closestParameter(parallel), 0.0f);
    EXPECT_FLOAT_EQ(seg.strandParameter(0.5f), 0.5f);
    EXPECT_EQ(seg.pointAt(0.25f), Vector(0.25f, 0, 0));
}

TEST(HairSegment, BoundsAndSplits) {
    StaticFixture f;
    StaticHairSegmentLine& seg = f.expandFirst();
    StaticBox box = seg.bbox();
    EXPECT_EQ(box.pmin, Vector(0, -kRadius, -kRadius));
    EXPECT_EQ(box.pmax, Vector(1, kRadius, kRadius));

    StaticBox lower, upper;
    seg.splitBBox(0, 0.25f, lower, upper);
    EXPECT_EQ(lower.pmin, Vector(0, -kRadius, -kRadius));
    EXPECT_EQ(lower.pmax, Vector(0.25f, kRadius, kRadius));
    EXPECT_EQ(upper.pmin, Vector(0.25f, -kRadius, -kRadius));
    EXPECT_EQ(upper.pmax, Vector(1, kRadius, kRadius));

    // A plane beyond the segment: everything below, the upper half only the forced coordinate.
    seg.splitBBox(0, 5.0f, lower, upper);
    EXPECT_EQ(lower.pmin, box.pmin);
    EXPECT_EQ(lower.pmax, Vector(5.0f, kRadius, kRadius));
    EXPECT_EQ(upper.pmin, Vector(5.0f, 1e20f, 1e20f));
    EXPECT_EQ(upper.pmax, Vector(-1e20f, -1e20f, -1e20f));

    // The strand: the cube of half side r = sqrt((|U|^2 + |V|^2) / 2) around each vertex.
    StaticBox strandBox = f.strand->bbox();
    EXPECT_EQ(strandBox.pmin, Vector(-kRadius, -kRadius, -kRadius));
    EXPECT_EQ(strandBox.pmax, Vector(1 + kRadius, kRadius, kRadius));
    f.strand->splitBBox(1, 0.0f, lower, upper);
    EXPECT_EQ(lower.pmin, strandBox.pmin);
    EXPECT_EQ(lower.pmax, Vector(1 + kRadius, 0, kRadius));
    EXPECT_EQ(upper.pmin, Vector(-kRadius, 0, -kRadius));
    EXPECT_EQ(upper.pmax, strandBox.pmax);
}

// With its cross-section turned 45 degrees about the strand, the side samples P + U cos + V sin
// reach only r / sqrt(2) in y, while the ribbon test accepts hits out to r: rays near the edge
// must still reach the segment through the strand's box and the tree's splits.
TEST(HairStrand, BoxHoldsEveryHitOfItsSegments) {
    const float h = kRadius * std::sqrt(0.5f);
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "static");
        for (double y : {-0.075, -0.065, 0.065, 0.075, 0.095}) {
            SCOPED_TRACE(y);
            OnDemandRaycaster raycaster;
            RayRecord ray = upRay(0.5, y);
            int found = 0;
            if (moving) {
                MovingFixture f(0.0f, 1.0f, 0.0f);
                f.strand->freeChildren(&f.raycaster, 0);
                for (int k = 0; k < 2; ++k) f.U[k] = Vector(0, h, h), f.V[k] = Vector(0, -h, h);
                raycaster.addMovingBoxPrimitive(f.strand, nullptr, 9);
                ray.time = 0.5f;
                found = raycaster.traceDynamic(ray, nullptr);
                raycaster.freeAll();
            } else {
                StaticFixture f;
                for (int k = 0; k < 2; ++k) f.U[k] = Vector(0, h, h), f.V[k] = Vector(0, -h, h);
                raycaster.addStaticBoxPrimitive(f.strand, nullptr, 40);
                found = raycaster.traceDynamic(ray, nullptr);
                raycaster.freeAll();
                // The lower half of a split at y = 0 holds the hits at negative y, and so on.
                StaticBox lower, upper;
                f.strand->splitBBox(1, 0.0f, lower, upper);
                EXPECT_LE(y < 0 ? lower.pmin.y : upper.pmin.y, float(y));
                EXPECT_GE(y < 0 ? lower.pmax.y : upper.pmax.y, float(y));
            }
            EXPECT_EQ(found, 1);
            EXPECT_GT(std::fabs(ray.hitBary[0]), 0.6f);
        }
    }
}

TEST(HairSegment, MovingBoundsAndSplit) {
    MovingFixture f(0.5f, 1.0f, 2.0f);
    MovingHairSegmentLine& seg = f.segment();
    MovingBox box = seg.bbox();
    EXPECT_EQ(box.t0, 0.5f);
    EXPECT_EQ(box.t1, 1.0f);
    EXPECT_EQ(box.position.pmin, Vector(0, -kRadius, -kRadius));
    EXPECT_EQ(box.velocity.pmin, Vector(0, 2, 0));
    EXPECT_EQ(box.velocity.pmax, Vector(0, 2, 0));
    MovingBox lower, upper;
    seg.splitBBox(0, 0.5f, lower, upper);  // base x
    EXPECT_EQ(lower.position.pmax.x, 0.5f);
    EXPECT_EQ(upper.position.pmin.x, 0.5f);
    EXPECT_EQ(lower.velocity.pmin, Vector(0, 2, 0));
    EXPECT_EQ(lower.t0, 0.5f);
    EXPECT_EQ(lower.t1, 1.0f);
    seg.splitBBox(5, 3.0f, lower, upper);  // velocity y: every end below
    EXPECT_EQ(lower.velocity.pmax.y, 3.0f);
    EXPECT_EQ(upper.velocity.pmin.y, 3.0f);
    EXPECT_EQ(upper.position.pmax, Vector(-1e20f, -1e20f, -1e20f));
}

TEST(HairSegment, BundleAgreesWithSingleRays) {
    StaticFixture f(4);
    f.strand->generateChildren(&f.raycaster, 0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> along(-0.2f, 3.2f), across(-0.15f, 0.15f), tilt(-0.3f, 0.3f);
    for (int round = 0; round < 10; ++round) {
        RayBundle rays;
        HitBundle hits{};
        double tMin[rayBundleLanes], tMax[rayBundleLanes];
        uint8_t lanes[rayBundleLanes];
        unsigned count = 0;
        std::vector<RayRecord> singles(rayBundleLanes);
        for (int j = 0; j < rayBundleLanes; ++j) {
            rays.originX[j] = along(rng);
            rays.originY[j] = across(rng);
            rays.originZ[j] = -2.0f;
            rays.dirX[j] = tilt(rng);
            rays.dirY[j] = tilt(rng);
            rays.dirZ[j] = 1.0f;
            rays.time[j] = 0.0f;
            rays.skipID[j] = j % 9 == 0 ? f.strand->segments.head->object.primitiveId : 0xFFFFFFFFu;
            hits.distance[j] = 1e18;
            tMin[j] = 0.0;
            if (j % 3 != 2) lanes[count++] = uint8_t(j);
            RayRecord& r = singles[size_t(j)];
            r.origin = TracePoint(rays.originX[j], rays.originY[j], rays.originZ[j]);
            r.dir = Vector(rays.dirX[j], rays.dirY[j], rays.dirZ[j]);
            r.skipID = rays.skipID[j];
        }
        for (unsigned i = 0; i < count; ++i) tMax[i] = 1e18;
        int anyHit = 0;
        f.strand->segments.forEach([&](StaticHairSegmentLine& s) {
            anyHit |= s.intersectBundle(rays, hits, tMin, tMax, lanes, count);
            for (unsigned i = 0; i < count; ++i) s.intersect(singles[lanes[i]]);
        });
        int singleHit = 0;
        for (unsigned i = 0; i < count; ++i) {
            const int j = lanes[i];
            const RayRecord& r = singles[size_t(j)];
            const bool hit = r.hitPrimitive != nullptr;
            singleHit |= hit;
            ASSERT_EQ(hits.hit[j] == 1, hit) << "lane " << j;
            if (!hit) continue;
            EXPECT_EQ(hits.primitive[j], r.hitPrimitive);
            EXPECT_EQ(hits.hitID[j], r.hitID);
            EXPECT_NEAR(hits.distance[j], r.hitDistance, 1e-6);
            EXPECT_NEAR(hits.bary0[j], r.hitBary[0], 1e-4);
            EXPECT_NEAR(hits.bary1[j], r.hitBary[1], 1e-4);
            const StaticHairSegmentLine* s = static_cast<const StaticHairSegmentLine*>(r.hitPrimitive);
            EXPECT_NEAR(s->closestParameterBundle(rays, j), s->closestParameter(r), 1e-5);
        }
        EXPECT_EQ(anyHit, singleHit);
    }
    unsigned none = 0;
    RayBundle rays;
    HitBundle hits{};
    EXPECT_EQ(f.strand->segments.head->object.intersectBundle(rays, hits, nullptr, nullptr, nullptr, none), 0);
}

// The hit test reads end frames packed into each segment; on random rays through a bent,
// tapering strand it must find what the ribbon test finds on the strand's own arrays, to the
// bit, for every segment, static and moving, and a static segment's leaf record what the
// segment finds.
TEST(HairSegment, PackedFramesHitAsTheStrandArrays) {
    constexpr int kKnots = 12;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    StaticFixture still(kKnots);
    MovingFixture moving(0.2f, 0.8f, 0.0f);
    moving.generator.knots = kKnots;
    moving.strand->segments.clear();
    moving.P.clear();
    moving.U.clear();
    moving.V.clear();
    moving.dP.clear();
    moving.dU.clear();
    moving.dV.clear();
    for (int k = 0; k < kKnots; ++k) {
        const float r = k + 1 < kKnots ? kRadius * (1.0f - 0.05f * k) : 0.0f;  // the tip has no radius
        still.P[k] = Vector(0.5f * k, 0.3f * unit(rng), 0.3f * unit(rng));
        still.U[k] = Vector(0.2f * unit(rng) * r, r, 0.1f * r * unit(rng));
        still.V[k] = Vector(0.2f * unit(rng) * r, 0.1f * r * unit(rng), r);
        moving.P.push_back(still.P[k]);
        moving.U.push_back(still.U[k]);
        moving.V.push_back(still.V[k]);
        moving.dP.push_back(Vector(unit(rng), unit(rng), unit(rng)) * 0.2f);
        moving.dU.push_back(Vector(unit(rng), unit(rng), unit(rng)) * 0.01f);
        moving.dV.push_back(Vector(unit(rng), unit(rng), unit(rng)) * 0.01f);
    }
    MovingHairStrand& m = *moving.strand;
    m.positions = moving.P.data();
    m.uAxes = moving.U.data();
    m.vAxes = moving.V.data();
    m.positionVelocities = moving.dP.data();
    m.uAxisVelocities = moving.dU.data();
    m.vAxisVelocities = moving.dV.data();
    still.strand->generateChildren(&still.raycaster, 0);
    m.generateChildren(&moving.raycaster, 0);
    ASSERT_EQ(still.strand->segments.count, kKnots - 1);
    ASSERT_EQ(m.segments.count, kKnots - 1);

    int hits = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        RayRecord ray;
        const Vector target(2.75f + 3.0f * unit(rng), 0.3f * unit(rng), 0.3f * unit(rng));
        ray.dir = normalize(Vector(unit(rng), unit(rng), unit(rng)));
        const Vector from = target - ray.dir * 4.0f;
        ray.origin = TracePoint(from.x, from.y, from.z);
        ray.tmin = 0.0;
        ray.tmax = 1e18;
        ray.time = 0.5f * (unit(rng) + 1.0f);
        // The segment's own test against the ribbon test on the frames read from the strand.
        auto compare = [&](auto& seg, bool inTime, const SegmentEnds& fromStrand, bool quadTest) {
            RayRecord packed = ray;
            packed.hitDistance = 1e18;
            RibbonHit expected;
            const bool want =
                inTime && ribbon::intersect(fromStrand, ray.origin, ray.dir, ray.tmin, ray.tmax, 1e18, quadTest, expected);
            ASSERT_EQ(seg.intersect(packed) != 0, want);
            if (!want) return;
            ++hits;
            EXPECT_EQ(packed.hitDistance, expected.distance);
            EXPECT_EQ(packed.hitBary[0], expected.across);
            EXPECT_EQ(packed.hitBary[1], expected.along);
        };
        still.strand->segments.forEach([&](StaticHairSegmentLine& seg) {
            compare(seg, true, seg.ends(), false);
            // The record a tree's leaf keeps of the segment answers as the segment, skip ID
            // included.
            alignas(16) unsigned char record[StaticBunchPrimitive::inlineHitBytes];
            const StaticBunchPrimitive::InlineHitTest test = seg.packInlineHit(record);
            ASSERT_NE(test, nullptr);
            RayRecord direct = ray;
            if (trial % 5 == 0) direct.skipID = seg.primitiveId;
            RayRecord fromRecord = direct;
            ASSERT_EQ(test(record, &seg, fromRecord), seg.intersect(direct));
            EXPECT_EQ(fromRecord.hitDistance, direct.hitDistance);
            EXPECT_EQ(fromRecord.hitPrimitive, direct.hitPrimitive);
            EXPECT_EQ(fromRecord.hitID, direct.hitID);
            EXPECT_EQ(fromRecord.hitBary[0], direct.hitBary[0]);
            EXPECT_EQ(fromRecord.hitBary[1], direct.hitBary[1]);
        });
        const bool inTime = ray.time >= m.t0 && ray.time <= m.t1;
        m.segments.forEach([&](MovingHairSegmentLine& seg) { compare(seg, inTime, seg.endsAt(ray.time), true); });
    }
    EXPECT_GT(hits, 200);
}

// The static test on packed ends turns rays away that pass the axis further than the radius;
// rays aimed at the ribbon's rim (just inside and outside its sides and its ends), from near and
// far, must get what the test on the full frames gives, to the bit.
TEST(HairSegment, PackedEndsAnswerAsFullFramesAtTheRim) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float rims[] = {0.0f, 0.5f, 0.999f, 0.99999f, 1.0f, 1.00001f, 1.001f, 1.5f};
    const float alongs[] = {-0.01f, -1e-5f, 0.0f, 0.3f, 1.0f, 1.00001f, 1.01f};
    const double distances[] = {2.0, 1e3};
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SegmentEnds e;
        for (int i = 0; i < 2; ++i) {
            const float r = trial % 7 == 0 && i == 1 ? 0.0f : 0.01f + 0.1f * std::fabs(unit(rng));
            e.P[i] = Vector(unit(rng), unit(rng), unit(rng)) * 3.0f;
            e.U[i] = Vector(r, 0.3f * r * unit(rng), 0.3f * r * unit(rng));
            e.V[i] = Vector(0.3f * r * unit(rng), r, 0.3f * r * unit(rng));
        }
        const PackedEnds packed = ribbon::pack(e);
        const Vector d = normalize(Vector(unit(rng), unit(rng), unit(rng)));
        const float R = std::max(packed.r[0], packed.r[1]);
        // A unit vector across both d and the axis, and one along the axis across d.
        const Vector D = e.P[1] - e.P[0];
        const Vector across = normalize(cross(d, D));
        for (float rim : rims)
            for (float t : alongs)
                for (double far : distances) {
                    const Vector target = e.P[0] + D * t + across * (R * rim * (unit(rng) < 0.0f ? -1.0f : 1.0f));
                    const TracePoint origin(target.x - far * d.x, target.y - far * d.y, target.z - far * d.z);
                    RibbonHit want{}, got{};
                    const bool expected = ribbon::intersect(e, origin, d, 0.0, 1e18, 1e18, false, want);
                    ASSERT_EQ(ribbon::intersect(packed, origin, d, 0.0, 1e18, 1e18, got), expected)
                        << trial << " rim " << rim << " along " << t << " from " << far;
                    if (!expected) {
                        ++misses;
                        continue;
                    }
                    ++hits;
                    EXPECT_EQ(got.distance, want.distance);
                    EXPECT_EQ(got.across, want.across);
                    EXPECT_EQ(got.along, want.along);
                }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

// The keys a tree's leaf checks many at a time: a key's bit is clear only for rays that the
// packed test turns away, and where it is set the test after the keys answers as the whole one, wherever the key lies among up to 64 (the check works a group of
// four at a time) and whatever its radii (zero, NaN, infinite: never turned away).
TEST(HairSegment, AxisKeysTurnAwayOnlyRaysThePackedTestMisses) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float radii[] = {0.0f, 0.002f, 0.05f, NAN, INFINITY};
    std::vector<PackedEnds> segments;
    for (int i = 0; i < 64; ++i) {
        SegmentEnds e;
        for (int k = 0; k < 2; ++k) {
            const float r = radii[(i + k * (i % 3)) % 5];
            e.P[k] = Vector(unit(rng), unit(rng), unit(rng)) * 0.3f;
            e.U[k] = Vector(r, 0.0f, 0.0f);
            e.V[k] = Vector(0.0f, 0.0f, r);
        }
        segments.push_back(ribbon::pack(e));
    }
    int hits = 0, turnedAway = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // Rays through a point near a segment's axis, from near and from far away.
        const PackedEnds& aim = segments[size_t(trial) % segments.size()];
        const Vector target = aim.P[0] + (aim.P[1] - aim.P[0]) * (0.5f + 0.6f * unit(rng)) +
                              Vector(unit(rng), unit(rng), unit(rng)) * 0.06f;
        const Vector d = normalize(Vector(unit(rng), unit(rng), unit(rng)));
        const double far = trial % 2 ? 3.0 : 1e4;
        const TracePoint origin(target.x - far * d.x, target.y - far * d.y, target.z - far * d.z);
        // count keys from segment offset on; the lanes after the last stay zero.
        const unsigned count = 1 + unsigned(trial) % 64;
        const unsigned offset = unsigned(trial / 64) % (65 - count);
        std::vector<ribbon::AxisKeys> groups((count + 3) / 4, ribbon::AxisKeys{});
        for (unsigned i = 0; i < count; ++i) ribbon::setAxisKey(groups[i / 4], i % 4, segments[offset + i]);
        const uint64_t mask = ribbon::nearAxisMask(groups.data(), count, origin, d);
        if (count < 64) {
            EXPECT_EQ(mask >> count, 0u);
        }
        for (unsigned i = 0; i < count; ++i) {
            const bool kept = (mask >> i) & 1;
            ribbon::AxisKeys alone{};
            ribbon::setAxisKey(alone, 0, segments[offset + i]);
            ASSERT_EQ(kept, ribbon::nearAxisMask(&alone, 1, origin, d) != 0) << trial << " " << i;
            RibbonHit hit{}, afterKey{};
            const bool hitSegment = ribbon::intersect(segments[offset + i], origin, d, 0.0, 1e18, 1e18, hit);
            if (hitSegment) {
                ++hits;
                ASSERT_TRUE(kept) << trial << " " << i;
            }
            // What a leaf runs after the keys: the same answers for the rays they let through.
            if (kept) {
                ASSERT_EQ(ribbon::intersectNearAxis(segments[offset + i], origin, d, 0.0, 1e18, 1e18, afterKey), hitSegment);
                EXPECT_EQ(afterKey.distance, hit.distance);
                EXPECT_EQ(afterKey.across, hit.across);
                EXPECT_EQ(afterKey.along, hit.along);
            }
            const PackedEnds& e = segments[offset + i];
            if (!std::isfinite(e.r[0] > e.r[1] ? e.r[0] : e.r[1])) {  // the radius the check reads
                ASSERT_TRUE(kept);
            }
            turnedAway += !kept;
        }
    }
    EXPECT_GT(hits, 500);
    EXPECT_GT(turnedAway, 10000);
}
