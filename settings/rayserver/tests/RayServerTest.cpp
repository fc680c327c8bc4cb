// The ray server as the environment record uses it: geometry added, built once, every hit along
// a ray reported to a callback.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "settings/rayserver/DefaultRayServer.h"
#include "settings/rayserver/tests/PrimitiveFixtures.h"


namespace primtest {
namespace {

// One callback call as it was made. A result of 0 marks the closing call that ends a finished
// query; its distance is -1 because no hit lies behind it, and its index carries the number of
// hits.
struct Report {
    int result, index;
    double distance;
    int level;
};

// Records each call; continues while `more` says so (always by default).
class Recorder : public RayServerCallback {
public:
    int onIntersection(RayServerRay& ray, int result, int index) override {
        // The values are copied at once: the ray comes by reference and its hit distance changes
        // from one report to the next.
        reports.push_back({result, index, result ? ray.hitDistance : -1.0, ray.rayLevel});
        // The report is stored before `more` runs, so `more` can count the current call through
        // reports.size().
        return more ? more(ray, result) : 1;
    }
    std::vector<Report> reports;
    std::function<int(RayServerRay&, int)> more;
};

// A triangle in the plane z across the ray x = y = 0.5.
void addStatic(DefaultRayServer& server, float z, int id) {
    // At (0.5, 0.5) the sum x + y is 1, below the 2 of the long side, so the ray passes well
    // inside the triangle.
    const Vector v[3] = {Vector(0, 0, z), Vector(2, 0, z), Vector(0, 2, z)};
    server.addStaticTriangle(nullptr, id, v);
}

void addMoving(DefaultRayServer& server, float z, int id) {
    const Vector v[3] = {Vector(0, 0, z), Vector(2, 0, z), Vector(0, 2, z)};
    // Both ends of the interval get the same vertices, so the triangle rests and its hit distance
    // does not depend on the ray's time.
    server.addMovingTriangle(nullptr, id, v, v, 0.0f, 1.0f);
}

// The ray starts at z = -5 and runs towards +z with a unit direction, so a face at height z is hit
// at distance z + 5.
RayServerRay downZ() { return boxRay(TracePoint(0.5, 0.5, -5), Vector(0, 0, 1)); }

TEST(RayServer, ReportsEveryHitNearestFirstAcrossTheStructures) {
    struct Case {
        const char* name;
        std::function<void(DefaultRayServer&, std::vector<std::unique_ptr<Cube>>&)> fill;
        std::vector<double> distances;
    } cases[] = {
        {"three static faces",
         [](DefaultRayServer& s, std::vector<std::unique_ptr<Cube>>&) {
             // Added out of order, so the ascending distances cannot simply come from the order of
             // adding.
             addStatic(s, 3, 3);
             addStatic(s, 1, 1);
             addStatic(s, 2, 2);
         },
         {6, 7, 8}},
        // The nearest hit is found by a structure queried late, the farthest by one queried first.
        {"one face per structure",
         [](DefaultRayServer& s, std::vector<std::unique_ptr<Cube>>& cubes) {
             // Distances are 4 + 5 = 9 here, 8 for the moving triangle, and 7 and 6 for the cubes'
             // near faces at z = 2 and z = 1. A cube counts as one hit: its far face is not
             // reported.
             addStatic(s, 4, 1);
             addMoving(s, 3, 2);
             // The server is handed a raw pointer; the vector keeps the cube alive through the
             // build and the query.
             cubes.emplace_back(new Cube(Vector(0, 0, 2), Vector(1, 1, 2.5f)));
             s.addStaticBoxPrimitive(cubes.back().get(), nullptr, 3);
             cubes.emplace_back(new Cube(Vector(0, 0, 1), Vector(1, 1, 1.5f)));
             s.addGenericPrimitive(cubes.back().get(), nullptr, 4);
         },
         {6, 7, 8, 9}},
    };
    for (Case& c : cases) {
        DefaultRayServer server;
        std::vector<std::unique_ptr<Cube>> cubes;
        c.fill(server, cubes);
        server.build(1, nullptr, nullptr, nullptr);
        Recorder recorder;
        RayServerRay r = downZ();
        const int n = int(c.distances.size());
        EXPECT_EQ(server.intersectAll(r, 0, &recorder, 0.0), n) << c.name;
        // One report per hit plus the closing call. This must be an ASSERT, since the loop below
        // indexes the reports.
        ASSERT_EQ(recorder.reports.size(), size_t(n + 1)) << c.name;
        for (int i = 0; i < n; ++i) {
            // Hit indices skip 1: four hits give 0, 2, 3, 4. The closing call then has index 4 as
            // well, so only its result of 0 tells it from the last hit.
            EXPECT_EQ(recorder.reports[i].index, i == 0 ? 0 : i + 1) << c.name;
            EXPECT_NE(recorder.reports[i].result, 0) << c.name;
            EXPECT_DOUBLE_EQ(recorder.reports[i].distance, c.distances[i]) << c.name << " hit " << i;
        }
        EXPECT_EQ(recorder.reports.back().result, 0) << c.name;
        EXPECT_EQ(recorder.reports.back().index, n) << c.name;
    }
}

TEST(RayServer, AMissAStopAndAnUnbuiltServer) {
    DefaultRayServer server;
    addStatic(server, 1, 1);
    addStatic(server, 2, 2);
    Recorder unbuilt;
    RayServerRay r = downZ();
    // Before the build a query answers 0 without even the closing call, unlike a miss on a built
    // server.
    EXPECT_EQ(server.intersectAll(r, 0, &unbuilt, 0.0), 0);
    EXPECT_TRUE(unbuilt.reports.empty());

    server.build(2, nullptr, nullptr, nullptr);
    Recorder miss;
    RayServerRay away = boxRay(TracePoint(5, 5, -5), Vector(0, 0, 1));
    // Thread index 1 is valid because the build was asked for two threads. The ray at (5, 5)
    // passes outside both triangles, which leaves just the closing call with a count of 0.
    EXPECT_EQ(server.intersectAll(away, 1, &miss, 0.0), 0);
    ASSERT_EQ(miss.reports.size(), 1u);
    EXPECT_EQ(miss.reports[0].result, 0);
    EXPECT_EQ(miss.reports[0].index, 0);

    Recorder stop;
    stop.more = [](RayServerRay&, int) { return 0; };
    r = downZ();
    // The hit at which the callback stops is still counted, but no closing call follows, so there
    // is one report in all.
    EXPECT_EQ(server.intersectAll(r, 0, &stop, 0.0), 1);
    EXPECT_EQ(stop.reports.size(), 1u);

    // A thread index the build made no record for is refused.
    Recorder outside;
    r = downZ();
    EXPECT_EQ(server.intersectAll(r, 2, &outside, 0.0), 0);
    EXPECT_TRUE(outside.reports.empty());
    // The two counted are the miss on thread 1 and the stopped query on thread 0; the query made
    // before the build is not among them.
    EXPECT_EQ(server.getRayCount(), 2u);  // the refused query is not counted
}

// The near limit never moves back: each face is reported once, however the step is given.
TEST(RayServer, AStepBelowZeroAdvancesTheNearLimitAsZeroDoes) {
    // NaN needs its own case: it compares false with everything, so a plain test for a step below
    // zero would let it through.
    for (double step : {0.0, -5.0, -1e300, std::nan("")}) {
        DefaultRayServer server;
        addStatic(server, 1, 1);
        addStatic(server, 2, 2);
        server.build(1, nullptr, nullptr, nullptr);
        Recorder recorder;
        // The cap of six reports ends the query if a face were reported again and again, so the
        // test fails instead of looping forever.
        recorder.more = [&recorder](RayServerRay&, int) { return recorder.reports.size() < 6 ? 1 : 0; };
        RayServerRay r = downZ();
        EXPECT_EQ(server.intersectAll(r, 0, &recorder, step), 2) << "step " << step;
        ASSERT_EQ(recorder.reports.size(), 3u) << "step " << step;
        EXPECT_DOUBLE_EQ(recorder.reports[0].distance, 6.0);
        EXPECT_DOUBLE_EQ(recorder.reports[1].distance, 7.0);
        EXPECT_EQ(recorder.reports[2].result, 0);
    }
}

TEST(RayServer, DegenerateTrianglesAreDroppedAndEveryAddAnswersOne) {
    DefaultRayServer server;
    const Vector good[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
    const Vector twoEqual[3] = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0)};
    const Vector infinite[3] = {Vector(0, 0, 0), Vector(INFINITY, 0, 0), Vector(0, 1, 0)};
    // The answer 1 does not tell whether the triangle was kept; only the count at the end does.
    EXPECT_EQ(server.addStaticTriangle(nullptr, 1, good), 1);
    EXPECT_EQ(server.addStaticTriangle(nullptr, 2, twoEqual), 1);
    EXPECT_EQ(server.addStaticTriangle(nullptr, 3, infinite), 1);
    EXPECT_EQ(server.addMovingTriangle(nullptr, 4, good, twoEqual, 0.0f, 1.0f), 1);      // degenerate at one end
    EXPECT_EQ(server.addMovingTriangle(nullptr, 5, twoEqual, twoEqual, 0.0f, 1.0f), 1);  // at both
    server.freeGeometry();
    // Kept are triangle 1 and the moving triangle 4, which is degenerate at one end only. The
    // count can still be read after freeGeometry.
    EXPECT_EQ(server.getPrimitiveCount(), 2u);
}

TEST(RayServer, IdsWrapAtTheLargestInt) {
    DefaultRayServer server;
    EXPECT_EQ(server.newID(), 1);
    // A range answers its first id and takes the rest with it: 2 to 6 are used here, so the next
    // single id is 7.
    EXPECT_EQ(server.newIDRange(5), 2);
    EXPECT_EQ(server.newID(), 7);
    EXPECT_EQ(server.newIDRange(INT_MAX - 8), 8);  // the counter is now the largest int
    // The largest int itself is not handed out; the counter starts again at 1.
    EXPECT_EQ(server.newID(), 1);
    EXPECT_EQ(server.newID(), 2);

    DefaultRayServer range;
    range.newIDRange(INT_MAX - 8);  // the counter is 7 below the largest int
    // Ten ids do not fit below the largest int, so the whole range moves to 1 to 10 instead of
    // being cut in two, and its ids stay consecutive.
    EXPECT_EQ(range.newIDRange(10), 1);
    EXPECT_EQ(range.newID(), 11);
}

TEST(RayServer, BoundingBoxesAndLevelLimits) {
    DefaultRayServer empty;
    const StaticBox none = empty.getBoundingBox();
    for (int k = 0; k < 3; ++k) {
        // The empty box is inside out, minimum above maximum, so the first box merged into it by
        // minimum and maximum replaces both limits.
        EXPECT_EQ(none.pmin[k], 1e20f);
        EXPECT_EQ(none.pmax[k], -1e20f);
    }

    DefaultRayServer server;
    RayServerParams params;
    params.maxLevels = 150;
    server.setParams(params);
    MovingCube mover(Vector(0, 0, 0), Vector(1, 1, 1), Vector(2, -3, 0));
    server.addMovingBoxPrimitive(&mover, nullptr, 1);
    addStatic(server, 5, 2);
    server.build(1, nullptr, nullptr, nullptr);
    // The box trees cap the requested 150 levels at 100, while the triangle trees take the number
    // as given.
    EXPECT_EQ(server.staticBoxes().depthLimit(), 100);
    EXPECT_EQ(server.movingBoxes().depthLimit(), 100);
    EXPECT_EQ(server.staticTriangles().maxDepth, 150);
    EXPECT_EQ(server.movingTriangles().maxDepth, 150);
    const StaticBox box = server.getBoundingBox();
    // The cube moves by (2, -3, 0), so over the interval it covers x from 0 to 3 and y from -3 to
    // 1. The z limit of 5 comes from the static triangle, which shows that the structures' boxes
    // are united.
    EXPECT_LE(box.pmin.y, -3.0f);  // swept over the interval
    EXPECT_GE(box.pmax.x, 3.0f);
    EXPECT_GE(box.pmax.z, 5.0f);
}

TEST(RayServer, ANestedQueryHasItsOwnLevelAndHitCache) {
    DefaultRayServer server;
    Cube near(Vector(0, 0, 1), Vector(1, 1, 1.5f)), far(Vector(0, 0, 3), Vector(1, 1, 3.5f));
    server.addGenericPrimitive(&near, nullptr, 1);
    server.addGenericPrimitive(&far, nullptr, 2);
    server.build(1, nullptr, nullptr, nullptr);
    Recorder inner;
    Recorder outer;
    outer.more = [&](RayServerRay&, int result) {
        // The nested query runs once, at the first outer hit. Without the check for an empty
        // recorder it would run again at the second hit and add three more reports.
        if (result && inner.reports.empty()) {
            RayServerRay nested = boxRay(TracePoint(0.5, 0.5, 10), Vector(0, 0, -1));
            // Same server and same thread index as the outer query still in progress, so the two
            // must not share their per-query state.
            EXPECT_EQ(server.intersectAll(nested, 0, &inner, 0.0), 2);
        }
        return 1;
    };
    RayServerRay r = downZ();
    EXPECT_EQ(server.intersectAll(r, 0, &outer, 0.0), 2);
    ASSERT_EQ(outer.reports.size(), 3u);
    EXPECT_DOUBLE_EQ(outer.reports[1].distance, 8.0);  // the outer cache survived the nested query
    EXPECT_EQ(outer.reports[0].level, 0);
    ASSERT_EQ(inner.reports.size(), 3u);
    EXPECT_EQ(inner.reports[0].level, 1);
    // Coming from z = 10, the nested ray meets the far cube's top at 3.5 first: 10 - 3.5 = 6.5.
    EXPECT_DOUBLE_EQ(inner.reports[0].distance, 6.5);
}

TEST(RayServer, GeneratorsExpandWithoutAGeometryManager) {
    DefaultRayServer server;
    CubeGenerator generator(Vector(0, 0, 1), Vector(2, 2, 2), 2);
    server.addStaticBoxPrimitive(&generator, nullptr, server.newID());
    server.build(1, nullptr, nullptr, nullptr);
    Recorder recorder;
    RayServerRay r = downZ();
    // The ray crosses one of the generator's children; the generator itself is not reported as a
    // hit.
    EXPECT_EQ(server.intersectAll(r, 0, &recorder, 0.0), 1);
    EXPECT_EQ(generator.generations.load(), 1);
    EXPECT_DOUBLE_EQ(recorder.reports[0].distance, 6.0);
    server.freeGeometry();
    EXPECT_EQ(server.getPrimitiveCount(), 4u);  // the children of a first generation
}

}  // namespace
}  // namespace primtest
