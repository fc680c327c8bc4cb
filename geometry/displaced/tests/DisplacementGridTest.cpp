// Displacement grids and micro-triangles: numbering, creation order, water bits, ray tests
// (single and bundle), moving intervals, and expansion through the stand-in raycaster.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry/displaced/DisplacementGrid.h"
#include "geometry/mesh/tests/VectorExpect.h"
#include "qutils/SceneCollector.h"

using namespace QUtils;
using meshtest::expectNear;

namespace {

// A flat grid over the triangle (0,0,0), (1,0,0), (0,1,0) at height z.
class TestGrid : public StaticGrid {
public:
    // The grid only borrows its vertices from storage, so the vector must keep its size while the
    // grid is in use. Tests collapse the grid before it goes out of scope.
    TestGrid(int n, float z) : storage(size_t(gridVertexCount(n))) {
        grid.resolution = n;
        grid.vertices = storage.data();
        // Row j holds n - j + 1 vertices, so the rows shrink to a single one at the top corner.
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n - j; ++i)
                storage[size_t(gridVertexIndex(i, j, n))] = Vector(float(i) / float(n), float(j) / float(n), z);
        box = StaticBox(Vector(0, 0, z), Vector(1, 1, z));
    }
    ~TestGrid() {}
    // Called by the raycaster when a ray needs the contents of the box, and freeChildren when they
    // are given up. Both return a size in bytes; most tests skip this path and call expandGrid
    // directly.
    int generateChildren(DynamicRaycaster* r, int thread) override { return expandGrid(r, thread); }
    int freeChildren(DynamicRaycaster* r, int thread) override { return collapseGrid(r, thread); }
    std::vector<int> idsInCreationOrder() {
        std::vector<int> ids;
        // The list hands out the newest micro-triangle first, so putting each ID in front restores
        // the order of creation.
        triangles.forEach([&](StaticGridTriangle& t) { ids.insert(ids.begin(), t.id); });
        return ids;
    }
    std::vector<Vector> storage;
};

TEST(Grid, VertexNumbering) {
    // The index is i + j * (2n + 3 - j) / 2, the sum of the rows below plus the place in the row.
    // For (3, 2) with n = 8 that is 3 + 2 * 17 / 2 = 20. The product is even for every j, so the
    // division is exact.
    const struct {
        int i, j, n, index;
    } cases[] = {{0, 0, 2, 0}, {2, 0, 2, 2}, {0, 1, 2, 3}, {1, 1, 2, 4}, {0, 2, 2, 5}, {3, 2, 8, 3 + 2 * 17 / 2},
                 {0, 16, 16, 16 * 19 / 2}};
    for (const auto& c : cases) EXPECT_EQ(gridVertexIndex(c.i, c.j, c.n), c.index) << c.i << " " << c.j;
    EXPECT_EQ(gridVertexCount(1), 3);
    EXPECT_EQ(gridVertexCount(2), 6);
    EXPECT_EQ(gridVertexCount(16), 153);
    // The last vertex of every grid is its top corner.
    for (int n : {1, 2, 4, 16}) EXPECT_EQ(gridVertexIndex(0, n, n), gridVertexCount(n) - 1);
}

TEST(Grid, CreationOrderIDsAndWater) {
    SceneCollector raycaster;
    TestGrid one(1, 0.0f);
    EXPECT_EQ(one.expandGrid(&raycaster, 0), kStaticGridTriangleBytes);
    EXPECT_EQ(one.idsInCreationOrder(), (std::vector<int>{one.grid.firstMicroID}));
    // Reserving zero IDs reads the next free one. A grid with a single micro-triangle still takes
    // two IDs.
    EXPECT_EQ(raycaster.reserveIds(0), one.grid.firstMicroID + 2);

    TestGrid two(2, 0.0f);
    // Resolution 2 makes four micro-triangles, but their IDs have gaps: the upright ones take
    // offsets 0, 1 and 2, the inverted one 4 + 1 = 5. An ID offset is therefore not a position in
    // the list.
    two.expandGrid(&raycaster, 0);
    const int f = two.grid.firstMicroID;
    // up (0,0), down (1,0), up (1,0), up (0,1)
    EXPECT_EQ(two.idsInCreationOrder(), (std::vector<int>{f + 0, f + 4 + 1, f + 1, f + 2}));
    EXPECT_EQ(raycaster.childCount(&two), 4);
    const int bytes = two.collapseGrid(&raycaster, 0);
    EXPECT_EQ(bytes, 4 * kStaticGridTriangleBytes);
    EXPECT_EQ(raycaster.childCount(&two), 0);
    EXPECT_EQ(two.expandGrid(&raycaster, 0), bytes);  // IDs reused
    EXPECT_EQ(two.grid.firstMicroID, f);
    two.collapseGrid(&raycaster, 0);

    // Water: only vertex (2, 0) is above; the micro-triangles touching it are made.
    uint8_t bits[1] = {uint8_t(1u << gridVertexIndex(2, 0, 2))};
    // One bit per vertex, lowest first, at the vertex index: (2, 0) is bit 2. Of the four, only
    // the upright micro-triangle at (1, 0) has that corner. The grid borrows the array, which must
    // outlive the expansion.
    two.grid.waterBits = bits;
    two.expandGrid(&raycaster, 0);
    EXPECT_EQ(two.idsInCreationOrder(), (std::vector<int>{f + 1}));
    two.collapseGrid(&raycaster, 0);
    one.collapseGrid(&raycaster, 0);
}

TEST(Grid, MicroTriangleRays) {
    SceneCollector raycaster;
    TestGrid g(4, 0.5f);
    g.expandGrid(&raycaster, 0);
    RayRecord down;
    // In grid steps this point is (1.2, 0.8), on the diagonal between an upright and an inverted
    // micro-triangle. Either may report the hit, so the checks use the ID of the one that did.
    down.origin = TracePoint(0.3, 0.2, 2.0);
    down.dir = Vector(0, 0, -1);
    const StaticGridTriangle* hit = nullptr;
    g.triangles.forEach([&](StaticGridTriangle& t) {
        if (t.intersect(down)) hit = &t;
    });
    ASSERT_NE(hit, nullptr);
    EXPECT_DOUBLE_EQ(down.hitDistance, 1.5);
    EXPECT_EQ(down.hitID, uint32_t(hit->id));
    // Face coordinates of the hit: the point (0.3, 0.2) of the undivided triangle.
    expectNear(g.grid.faceCoordinates(hit->id - g.grid.firstMicroID, down.hitBary), Vector(0.5f, 0.3f, 0.2f));
    Vector n;
    const_cast<StaticGridTriangle*>(hit)->getGeomNormal(&n, down);
    EXPECT_GT(n.z, 0.0f);

    // Leaving the hit triangle: its own ID is skipped; a hit at the minimum distance is not one.
    RayRecord leave;
    leave.origin = TracePoint(0.3, 0.2, 0.5);
    leave.dir = Vector(0, 0, -1);
    leave.skipID = uint32_t(hit->id);
    EXPECT_EQ(const_cast<StaticGridTriangle*>(hit)->intersect(leave), 0);
    RayRecord atMin = down;
    // The copy still carries the hit at 1.5. Without this reset the old distance could reject the
    // triangle, and the check would say nothing about tmin.
    atMin.hitDistance = 1e18;
    atMin.tmin = 1.5;
    EXPECT_EQ(const_cast<StaticGridTriangle*>(hit)->intersect(atMin), 0);
    g.collapseGrid(&raycaster, 0);
}

TEST(Grid, BundleAgreesWithSingleRays) {
    SceneCollector raycaster;
    TestGrid g(8, 0.25f);
    g.expandGrid(&raycaster, 0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> where(-0.1f, 1.1f), tilt(-0.1f, 0.1f);
    RayBundle rays;
    HitBundle hits;
    double tmin[64], tmax[64];
    uint8_t active[64];
    std::vector<RayRecord> singles(64);
    for (int k = 0; k < 64; ++k) {
        rays.originX[k] = where(rng);
        rays.originY[k] = where(rng);
        rays.originZ[k] = 2.0f;
        rays.dirX[k] = tilt(rng);
        rays.dirY[k] = tilt(rng);
        rays.dirZ[k] = -1.0f;
        rays.time[k] = 0.0f;
        rays.skipID[k] = k == 5 ? 0u : 0xFFFFFFFFu;
        hits.hit[k] = 0;
        hits.distance[k] = 1e18;
        tmin[k] = 0.0;
        tmax[k] = 1e18;
        active[k] = uint8_t(k);
        RayRecord& r = singles[size_t(k)];
        // Built from the bundle's own float values, not from new draws, so both forms trace
        // identical rays and the results can be compared exactly.
        r.origin = TracePoint(rays.originX[k], rays.originY[k], rays.originZ[k]);
        r.dir = Vector(rays.dirX[k], rays.dirY[k], rays.dirZ[k]);
        r.skipID = rays.skipID[k];
    }
    // Lane 5 skips the same micro-triangle in both forms, or they could differ where its ray
    // crosses it.
    rays.skipID[5] = uint32_t(g.grid.firstMicroID);
    singles[5].skipID = rays.skipID[5];
    int hitLanes = 0;
    g.triangles.forEach([&](StaticGridTriangle& t) {
        // Both forms visit the triangles in the same order, which matters when a ray meets an edge
        // shared by two at equal distance.
        t.intersectBundle(rays, hits, tmin, tmax, active, 64);
        for (RayRecord& r : singles) t.intersect(r);
    });
    for (int k = 0; k < 64; ++k) {
        const RayRecord& r = singles[size_t(k)];
        EXPECT_EQ(hits.hit[k] != 0, r.hitPrimitive != nullptr) << k;
        if (!hits.hit[k]) continue;
        ++hitLanes;
        EXPECT_EQ(hits.distance[k], r.hitDistance);
        EXPECT_EQ(hits.primitive[k], r.hitPrimitive);
        EXPECT_EQ(hits.hitID[k], r.hitID);
        EXPECT_EQ(hits.bary1[k], r.hitBary[1]);
    }
    // Guards against a run in which nearly every ray misses and the exact comparisons are hardly
    // reached.
    EXPECT_GT(hitLanes, 10);
    g.collapseGrid(&raycaster, 0);
}

class TestMovingGrid : public MovingGrid {
public:
    // Positions are those at time zero, not at t0, and the changes are per unit of time. At time
    // 0.5 the triangle is at z = 0 + 0.5 * 1, so a ray from z = 5 travels 4.5.
    TestMovingGrid() : positions(3), deltas(3, Vector(0, 0, 1)) {
        grid.resolution = 1;
        positions[0] = Vector(0, 0, 0);
        positions[1] = Vector(1, 0, 0);
        positions[2] = Vector(0, 1, 0);
        grid.vertices = positions.data();
        grid.changes = deltas.data();
        box.t0 = 0.25f;
        box.t1 = 0.75f;
        box.position = StaticBox(Vector(0, 0, 0), Vector(1, 1, 0));
        box.velocity = StaticBox(Vector(0, 0, 1), Vector(0, 0, 1));
    }
    ~TestMovingGrid() {}
    std::vector<Vector> positions, deltas;
};

TEST(Grid, MovingMicroTrianglesAnswerTheirIntervalOnly) {
    SceneCollector raycaster;
    TestMovingGrid g;
    g.expandGrid(&raycaster, 0);
    ASSERT_EQ(g.microTriangleCount(), 1);
    MovingGridTriangle& t = g.triangles.head->object;
    for (float time : {0.2f, 0.25f, 0.5f, 0.7499f, 0.75f, 0.9f}) {
        RayRecord ray;
        ray.origin = TracePoint(0.2, 0.2, 5.0);
        ray.dir = Vector(0, 0, -1);
        ray.time = time;
        // The interval is half open: 0.25 belongs to it and 0.75 does not, so a neighbour starting
        // at 0.75 would answer that time alone.
        const int expected = time >= 0.25f && time < 0.75f ? 1 : 0;
        EXPECT_EQ(t.intersect(ray), expected) << time;
        if (expected) {
            EXPECT_NEAR(ray.hitDistance, 5.0 - time, 1e-6);
        }
    }
    g.collapseGrid(&raycaster, 0);
}

TEST(Grid, ExpandedThroughTheRaycasterAndCollapsedOnRequest) {
    SceneCollector raycaster;
    TestGrid g(4, 0.5f);
    // The raycaster gets only the box here; the 4 * 4 = 16 micro-triangles appear when the first
    // ray asks for them.
    raycaster.addStaticBoxPrimitive(&g, nullptr, 1);
    RayRecord ray;
    ray.origin = TracePoint(0.3, 0.2, 2.0);
    ray.dir = Vector(0, 0, -1);
    GeometryGenerator* hit = nullptr;
    ASSERT_EQ(raycaster.traceDynamic(ray, &hit), 1);
    EXPECT_EQ(raycaster.childCount(&g), 16);
    EXPECT_NE(hit, nullptr);
    EXPECT_DOUBLE_EQ(ray.hitDistance, 1.5);
    EXPECT_EQ(raycaster.generations, 1);
    EXPECT_EQ(raycaster.collapsePrimitive(&g), 16 * kStaticGridTriangleBytes);
    EXPECT_EQ(raycaster.childCount(&g), 0);
    RayRecord again = ray;
    again.hitDistance = 1e18;
    EXPECT_EQ(raycaster.traceDynamic(again), 1);
    EXPECT_EQ(raycaster.generations, 2);
    raycaster.freeAll();
    EXPECT_EQ(raycaster.childCount(&g), 0);
    // The raycaster is declared before the grid and so outlives it; its pointer to the grid has to
    // go first.
    raycaster.removePrimitive(&g);
}

}  // namespace
