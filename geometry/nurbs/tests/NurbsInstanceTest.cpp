// NURBS instances end to end: the compile of motion samples into world nets and keyframes, the
// regular grid, the triangles of generateStatic, the on-demand partitions and the shading of
// hits through the scene collector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "geometry/nurbs/eval/DomainRestriction.h"
#include "geometry/nurbs/eval/HomogeneousPoint.h"
#include "geometry/nurbs/eval/SurfaceEvaluator.h"
#include "geometry/nurbs/plugin/StaticNurbsInstance.h"
#include "geometry/nurbs/plugin/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/plugin/StaticNurbsPartitionPrimitive.h"
#include "geometry/nurbs/tessellation/DomainTessellator.h"
#include "geometry/nurbs/tessellation/FlatnessEvaluators.h"
#include "geometry/nurbs/tests/NurbsScene.h"
#include "geometry/nurbs/tests/tessellation/TessellationFixtures.h"

using namespace nurbstest;

namespace {

// The bicubic Bezier patch S(u, v) = (u, v, u·v) on [0, 1]²: row i (u) column j (v) holds
// (i/3, j/3, ij/9). Its normal is (−v, −u, 1), normalised.
std::vector<std::vector<Vector>> saddleRows(float lift = 0.0f) {
    std::vector<std::vector<Vector>> rows(4);
    // lift goes into z alone, so a lifted patch keeps its parameters and normals. Tests use it as
    // a later motion sample whose vertices are offset by a known amount.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) rows[i].push_back(Vector(i / 3.0f, j / 3.0f, i * j / 9.0f + lift));
    return rows;
}

// With weights of 1 the weighted coordinates equal the plain ones, so saddleRows can be read as
// ordinary points.
std::vector<std::vector<float>> unitWeights() { return std::vector<std::vector<float>>(4, std::vector<float>(4, 1.0f)); }

// The cross product of dS/du = (1, 0, v) and dS/dv = (0, 1, u) is (−v, −u, 1). Its z of 1 keeps
// the length at 1 or more, so the division holds for any parameters.
Vector saddleNormal(double u, double v) {
    Vector n(float(-v), float(-u), 1.0f);
    return n * (1.0f / n.length());
}

class PatchScene {
public:
    explicit PatchScene(int threads = 2) : renderer(scene.host.getRenderer()) {
        surface = scene.surface();
        renderer.setThreadCount(threads);
        setGrid(saddleRows(), unitWeights());
    }
    // The body runs before the members are destroyed, so the instance is deleted while its surface
    // and scene still exist.
    ~PatchScene() { drop(); }

    // Points are given as weighted coordinates: (2, 0, 0) with weight 2 stands for the point (1,
    // 0, 0). With weights of 1 there is no difference.
    void setGrid(const std::vector<std::vector<Vector>>& rows, const std::vector<std::vector<float>>& weights) {
        scene.set(surface, "cvs", grid(rows));
        scene.set(surface, "weights", weightRows(weights));
    }
    void setInt(const char* name, int value) { scene.set(surface, name, ParamItem::fromInt(value)); }
    void setBool(const char* name, bool value) { scene.set(surface, name, ParamItem::fromBool(value)); }
    // A flatness limit that no piece of the patch meets: the subdivision uses its whole budget.
    void setFine() { scene.set(surface, "flatnessCoef", ParamItem::fromFloat(1e-12f)); }

    // Replaces the current instance with a new one and compiles it, with one transform for each
    // time. The returned pointer stays owned by this object and ends with the next compile or
    // drop.
    StaticNurbsInstance* compile(const std::vector<double>& times, std::vector<TraceTransform> transforms = {}) {
        drop();
        // drop has just reset the collector, so identifiers taken here push the surface's own
        // triangles up: with firstFaceId = 5 the first one gets 5.
        renderer.collector.allocateFaceIDs(firstFaceId);
        scene.begin();
        // Fills up a list shorter than the times with TraceTransform(1), so a test without
        // transforms passes none. compileGeometry reads one transform for each time, and a shorter
        // array would be read past its end.
        transforms.resize(times.size(), TraceTransform(1));
        instance = static_cast<StaticNurbsInstance*>(surface->newInstance(
            nullptr, nullptr, 7, reinterpret_cast<InstanceRegistrar*>(0x40), &lights, TraceTransform(1), 9,
            "colour=red;", 1));
        // Has to be set before compileGeometry, because with generateStatic the triangles are
        // already made during that call.
        instance->traversalCellBudget = cellBudget;
        instance->compileGeometry(&renderer, transforms.data(), times.data(), int(times.size()));
        return instance;
    }
    // The order matters: the collector lets go of its contents while the keyframes and partitions
    // they refer to still exist, then the instance is deleted, and the reset starts face
    // identifiers afresh for the next compile. Without an instance only the collector is cleared.
    void drop() {
        renderer.collector.freeAll();
        if (instance) surface->deleteInstance(instance);
        instance = nullptr;
        renderer.collector.reset();
    }

    StaticNurbsInstanceKeyframe& keyframe(int i = 0) { return instance->keyframes[i]; }
    const std::vector<CollectedTriangle>& triangles() { return renderer.collector.getTriangles(); }

    // A vertical ray down onto (x, y) of the scene, traced and shaded through the collector.
    int shoot(double x, double y, IntersectionData& record, int thread = 0, int slot = 0, uint32_t stamp = 1) {
        // The unlifted patch has z = u·v between 0 and 1, so a start at z = 5 lies above it and a
        // hit at height z is at distance 5 − z.
        RayRecord ray;
        ray.origin = TracePoint(x, y, 5.0);
        ray.dir = Vector(0.0f, 0.0f, -1.0f);
        // Thread, slot and stamp together name the place where the hit's texture basis is cached.
        // A QuilContext must repeat all three to find it again.
        ray.threadIndex = thread;
        ray.shadeIndex = slot;
        ray.shadeStamp = stamp;
        return renderer.collector.intersect(ray, record);
    }

    // Declared before renderer, whose initialiser reads scene.host: members are initialised in the
    // order of their declaration.
    NurbsScene scene;
    StandInRenderer& renderer;
    GeomStaticNURBS* surface = nullptr;
    StaticNurbsInstance* instance = nullptr;
    NodeLightList lights;
    int firstFaceId = 0;  // identifiers taken before the compile
    int32_t cellBudget = kTraversalCellBudget;
};

// A never-flat surface is cut alike at any budget: at this one at depth 10, at the real one at
// depth 16, with 64 times the cells.
constexpr int32_t kSmallCellBudget = 4000;

// What the shade data of a hit says: its default shade data's node value and its UVW.
Vector uvwOf(const IntersectionData& record, int thread = 0, int slot = 0, uint32_t stamp = 1) {
    auto* mapped = static_cast<MappedSurface*>(PluginBase::getInterface(record.shadeData, ShadeIDs::MappedSurface));
    EXPECT_NE(mapped, nullptr);
    QuilContext rc;
    // The shade data is shared by many triangles; the face identifier picks the triangle and the
    // barycentrics the place on it, so both must come from the same hit.
    rc.faceIndex = record.faceIndex;
    rc.bary = Vector(record.bary[0], record.bary[1], record.bary[2]);
    rc.threadIndex = thread;
    rc.shadeIndex = slot;
    rc.shadeStamp = stamp;
    // The expectation above records a failure without leaving the function, so a null interface
    // still has to be kept from being called here.
    return mapped ? mapped->getUVW(rc, 0) : Vector();
}

// The world point of the saddle at (u, v) as the evaluator gives it.
Vector saddlePoint(double u, double v) { return Vector(float(u), float(v), float(u * v)); }

// Compares each coordinate by itself, so the tolerance bounds single components and not the
// distance. A tolerance of 0 asks for equal values.
void expectNear(const Vector& a, const Vector& b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Points on a face count as inside, since the outermost vertices lie exactly on a box drawn
// tightly around them.
bool inside(const StaticBox& box, const Vector& p) {
    for (int a = 0; a < 3; ++a)
        if (p[a] < box.pmin[a] || p[a] > box.pmax[a]) return false;
    return true;
}

// ------------------------------------------------------------------------------------------
// Compile

TEST(NurbsInstanceCompile, KeyframeTimes) {
    // n samples, for n above 1, must give n − 1 moving keyframes with times scaled to [0, 1]: for
    // 2, 3, 4 the middle one becomes (3 − 2) / (4 − 2) = 0.5. A single sample gives one still
    // keyframe that begins and ends at its own time, 0.3, unscaled.
    PatchScene patch;
    patch.setBool("regularSubdiv", true);
    struct Case {
        std::vector<double> times;
        std::vector<std::pair<float, float>> intervals;
        int moving;
    } cases[] = {
        {{0.3}, {{0.3f, 0.3f}}, 0},
        {{2.0, 3.0, 4.0}, {{0.0f, 0.5f}, {0.5f, 1.0f}}, 1},
        // Equal first and last times: the samples are spread evenly.
        {{1.0, 1.0, 1.0}, {{0.0f, 0.5f}, {0.5f, 1.0f}}, 1},
    };
    for (const Case& c : cases) {
        StaticNurbsInstance* instance = patch.compile(c.times);
        // An assertion and not an expectation, because the loop below indexes the keyframes up to
        // the expected count.
        ASSERT_EQ(instance->keyframeCount(), int(c.intervals.size()));
        EXPECT_EQ(instance->sampleCount, int(c.times.size()));
        for (size_t i = 0; i < c.intervals.size(); ++i) {
            EXPECT_EQ(patch.keyframe(int(i)).moving, c.moving);
            EXPECT_EQ(patch.keyframe(int(i)).time0, c.intervals[i].first);
            EXPECT_EQ(patch.keyframe(int(i)).time1, c.intervals[i].second);
        }
    }
    // No sample: nothing compiled.
    StaticNurbsInstance* instance = patch.compile({});
    EXPECT_EQ(instance->keyframeCount(), 0);
    EXPECT_TRUE(patch.triangles().empty());
}

TEST(NurbsInstanceCompile, WorldNetIsHomogeneousAfterTheTransform) {
    PatchScene patch;
    std::vector<std::vector<Vector>> rows = saddleRows();
    std::vector<std::vector<float>> weights = unitWeights();
    rows[0][0] = Vector(2, 0, 0);  // weighted coordinates of (1, 0, 0)
    weights[0][0] = 2.0f;
    rows[1][1] = Vector(1, 2, 3);
    weights[1][1] = 0.0f;  // acts as 1
    patch.setGrid(rows, weights);
    // The three vectors are the matrix columns, so a point (x, y, z) goes to (−y, 2x, 3z) plus the
    // offset. The axes are swapped and scaled differently so that a transposed matrix would give
    // other numbers.
    const TraceTransform xf(Matrix(Vector(0, 2, 0), Vector(-1, 0, 0), Vector(0, 0, 3)), TracePoint(10, 20, 30));
    patch.compile({0.0}, {xf});
    const ControlNet& net = patch.instance->tessellators[0].rootNet();
    // The net holds the world point times its weight: 2 · (10, 22, 30) = (20, 44, 60).
    // Transforming the weighted (2, 0, 0) directly would add the offset only once and give (10,
    // 24, 30).
    const HomogeneousPoint& p = net.rows[0][0];
    // xf · (1, 0, 0) = (10, 22, 30)
    EXPECT_EQ(p.x, 20.0);
    EXPECT_EQ(p.y, 44.0);
    EXPECT_EQ(p.z, 60.0);
    EXPECT_EQ(p.w, 2.0);
    const HomogeneousPoint& q = net.rows[1][1];
    // xf · (1, 2, 3) = (10 − 2, 20 + 2, 30 + 9)
    EXPECT_EQ(q.x, 8.0);
    EXPECT_EQ(q.y, 22.0);
    EXPECT_EQ(q.z, 39.0);
    EXPECT_EQ(q.w, 1.0);
}

TEST(NurbsInstanceCompile, DirectionTypeOneRestrictsTheNet) {
    // Type 2 only changes the knots (index rule); type 1 also cuts the net to its domain.
    PatchScene patch;
    patch.setInt("uDirectionType", 2);
    patch.compile({0.0});
    // A copy and not a reference: the next compile deletes the instance that owns this net.
    ControlNet expected = patch.instance->tessellators[0].rootNet();
    // Source and result are the same net, so this also relies on the restriction working in place.
    QUtils::restrictSurfaceToDomainU(expected, expected);

    patch.setInt("uDirectionType", 1);
    patch.compile({0.0});
    const ControlNet& net = patch.instance->tessellators[0].rootNet();
    // Knots are compared exactly: the compile has to arrive at the same values as the restriction
    // called by hand on the type 2 net.
    EXPECT_EQ(net.knotsU, expected.knotsU);
    ASSERT_EQ(net.rows.size(), expected.rows.size());
    for (size_t i = 0; i < net.rows.size(); ++i)
        for (size_t j = 0; j < net.rows[i].size(); ++j) EXPECT_EQ(net.rows[i][j].x, expected.rows[i][j].x);
    EXPECT_NE(expected.knotsU.front(), 0.0);  // the restriction changed something
}

TEST(NurbsInstanceCompile, NormalSignFromMirrorAndFlip) {
    // Negating one axis turns the handedness around without changing lengths, so only the sign of
    // the normal can be affected.
    const TraceTransform mirror(Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint());
    struct Case {
        bool mirrored;
        bool flip;
        // Two reversals cancel: the sign is −1 when just one of mirrored and flip is set, and 1
        // when both or neither are.
        float sign;
    } cases[] = {{false, false, 1.0f}, {true, false, -1.0f}, {false, true, -1.0f}, {true, true, 1.0f}};
    PatchScene patch;
    patch.setBool("regularSubdiv", true);
    for (const Case& c : cases) {
        patch.setBool("flipNormals", c.flip);
        patch.compile({0.0}, {c.mirrored ? mirror : TraceTransform(1)});
        // flipped0 follows the transform alone; flipNormals enters only into normalSign.
        EXPECT_EQ(patch.keyframe().flipped0, c.mirrored);
        EXPECT_EQ(patch.keyframe().normalSign, c.sign) << c.mirrored << c.flip;
    }
}

TEST(NurbsInstanceCompile, ZeroLengthDomainKeepsRawTextureParameters) {
    PatchScene patch;
    // This compile only supplies an instance with evaluators. The keyframe under test is set up by
    // hand further down, on a net of its own.
    patch.compile({0.0});
    StaticNurbsInstance& instance = *patch.instance;
    // Declared before the keyframe, which is handed its address for both ends of the motion, so it
    // is destroyed after it.
    DomainTessellator tessellator;
    ControlNet& net = tessellator.rootNet();
    net.allocate(1, 1, 2, 2, false, false);
    // Degree 1 with 2 x 2 points takes 4 knots a direction, and the domain runs from the second to
    // the third: 0.5 to 0.5 in u, which has no length, and 2 to 4 in v.
    net.knotsU = {0.5, 0.5, 0.5, 0.5};
    net.knotsV = {2.0, 2.0, 4.0, 4.0};
    StaticNurbsInstanceKeyframe keyframe;
    keyframe.setup(&instance, 0, 0.0f, 0.0f, TraceTransform(1), &tessellator, &tessellator, instance.evaluators,
                   instance.evaluators);
    // A length of 0 has no reciprocal, so u keeps origin 0 and scale 1 and passes through
    // unchanged. v gets origin 2 and scale 1 / (4 − 2) = 0.5, which takes 2 to 0 and 4 to 1.
    EXPECT_EQ(keyframe.uOrigin, 0.0f);
    EXPECT_EQ(keyframe.uScale, 1.0f);
    EXPECT_EQ(keyframe.vOrigin, 2.0f);
    EXPECT_EQ(keyframe.vScale, 0.5f);
}

TEST(NurbsInstanceCompile, SurfacesThatCannotBeEvaluatedMakeNoGeometry) {
    struct Case {
        const char* name;
        std::vector<std::vector<Vector>> rows;
        // A direction of degree d needs at least d + 1 control points: the four rows and columns
        // of the saddle carry degree 3 but not degree 4.
        int uDegree, vDegree;
        std::vector<float> uKnots;
    } cases[] = {
        {"empty grid", {}, 3, 3, {}},
        {"rows not above the u degree", saddleRows(), 4, 3, {}},
        {"columns not above the v degree", saddleRows(), 3, 4, {}},
        {"degree below 1", saddleRows(), 0, 3, {}},
        {"decreasing knots", saddleRows(), 3, 3, {0, 0, 0, 0, 1, 0.5f, 1, 1}},
        {"empty domain", saddleRows(), 3, 3, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps the degrees and knots of one case out of the next. The
        // two subdivision modes can share it, since neither may leave anything behind.
        PatchScene patch;
        patch.setGrid(c.rows, c.rows.empty() ? std::vector<std::vector<float>>() : unitWeights());
        patch.setInt("uDegree", c.uDegree);
        patch.setInt("vDegree", c.vDegree);
        patch.scene.set(patch.surface, "uKnots", ParamItem::floatList(c.uKnots));
        for (bool regular : {false, true}) {
            patch.setBool("regularSubdiv", regular);
            testing::internal::CaptureStdout();
            patch.compile({0.0});
            std::fflush(stdout);
            // The whole output is compared, so a second message from the same compile would fail
            // as well. The text must be the same in both subdivision modes.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mistake in NURBS.\n") << c.name;
            EXPECT_EQ(patch.instance->keyframeCount(), 0) << c.name;
            EXPECT_TRUE(patch.triangles().empty()) << c.name;
            // The collector must hold neither triangles nor on-demand primitives; checking the
            // triangles alone would miss partitions registered for a surface without keyframes.
            EXPECT_EQ(patch.renderer.collector.primitiveCount(), 0) << c.name;
        }
    }
}

TEST(NurbsInstanceCompile, ValuesThatAreNotFiniteMakeNoGeometry) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // In the two motion time cases the point (0, 0, 0) with weight 1 is what the saddle
        // already has at row 0, column 0. The grid is unchanged there and only the time is not
        // finite.
        int row, column;  // the control point changed, at time 1 when the surface is animated
        Vector point;
        float weight;
        bool animated;
        std::vector<double> times;
    } cases[] = {
        {"NaN point", 1, 2, Vector(1.0f / 3, nan, 2.0f / 9), 1.0f, false, {0.0}},
        {"infinite point", 0, 0, Vector(-inf, 0, 0), 1.0f, false, {0.0}},
        {"NaN weight", 2, 1, Vector(2.0f / 3, 1.0f / 3, 2.0f / 9), nan, false, {0.0}},
        {"infinite weight", 3, 3, Vector(1, 1, 1), inf, false, {0.0}},
        {"NaN point of the second sample", 1, 1, Vector(nan, nan, nan), 1.0f, true, {0.0, 1.0}},
        {"NaN motion time", 0, 0, Vector(0, 0, 0), 1.0f, false, {0.0, double(nan)}},
        {"only a NaN motion time", 0, 0, Vector(0, 0, 0), 1.0f, false, {double(nan)}},
    };
    for (const Case& c : cases) {
        PatchScene patch;
        std::vector<std::vector<Vector>> rows = saddleRows();
        std::vector<std::vector<float>> weights = unitWeights();
        rows[size_t(c.row)][size_t(c.column)] = c.point;
        weights[size_t(c.row)][size_t(c.column)] = c.weight;
        // The first key is the plain saddle and only the key at time 1 holds the changed point, so
        // the compile has to look beyond its first sample to find it.
        if (c.animated)
            patch.scene.setKeys(patch.surface, "cvs", {{0.0, grid(saddleRows())}, {1.0, grid(rows)}});
        else
            patch.setGrid(rows, weights);
        for (bool regular : {false, true}) {
            patch.setBool("regularSubdiv", regular);
            testing::internal::CaptureStdout();
            patch.compile(c.times);
            std::fflush(stdout);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mistake in NURBS.\n") << c.name;
            // One bad sample refuses the whole instance: no keyframe is kept even where the other
            // sample is finite.
            EXPECT_EQ(patch.instance->keyframeCount(), 0) << c.name;
            EXPECT_TRUE(patch.triangles().empty()) << c.name;
            EXPECT_EQ(patch.renderer.collector.primitiveCount(), 0) << c.name;
        }
    }
}

TEST(NurbsInstanceCompile, KnotsBeyondTheVectorsAreLeftOut) {
    // Four points of degree 3 take 4 + 3 + 1 = 8 knots, with indices 0 to 7. The lists below hold
    // 10 and 11, and their first eight are a complete vector on [0, 1].
    PatchScene patch;
    patch.setBool("regularSubdiv", true);
    // mu = mv = 7: two u knots and three v knots too many.
    patch.scene.set(patch.surface, "uKnots", ParamItem::floatList({0, 0, 0, 0, 1, 1, 1, 1, 5, 6}));
    patch.scene.set(patch.surface, "vKnots", ParamItem::floatList({0, 0, 0, 0, 1, 1, 1, 1, 5, 6, 7}));
    testing::internal::CaptureStdout();
    patch.compile({0.0});
    std::fflush(stdout);
    // One line for each direction and not for each knot: the 2 + 3 surplus knots would otherwise
    // print five.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FAIL: \nFAIL: \n");
    const ControlNet& net = patch.instance->tessellators[0].rootNet();
    EXPECT_EQ(net.knotsU.size(), 8u);
    EXPECT_EQ(net.knotsV.size(), 8u);
    // The usual 20 x 20 cells of two triangles: surplus knots are reported but do not stop the
    // surface from being made.
    EXPECT_EQ(patch.triangles().size(), 800u);
}

// ------------------------------------------------------------------------------------------
// Regular grid

TEST(NurbsRegularGrid, DefaultGridIdentifiersAndCorners) {
    PatchScene patch;
    patch.setBool("regularSubdiv", true);
    patch.setBool("generateStatic", true);  // not consulted
    patch.firstFaceId = 5;
    patch.compile({0.0});
    const std::vector<CollectedTriangle>& tris = patch.triangles();
    // Without step counts the grid is 20 x 20, and two triangles a cell make 800.
    ASSERT_EQ(tris.size(), 800u);
    const int baseId = patch.keyframe().baseId;
    EXPECT_EQ(baseId, 5);
    // The identifiers are reserved as one block behind the 5 already taken: 5 + 800 = 805.
    EXPECT_EQ(patch.renderer.collector.nextFaceID, 805);
    EXPECT_EQ(patch.renderer.collector.primitiveCount(), 0);
    // Identifiers run in the order of the triangles, so faceID − baseId is the triangle's index,
    // and the grid cell can be worked out from it.
    for (size_t k = 0; k < tris.size(); ++k) EXPECT_EQ(tris[k].faceID, baseId + int(k));

    // Cell (i, j) = (3, 5) of 20 x 20: triangles (c0, c1, c2) and (c0, c2, c3).
    const int i = 3, j = 5;
    const double u0 = i * 0.05, u1 = (i + 1) * 0.05, v0 = j * 0.05, v1 = (j + 1) * 0.05;
    // i counts along u and is the outer index: cell (3, 5) is number 3 · 20 + 5 = 65, so its
    // triangles are 130 and 131, with identifiers 135 and 136.
    const CollectedTriangle& a = tris[size_t(2 * (i * 20 + j))];
    const CollectedTriangle& b = tris[size_t(2 * (i * 20 + j) + 1)];
    EXPECT_EQ(a.faceID, baseId + 2 * (i * 20 + j));
    // The corners go round the cell from (u0, v0) by way of (u1, v0) and (u1, v1) to (u0, v1).
    // Both triangles use the diagonal c0 to c2 and turn the same way, so their normals agree in
    // side.
    expectNear(a.start[0], saddlePoint(u0, v0), 1e-6f, "c0");
    expectNear(a.start[1], saddlePoint(u1, v0), 1e-6f, "c1");
    expectNear(a.start[2], saddlePoint(u1, v1), 1e-6f, "c2");
    expectNear(b.start[0], saddlePoint(u0, v0), 1e-6f, "c0");
    expectNear(b.start[1], saddlePoint(u1, v1), 1e-6f, "c2");
    expectNear(b.start[2], saddlePoint(u0, v1), 1e-6f, "c3");
    // Cell (0, 0) starts at the control point P[0][0].
    EXPECT_EQ(tris[0].start[0].x, 0.0f);
    EXPECT_EQ(tris[0].start[0].z, 0.0f);
}

TEST(NurbsRegularGrid, OneStepSpansTheDomainAndMovingEndsComeFromTheSecondSample) {
    PatchScene patch;
    patch.setBool("regularSubdiv", true);
    patch.setInt("regularUSteps", 1);
    patch.setInt("regularVSteps", 1);
    // The second key is the same patch raised by 2, so each end vertex must be its start vertex
    // plus (0, 0, 2).
    patch.scene.setKeys(patch.surface, "cvs", {{0.0, grid(saddleRows())}, {1.0, grid(saddleRows(2.0f))}});
    patch.compile({0.0, 1.0});
    const std::vector<CollectedTriangle>& tris = patch.triangles();
    ASSERT_EQ(tris.size(), 2u);
    const Vector corners[4] = {saddlePoint(0, 0), saddlePoint(1, 0), saddlePoint(1, 1), saddlePoint(0, 1)};
    // Indices into corners for the two triangles, (c0, c1, c2) and (c0, c2, c3), the same split of
    // a cell as in the finer grid.
    const int order[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; ++t) {
        // Both ends are stored in one triangle with its time interval; the second sample must not
        // produce triangles of its own, which the count of 2 above rules out.
        EXPECT_TRUE(tris[size_t(t)].moving);
        EXPECT_EQ(tris[size_t(t)].t0, 0.0);
        EXPECT_EQ(tris[size_t(t)].t1, 1.0);
        for (int k = 0; k < 3; ++k) {
            expectNear(tris[size_t(t)].start[k], corners[order[t][k]], 1e-6f, "start");
            expectNear(tris[size_t(t)].end[k], corners[order[t][k]] + Vector(0, 0, 2), 1e-6f, "end");
        }
    }
}

TEST(NurbsRegularGrid, ImpossibleStepCountsMakeNothingAndWarnOnce) {
    struct Case {
        // The last case is positive in both directions, but 70000 · 70000 · 2 is 9.8 billion
        // triangles, more than a 32-bit int can number.
        int u, v;
    } cases[] = {{0, 20}, {20, -1}, {-3, -3}, {70000, 70000}};
    for (const Case& c : cases) {
        PatchScene patch;
        patch.setBool("regularSubdiv", true);
        patch.setInt("regularUSteps", c.u);
        patch.setInt("regularVSteps", c.v);
        // Cleared after the parameters are set, so that only messages of the compile are counted
        // below.
        patch.renderer.log.clearMessages();
        patch.compile({0.0});
        EXPECT_TRUE(patch.triangles().empty()) << c.u << " " << c.v;
        // A refused grid reserves no identifiers either, so it leaves no gap in the numbering of
        // the scene.
        EXPECT_EQ(patch.renderer.collector.nextFaceID, 0);
        // Only warnings are counted; messages of other levels may appear without failing the test.
        int warnings = 0;
        for (const ProgressCallback::Message& m : patch.renderer.log.getMessages())
            if (m.level == ProgressCallback::Warning) ++warnings;
        EXPECT_EQ(warnings, 1) << c.u << " " << c.v;
    }
}

// ------------------------------------------------------------------------------------------
// All triangles at compile time

TEST(NurbsGenerateStatic, HandsEveryTriangleWithReversedCorners) {
    PatchScene patch;
    patch.setBool("generateStatic", true);
    patch.setFine();
    patch.firstFaceId = 3;
    patch.compile({0.0});
    StaticNurbsInstanceKeyframe& kf = patch.keyframe();
    const std::vector<CollectedTriangle>& tris = patch.triangles();
    ASSERT_GT(tris.size(), 10u);
    EXPECT_EQ(kf.baseId, 3);
    // Keyframe, collector and corner table must agree on the number of triangles, because a face
    // identifier minus baseId is used as an index into the table.
    EXPECT_EQ(kf.triangleCount, int(tris.size()));
    EXPECT_EQ(patch.renderer.collector.nextFaceID, 3 + int(tris.size()));
    EXPECT_EQ(patch.renderer.collector.primitiveCount(), 0);
    // An assertion, because the loop below reads one table entry for each triangle handed over.
    ASSERT_EQ(kf.corners.count(), int(tris.size()));
    double area = 0.0;
    for (size_t t = 0; t < tris.size(); ++t) {
        EXPECT_EQ(tris[t].faceID, 3 + int(t));
        for (int k = 0; k < 3; ++k) {
            // The table keeps the corners in the same order as the vertices: vertex k of triangle
            // t was evaluated at the parameters at(k, t). If only one of the two were reversed,
            // barycentrics would blend the wrong corners.
            const NurbsParamPair& c = kf.corners.at(k, int(t));
            expectNear(tris[t].start[k], saddlePoint(c.u, c.v), 1e-6f, "vertex on its corner parameters");
        }
        // The parameter triangles, reversed from the subdivision's clockwise order, cover the domain.
        const NurbsParamPair &a = kf.corners.at(0, int(t)), &b = kf.corners.at(1, int(t)), &c = kf.corners.at(2, int(t));
        // Half the cross product of two edges is a signed area. The sign is kept in the sum, so a
        // triangle turned against the others would take its area away and the total would fall
        // short of 1.
        area += 0.5 * ((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v));
    }
    // The absolute value leaves open which way the triangles turn as a whole; the test on the sum
    // already demands that they agree.
    EXPECT_NEAR(std::fabs(area), 1.0, 1e-9);
}

// The parameter area of the triangles whose corners a table holds.
double parameterArea(const NurbsCornerParams& corners) {
    // Takes the absolute value of the sum and not of each triangle, so the result is the covered
    // area only when the triangles all turn the same way and do not overlap.
    double area = 0.0;
    for (int t = 0; t < corners.count(); ++t) {
        const NurbsParamPair &a = corners.at(0, t), &b = corners.at(1, t), &c = corners.at(2, t);
        area += 0.5 * ((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v));
    }
    return std::fabs(area);
}

// Appends the corners of the triangles a table holds, (u, v) by corner, one entry a triangle.
void appendTriangles(const NurbsCornerParams& corners, std::vector<std::vector<double>>& out) {
    // Each entry is (u0, v0, u1, v1, u2, v2). Vectors order by their elements, so two lists can be
    // sorted and compared whatever the order in which the triangles were made. The corner order
    // within a triangle still counts.
    for (int t = 0; t < corners.count(); ++t) {
        out.emplace_back();
        for (int k = 0; k < 3; ++k) {
            out.back().push_back(corners.at(k, t).u);
            out.back().push_back(corners.at(k, t).v);
        }
    }
}

// Every partition of the keyframe generated and freed in turn: the corners of its triangles.
std::vector<NurbsCornerParams> expandEveryPartition(StaticNurbsInstanceKeyframe& kf, DynamicRaycaster& raycaster) {
    // The result is indexed like kf.partitions and holds copies, because freeChildren empties a
    // partition's own table. Each partition is freed before the next is expanded, so each has to
    // match its neighbours without seeing them expanded.
    std::vector<NurbsCornerParams> corners(static_cast<size_t>(kf.partitions.count()));
    for (int i = 0; i < kf.partitions.count(); ++i) {
        StaticNurbsPartitionPrimitive& partition = *kf.partitions[i];
        partition.generateChildren(&raycaster, 0);
        for (int t = 0; t < partition.corners.count(); ++t)
            corners[size_t(i)].append(partition.corners.at(0, t), partition.corners.at(1, t), partition.corners.at(2, t));
        partition.freeChildren(&raycaster, 0);
    }
    return corners;
}

TEST(NurbsGenerateStatic, NeverFlatSurfaceSpendsOneCellBudgetInBothModes) {
    // Flatness 0 is never met: every cell would split down to depth 40. The traversal from the
    // root makes at most the budget's cells, level by level, stopping before the first level
    // that does not fit: levels 1 to 10 (2^11 - 2 cells) fit 4000, so every leaf lies at least
    // 10 levels down, and there are no more leaves than the build's splits and the budget's
    // make (each with two triangles and at most one per neighbour's corner).
    const int mostTriangles = 6 * (1 + kRefinementSplits + kSmallCellBudget / 2);
    // One list for each mode, filled by the two rounds of the loop and compared after it.
    std::vector<std::vector<double>> atCompile, onDemand;
    for (bool generateStatic : {true, false}) {
        SCOPED_TRACE(generateStatic ? "at compile" : "on demand");
        PatchScene patch;
        // Level 11 would bring the total to 2^12 − 2 = 4094 cells, more than the 4000 allowed, so
        // the traversal stops after level 10 with 2046 cells.
        patch.cellBudget = kSmallCellBudget;
        patch.scene.set(patch.surface, "flatnessCoef", ParamItem::fromFloat(0.0f));
        patch.setInt("maxSubdivDepth", 40);
        patch.setBool("generateStatic", generateStatic);
        patch.compile({0.0});
        StaticNurbsInstanceKeyframe& kf = patch.keyframe();
        // The budget ends the refinement without touching the depth setting, which must still read
        // 40 here.
        EXPECT_EQ(patch.instance->tessellators[0].maxDepth, 40);
        if (generateStatic) {
            const int made = int(patch.triangles().size());
            // Depth 10 has 2^10 = 1024 cells, each with at least two triangles: 2048, which is 2
            // << 10.
            EXPECT_GE(made, 2 << 10);
            EXPECT_LE(made, mostTriangles);
            EXPECT_NEAR(parameterArea(kf.corners), 1.0, 1e-9);
            appendTriangles(kf.corners, atCompile);
            continue;
        }
        // Each ray hit makes the triangles of the partition it reaches, covering its cell, and
        // the partitions stop at the surface's depth: together they make the same triangles.
        ASSERT_GT(kf.partitions.count(), 1);
        const std::vector<NurbsCornerParams> corners = expandEveryPartition(kf, patch.renderer.collector);
        for (int i = 0; i < kf.partitions.count(); ++i) {
            // Each level halves the cell, so a cell at depth d covers 2^−d of the unit domain,
            // 0.125 at depth 3. A partition whose triangles left a gap or spilled over its cell
            // would miss this value.
            EXPECT_NEAR(parameterArea(corners[size_t(i)]), std::ldexp(1.0, -kf.partitions[i]->cell->depth), 1e-9);
            appendTriangles(corners[size_t(i)], onDemand);
        }
    }
    // Partitions deliver their triangles cell by cell, in an order that need not be that of the
    // compile, so both lists are sorted first.
    std::sort(atCompile.begin(), atCompile.end());
    std::sort(onDemand.begin(), onDemand.end());
    // No tolerance here: both modes must reach the same parameter values bit for bit, or a sorted
    // pair of lists would already differ by rounding.
    EXPECT_TRUE(onDemand == atCompile) << onDemand.size() << " triangles on demand, " << atCompile.size()
                                       << " at compile";
}

TEST(NurbsGenerateStatic, DeepSettingsGiveTheWholeRefinementInBothModes) {
    // A patch bent unevenly towards the camera, at depth 16 with a limit whose refinement needs
    // about 8,000 triangles: both modes make all of them, as the refinement without a budget.
    std::vector<std::vector<Vector>> rows(4);
    // Point (3, 3) comes 1.5 units towards the camera at z = −3 and point (2, 1) moves 0.4 away
    // from it. The bending differs from place to place, so cells stop at different depths.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[size_t(r)].push_back(Vector(c / 3.0f, r / 3.0f, r == 3 && c == 3 ? -1.5f : r == 2 && c == 1 ? 0.4f : 0.0f));
    for (bool generateStatic : {true, false}) {
        SCOPED_TRACE(generateStatic ? "at compile" : "on demand");
        PatchScene patch;
        // The camera has to be in place before the compile, since the flatness error is a
        // deviation divided by the size of a pixel at that distance.
        QuilFrameData& frame = *patch.renderer.getFrameData();
        frame.cameraPos = TracePoint(0.5, 0.5, -3.0);
        frame.fov = 0.8f;
        frame.imgWidth = 1024;
        patch.setGrid(rows, unitWeights());
        patch.scene.set(patch.surface, "flatnessCoef", ParamItem::fromFloat(0.03f));
        patch.setInt("maxSubdivDepth", 16);
        patch.setBool("generateStatic", generateStatic);
        patch.compile({0.0});
        DomainTessellator& compiled = patch.instance->tessellators[0];
        // The reference: a second tessellator built from a copy of the compiled net with the same
        // depth, threshold and pixel measure, whose triangles are counted without a budget.
        DomainTessellator unbounded;
        unbounded.rootNet() = compiled.rootNet();
        unbounded.build(16, compiled.flatnessThreshold, {}, patch.instance->pixelEvaluator, nullptr, 0);
        const size_t expected = tesstest::unboundedTriangleCount(unbounded);
        EXPECT_GT(expected, 5000u);  // more cells than a budget of 4000 would allow
        // With generateStatic this is already the full count. On demand the compile hands over no
        // triangles, so it starts at 0 and the partitions' counts are added.
        size_t made = patch.triangles().size();
        if (!generateStatic)
            for (const NurbsCornerParams& corners : expandEveryPartition(patch.keyframe(), patch.renderer.collector))
                made += size_t(corners.count());
        EXPECT_EQ(made, expected);
    }
}

// ------------------------------------------------------------------------------------------
// Partitions

struct GeneratedTriangle {
    int id;
    Vector p[3];
};

// Copies identifiers and vertices out of the partition so that they can be compared after it has
// been freed and expanded again. Moving triangles are kept in another list and are not included.
std::vector<GeneratedTriangle> listTriangles(StaticNurbsPartitionPrimitive& partition) {
    std::vector<GeneratedTriangle> out;
    partition.staticTriangles.forEach([&](StaticTriangle& t) { out.push_back({int(t.primitiveId), {t.p[0], t.p[1], t.p[2]}}); });
    return out;
}

TEST(NurbsPartitions, ExpandOnDemandAndRegenerateTheSameTriangles) {
    PatchScene patch;
    patch.compile({0.0});
    StaticNurbsInstanceKeyframe& kf = patch.keyframe();
    SceneCollector& collector = patch.renderer.collector;
    ASSERT_GT(kf.partitions.count(), 1);
    // At compile time the collector gets one primitive for each partition in place of triangles.
    EXPECT_EQ(collector.primitiveCount(), kf.partitions.count());
    EXPECT_TRUE(patch.triangles().empty());
    // Unreached partitions made nothing.
    for (int i = 0; i < kf.partitions.count(); ++i) {
        EXPECT_EQ(kf.partitions[i]->staticTriangles.count, 0);
        EXPECT_EQ(kf.partitions[i]->corners.count(), 0);
        // −1 marks a partition that has no identifiers yet; they are reserved with its first
        // expansion.
        EXPECT_EQ(kf.partitions[i]->baseId, -1);
    }

    StaticNurbsPartitionPrimitive& partition = *kf.partitions[0];
    // Switched on before the first expansion so that the recorded calls cover both expansions; the
    // number of reservations is counted from them at the end.
    collector.recording = true;
    // Expanded on thread 1 here and on thread 0 the second time: the result must not depend on
    // which thread's evaluators do the work.
    const int bytes = partition.generateChildren(&collector, 1);
    const std::vector<GeneratedTriangle> first = listTriangles(partition);
    ASSERT_FALSE(first.empty());
    // The returned number is the memory the expansion takes, and freeChildren must return the same
    // number so that a caller's running total comes back to where it was.
    EXPECT_EQ(bytes, int(first.size()) * kStaticTriangleSize);
    // The keyframe counts the triangles that exist at the moment: up by the expansion, back to 0
    // after the release.
    EXPECT_EQ(kf.triangleCount, int(first.size()));
    for (const GeneratedTriangle& t : first)
        for (const Vector& p : t.p) EXPECT_TRUE(inside(partition.staticBox, p));

    EXPECT_EQ(partition.freeChildren(&collector, 1), bytes);
    EXPECT_EQ(kf.triangleCount, 0);
    EXPECT_EQ(partition.corners.count(), 0);
    EXPECT_EQ(partition.generateChildren(&collector, 0), bytes);
    const std::vector<GeneratedTriangle> second = listTriangles(partition);
    ASSERT_EQ(second.size(), first.size());
    for (size_t t = 0; t < first.size(); ++t) {
        // Identifiers and vertices must come out the same in the same order, since a face
        // identifier stands for one triangle however often its partition is expanded.
        EXPECT_EQ(second[t].id, first[t].id);
        for (int k = 0; k < 3; ++k) expectNear(second[t].p[k], first[t].p[k], 0.0f, "same vertex");
    }
    int reservations = 0;
    for (const auto& call : collector.recordedCalls)
        if (call.kind == OnDemandRaycaster::RecordedCall::ReserveIds) {
            ++reservations;
            EXPECT_EQ(call.value, int(first.size()));
        }
    // Only the first expansion reserves identifiers and the second takes them again. Otherwise
    // each release and new expansion would use up another block.
    EXPECT_EQ(reservations, 1);
    partition.freeChildren(&collector, 0);
}

// The parameter points on the line v = at (vertical) or u = at, within [lo, hi] along it, of
// the triangle corners a table holds, ascending.
std::set<double> pointsOnSide(const NurbsCornerParams& corners, bool vertical, double at, double lo, double hi) {
    // A set, because triangles that meet in a point each list it as a corner.
    std::set<double> out;
    for (int t = 0; t < corners.count(); ++t)
        for (int k = 0; k < 3; ++k) {
            const NurbsParamPair& c = corners.at(k, t);
            // The line is matched with ==, so the caller has to pass the exact value the corners
            // carry; it takes it from mapGridPoint and does not compute it from the rectangle
            // itself.
            const double across = vertical ? c.v : c.u, along = vertical ? c.u : c.v;
            if (across == at && along >= lo && along <= hi) out.insert(along);
        }
    return out;
}

TEST(NurbsPartitions, NeighboursOverTheCellBudgetPutTheSamePointsOnTheirSharedSides) {
    // Flatness 0 down to depth 40 is far over the cell budget: partitions expanded one by one
    // must still stop at the same depth, or a coarse side faces a fine one and the mesh cracks.
    PatchScene patch;
    patch.cellBudget = kSmallCellBudget;
    patch.scene.set(patch.surface, "flatnessCoef", ParamItem::fromFloat(0.0f));
    patch.setInt("maxSubdivDepth", 40);
    patch.compile({0.0});
    StaticNurbsInstanceKeyframe& kf = patch.keyframe();
    const int n = kf.partitions.count();
    ASSERT_GT(n, 1);
    const std::vector<NurbsCornerParams> corners = expandEveryPartition(kf, patch.renderer.collector);
    const DomainTessellator& tessellator = patch.instance->tessellators[0];
    // All ordered pairs are visited, but only b to the right of or above a counts, so a contact
    // between two cells is met once and not twice.
    int shared = 0, differing = 0;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            // b's left or lower side on a's right or upper side, over a stretch of some length.
            const CellRect &ra = kf.partitions[a]->cell->rect, &rb = kf.partitions[b]->cell->rect;
            for (bool vertical : {true, false}) {
                // Grid coordinates are integers, so touching sides can be compared exactly. x
                // belongs to v and y to u.
                const bool touching = vertical ? ra.x1 == rb.x0 : ra.y1 == rb.y0;
                // The common stretch of the two sides. Cells of different size touch along a part
                // only: sides from 0 to 8 and from 4 to 8 share 4 to 8.
                const int32_t lo = vertical ? std::max(ra.y0, rb.y0) : std::max(ra.x0, rb.x0);
                const int32_t hi = vertical ? std::min(ra.y1, rb.y1) : std::min(ra.x1, rb.x1);
                // lo == hi means that the cells meet in a corner only, which is not a shared side.
                if (!touching || lo >= hi) continue;
                const int32_t line = vertical ? ra.x1 : ra.y1;
                double start[2], end[2];  // (v, u)
                // Both ends of the stretch are taken to parameters; on a vertical side the line
                // gives v, from start[0], and the stretch runs along u, from start[1] to end[1].
                tessellator.mapGridPoint(vertical ? GridPoint{line, lo} : GridPoint{lo, line}, start);
                tessellator.mapGridPoint(vertical ? GridPoint{line, hi} : GridPoint{hi, line}, end);
                const double at = vertical ? start[0] : start[1];
                const double from = vertical ? start[1] : start[0], to = vertical ? end[1] : end[0];
                const std::set<double> onA = pointsOnSide(corners[size_t(a)], vertical, at, from, to);
                const std::set<double> onB = pointsOnSide(corners[size_t(b)], vertical, at, from, to);
                ++shared;
                // A point that only one of the two sides has leaves a vertex facing the middle of
                // the other's edge, where the curved surface opens a crack.
                if (onA != onB) {
                    ++differing;
                    ADD_FAILURE() << "partitions " << a << " and " << b << ": " << onA.size() << " points against "
                                  << onB.size();
                }
            }
        }
    // n cells that fill a connected domain need at least n − 1 contacts to hang together. The
    // check also keeps the test from passing because no shared side was found.
    EXPECT_GE(shared, n - 1);  // the partitions tile the domain
    EXPECT_EQ(differing, 0) << "of " << shared << " shared sides";
}

TEST(NurbsPartitions, MovingBoundsHoldTheTrianglesAtTheirTimes) {
    PatchScene patch;
    patch.scene.setKeys(patch.surface, "cvs", {{0.0, grid(saddleRows())}, {2.0, grid(saddleRows(4.0f))}});
    patch.compile({0.0, 1.0, 2.0});
    // Three samples make two keyframes, over [0, 0.5] and [0.5, 1] after scaling. The second one
    // shows whether bounds hold when the interval does not begin at 0.
    for (int f = 0; f < 2; ++f) {
        StaticNurbsInstanceKeyframe& kf = patch.keyframe(f);
        for (int i = 0; i < kf.partitions.count(); ++i) {
            StaticNurbsPartitionPrimitive& partition = *kf.partitions[i];
            EXPECT_EQ(partition.movingBox.t0, kf.time0);
            EXPECT_EQ(partition.movingBox.t1, kf.time1);
            EXPECT_EQ(partition.movingTriangles.count, 0);  // made for the box only
            const int bytes = partition.generateChildren(&patch.renderer.collector, 0);
            EXPECT_EQ(bytes, partition.movingTriangles.count * kMovingTriangleSize);
            partition.movingTriangles.forEach([&](MovingTriangle& t) {
                // Tested at both ends and in the middle of the interval.
                for (float time : {kf.time0, 0.5f * (kf.time0 + kf.time1), kf.time1}) {
                    const MovingBox& box = partition.movingBox;
                    // Each face of the box moves linearly: at time t it lies at position +
                    // velocity · t. t counts from 0 and not from the keyframe's start, so in the
                    // second keyframe the position part alone is not the box at time0.
                    const StaticBox at(box.position.pmin + box.velocity.pmin * time,
                                       box.position.pmax + box.velocity.pmax * time);
                    for (int k = 0; k < 3; ++k) EXPECT_TRUE(inside(at, t.vertexAt(k, time)));
                }
            });
            EXPECT_EQ(partition.freeChildren(&patch.renderer.collector, 0), bytes);
        }
    }
}

TEST(NurbsPartitions, SplitOfTheRateBoxAndEmptyCells) {
    PatchScene patch;
    patch.compile({0.0, 1.0});
    StaticNurbsPartitionPrimitive& partition = *patch.keyframe().partitions[0];
    MovingBox left, right;
    // Simple symmetric rates, so that the halves can be read off directly; the partition is not
    // expanded after this.
    partition.movingBox.velocity = StaticBox(Vector(-1, -2, -3), Vector(1, 2, 3));
    // Index 5 selects the rate in y. The cut at 0.25 becomes the upper end of the left half and
    // the lower end of the right one, while positions, times and the outer rates are carried over.
    partition.splitBBox(5, 0.25f, left, right);
    EXPECT_EQ(left.velocity.pmax.y, 0.25f);
    EXPECT_EQ(right.velocity.pmin.y, 0.25f);
    EXPECT_EQ(left.velocity.pmin.y, -2.0f);
    EXPECT_EQ(right.velocity.pmax.y, 2.0f);
    EXPECT_EQ(left.position.pmax.y, partition.movingBox.position.pmax.y);
    EXPECT_EQ(left.t1, partition.movingBox.t1);

    // A cell that yields no triangle (outside every trim region) keeps empty boxes.
    DomainTessellator empty;
    // The state is set by hand in place of a build: a trimmed domain whose root is a leaf outside
    // the regions, so there is nothing to make triangles from.
    empty.trimmed = 1;
    empty.rootCell().trimClass = kTrimClassOutside;
    empty.rootCell().splitDirection = kSplitLeaf;
    StaticNurbsPartitionPrimitive unused;
    unused.init(&empty.rootCell(), &patch.keyframe());
    // The empty box is inside out, with its lower bounds at 1e20 above its upper ones at −1e20. No
    // point lies in it, and a box grown from it takes the bounds of the first point added.
    EXPECT_EQ(unused.movingBox.position.pmin.x, 1e20f);
    EXPECT_EQ(unused.movingBox.position.pmax.z, -1e20f);
    EXPECT_EQ(unused.movingBox.velocity.pmin.y, 1e20f);
    EXPECT_EQ(unused.movingBox.velocity.pmax.y, -1e20f);
}

TEST(NurbsPartitions, NegativeWeightTakesTheBoxFromTheTriangles) {
    // An inner point with weight −1: after one split in u the halves' nets hold a weight of 0,
    // whose projection bounds nothing; the surface itself stays finite (its weight is positive).
    PatchScene patch;
    std::vector<std::vector<Vector>> rows = saddleRows();
    rows[1][1] = Vector(-1.0f / 3, -1.0f / 3, -1.0f);  // weighted: (1/3, 1/3, 1) with w = −1
    std::vector<std::vector<float>> weights = unitWeights();
    // Halving in u averages neighbouring rows, so weights 1 and −1 give (1 − 1) / 2 = 0. The
    // surface's own weight is 1 − 2·B(u)·B(v) with B(t) = 3t(1 − t)², at most 4/9, so it stays at
    // or above 1 − 32/81, about 0.6.
    weights[1][1] = -1.0f;
    patch.setGrid(rows, weights);
    patch.setFine();
    patch.setInt("maxSubdivDepth", 1);
    patch.compile({0.0});
    StaticNurbsInstanceKeyframe& kf = patch.keyframe();
    // A depth limit of 1 allows a single split, so the two partitions are the halves whose nets
    // hold the zero weight.
    ASSERT_EQ(kf.partitions.count(), 2);
    for (int i = 0; i < kf.partitions.count(); ++i) {
        StaticNurbsPartitionPrimitive& partition = *kf.partitions[i];
        for (int a = 0; a < 3; ++a) {
            // Finite and ordered bounds rule out both a division by the zero weight and the
            // inside-out box of an empty cell.
            EXPECT_TRUE(std::isfinite(partition.staticBox.pmin[a]) && std::isfinite(partition.staticBox.pmax[a]));
            EXPECT_LE(partition.staticBox.pmin[a], partition.staticBox.pmax[a]);
        }
        partition.generateChildren(&patch.renderer.collector, 0);
        const std::vector<GeneratedTriangle> made = listTriangles(partition);
        EXPECT_FALSE(made.empty());
        // The box must also hold the triangles made afterwards, because a ray that misses the box
        // never gets to expand the partition.
        for (const GeneratedTriangle& t : made)
            for (const Vector& p : t.p) EXPECT_TRUE(inside(partition.staticBox, p));
        partition.freeChildren(&patch.renderer.collector, 0);
    }
}

TEST(NurbsPartitions, ExpansionsOnEightThreads) {
    PatchScene patch(8);
    patch.setFine();
    patch.compile({0.0, 1.0});
    StaticNurbsInstanceKeyframe& kf = patch.keyframe();
    // Thread t starts at partition t, so with fewer than eight some threads would have nothing to
    // do.
    ASSERT_GE(kf.partitions.count(), 8);
    // Sized before the threads start and written by each thread at its own index, so the elements
    // need no lock.
    std::vector<int> counts(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Threads 0-6 have evaluators; thread index 9 takes the keyframe's spare ones.
            const int index = t == 7 ? 9 : t;
            // Thread t works on partitions t, t + 8, t + 16 and so on, so no partition is handled
            // by two threads. What they share is the keyframe with its tree and counters, and the
            // collector.
            for (int round = 0; round < 20; ++round)
                for (int i = t; i < kf.partitions.count(); i += 8) {
                    const int bytes = kf.partitions[i]->generateChildren(&patch.renderer.collector, index);
                    // The first round notes the size of the thread's first partition; the later
                    // rounds must arrive at the same number however the threads interleave.
                    if (round == 0 && i == t) counts[size_t(t)] = bytes;
                    if (i == t) {
                        EXPECT_EQ(bytes, counts[size_t(t)]);
                    }
                    EXPECT_EQ(kf.partitions[i]->freeChildren(&patch.renderer.collector, index), bytes);
                }
        });
    for (std::thread& thread : threads) thread.join();
    // Read after all threads have joined. Each expansion adds to the counter and each release
    // takes away the same number, so a lost update would leave something other than 0.
    EXPECT_EQ(kf.triangleCount, 0);
}

// ------------------------------------------------------------------------------------------
// Shading

TEST(NurbsShading, ExactNormalsTextureCoordinatesAndLights) {
    for (bool partitions : {true, false}) {
        PatchScene patch;
        // Partition hits and triangles handed over at compile time reach the shading by different
        // ways, so the same checks run for both.
        patch.setBool("generateStatic", !partitions);
        patch.compile({0.0});
        const double points[][2] = {{0.2, 0.7}, {0.55, 0.35}, {0.9, 0.1}};
        for (const auto& xy : points) {
            IntersectionData record;
            ASSERT_EQ(patch.shoot(xy[0], xy[1], record), 1);
            const Vector uvw = uvwOf(record);
            EXPECT_NEAR(uvw.x, xy[0], 2e-2);
            EXPECT_NEAR(uvw.y, xy[1], 2e-2);
            EXPECT_EQ(uvw.z, 0.0f);
            // Compared with the exact normal at the returned parameters and not with that of the
            // flat triangle, so a tolerance of 1e-4 holds however coarse the mesh is.
            expectNear(record.normal, saddleNormal(uvw.x, uvw.y), 1e-4f, "normal");
            // The triangle's normal only has to lie on the same side as the shading normal.
            EXPECT_GT(dot(record.geomNormal, record.normal), 0.0f);
            // The ray runs straight down from z = 5, so the height of the hit follows from its
            // distance.
            EXPECT_NEAR(record.point.z, 5.0 - record.distance, 1e-9);
            EXPECT_EQ(record.shadeInstance, nullptr);
            // The triangle handed back lies on its corners.
            EXPECT_NEAR(length(record.p0 + record.edge1 * record.bary[1] + record.edge2 * record.bary[2] -
                               Vector(float(xy[0]), float(xy[1]), float(record.point.z))),
                        0.0f, 1e-5f);

            auto* shade = static_cast<DefaultQuilShadeData*>(
                PluginBase::getInterface(record.shadeData, ShadeIDs::DefaultShadeData));
            ASSERT_NE(shade, nullptr);
            // 7, 9, 1 and "colour=red;" are the values PatchScene::compile passes to newInstance;
            // here they must come back out of the shade data. An attribute that was not given
            // returns null.
            EXPECT_EQ(shade->getNodeValue(0), 7);
            EXPECT_EQ(shade->getSecondNodeValue(0), 9);
            EXPECT_EQ(shade->getPrimaryVisibility(0), 1);
            EXPECT_STREQ(shade->getUserAttribute("colour"), "red");
            EXPECT_EQ(shade->getUserAttribute("size"), nullptr);
            auto* lights =
                static_cast<LightListInterface*>(PluginBase::getInterface(record.shadeData, ShadeIDs::LightList));
            // A partition hit carries the registrar given to newInstance, 0x40, and offers no
            // light list. A triangle handed over at compile time carries 0 and offers the list
            // itself.
            if (partitions) {
                EXPECT_EQ(lights, nullptr);
                EXPECT_EQ(record.registration, uintptr_t(0x40));
            } else {
                ASSERT_NE(lights, nullptr);
                EXPECT_EQ(lights->getLightList(), &patch.lights);
                EXPECT_EQ(record.registration, uintptr_t(0));
            }
        }
    }
}

TEST(NurbsShading, CachedBasisFollowsTheStamp) {
    PatchScene patch;
    patch.compile({0.0});
    IntersectionData record;
    // Thread 1, slot 2 and stamp 77 all differ, so an exchange of two of them would miss the
    // cached entry.
    ASSERT_EQ(patch.shoot(0.3, 0.6, record, 1, 2, 77), 1);
    const Vector uvw = uvwOf(record, 1, 2, 77);
    // The untyped pointer has to be cast first to the interface it was asked for; only from there
    // does the cast to NurbsShadeFront find the right address.
    auto* mapped = static_cast<NurbsShadeFront*>(
        static_cast<MappedSurface*>(PluginBase::getInterface(record.shadeData, ShadeIDs::MappedSurface)));
    QuilContext rc;
    rc.faceIndex = record.faceIndex;
    rc.bary = Vector(record.bary[0], record.bary[1], record.bary[2]);
    rc.threadIndex = 1;
    rc.shadeIndex = 2;
    rc.shadeStamp = 77;
    const Transform basis = mapped->getUVWTransform(rc, 0);
    // The gradient inverts the frame (dPdu, dPdv, n) onto the (u, v, n) axes.
    const Vector dPdu(1, 0, uvw.y), dPdv(0, 1, uvw.x), n = saddleNormal(uvw.x, uvw.y);
    // The matrix must take each of the three frame vectors to its own axis, which together make it
    // the inverse of the frame.
    expectNear(basis.m * dPdu, Vector(1, 0, 0), 1e-5f, "along dPdu");
    expectNear(basis.m * dPdv, Vector(0, 1, 0), 1e-5f, "along dPdv");
    expectNear(basis.m * n, Vector(0, 0, 1), 1e-5f, "along n");
    expectNear(basis.offs, uvw, 0.0f, "offset");

    // Another stamp, slot or thread leaves the basis as given.
    Transform given(Matrix(Vector(9, 9, 9), Vector(8, 8, 8), Vector(7, 7, 7)), Vector());
    const struct {
        int thread, slot;
        uint32_t stamp;
    } misses[] = {{1, 2, 78}, {1, 3, 77}, {0, 2, 77}};
    for (const auto& c : misses) {
        rc.threadIndex = c.thread;
        rc.shadeIndex = c.slot;
        rc.shadeStamp = c.stamp;
        // A new copy for each miss, since getUVWBasis writes into its argument when it finds an
        // entry.
        Transform kept = given;
        mapped->getUVWBasis(rc, kept);
        expectNear(kept.m.f[0], given.m.f[0], 0.0f, "kept");
        expectNear(kept.m.f[2], given.m.f[2], 0.0f, "kept");
    }

    // A thread without an evaluator gets the triangle's normal and caches nothing.
    IntersectionData outside;
    // The scene has two threads, so index 5 has neither an evaluator nor a cache table. The ray
    // must still hit, with plainer shading.
    ASSERT_EQ(patch.shoot(0.3, 0.6, outside, 5, 0, 3), 1);
    expectNear(outside.normal, outside.geomNormal, 0.0f, "triangle normal");
    EXPECT_EQ(patch.surface->threadCaches.table(5), nullptr);
}

TEST(NurbsShading, TrimmedHoleLetsRaysThroughUnlessTheGridIgnoresTrims) {
    PatchScene patch;
    TrimsComplexPlugin* trims = patch.scene.complex();
    // One region: the domain as outer boundary, a square hole in its middle (degree-1 loops).
    patch.scene.set(trims, "count", ParamItem::intList({1, 1, 1, 5, 5, 1, -1, 0, 1, 5, 5, 1, -1, -1}));
    // Two closed loops of five points, the last repeating the first: the unit square, then the
    // square from 0.3 to 0.7.
    patch.scene.set(trims, "cvs", ParamItem::floatList({0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0.3f, 0.3f, 0.7f, 0.3f, 0.7f,
                                                        0.7f, 0.3f, 0.7f, 0.3f, 0.3f}));
    patch.scene.set(trims, "knots", ParamItem::floatList({0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
    patch.scene.set(patch.surface, "trimsComplex", ParamItem::fromPlugin(trims));
    for (bool regular : {false, true}) {
        patch.setBool("regularSubdiv", regular);
        patch.compile({0.0});
        // The trims are loaded in both modes, so the different results below come from how the
        // modes use them.
        ASSERT_FALSE(patch.surface->trims.empty());
        IntersectionData record;
        // (0.5, 0.5) lies in the hole: partitions leave it open and the ray passes, while the
        // regular grid covers the whole domain and is hit.
        EXPECT_EQ(patch.shoot(0.5, 0.5, record), regular ? 1 : 0);
        // A point between the two squares belongs to the region and is hit in both modes, so the
        // miss above is not a surface missing altogether.
        EXPECT_EQ(patch.shoot(0.1, 0.85, record), 1);
    }
}

TEST(NurbsShading, ZeroSurfaceNormalFallsBackToTheTriangle) {
    // Row 0 (u = 0) collapsed to one point: the normal there is zero.
    PatchScene patch;
    std::vector<std::vector<Vector>> rows = saddleRows();
    // With all points of the row equal, dP/dv is zero along u = 0, and so is its cross product
    // with dP/du.
    for (Vector& p : rows[0]) p = Vector(0, 0.5f, 0);
    patch.setGrid(rows, unitWeights());
    patch.setBool("regularSubdiv", true);
    // Makes normalSign −1, to show that the sign also reaches the normal taken from the triangle.
    patch.setBool("flipNormals", true);
    // A single cell puts the pole directly on corner c0 of the first triangle.
    patch.setInt("regularUSteps", 1);
    patch.setInt("regularVSteps", 1);
    patch.compile({0.0});
    const CollectedTriangle& tri = patch.triangles()[0];
    RayRecord ray;
    // Filled in by hand and not traced, because a traced ray would hardly give barycentrics that
    // meet the corner exactly, and slightly off the pole the surface normal is no longer zero.
    ray.hitTriangle = &tri;
    ray.hitPrimitive = tri.owner;
    ray.hitBary[0] = 1.0f;  // exactly corner c0 = (0, 0), on the pole
    IntersectionData record;
    tri.owner->setupHit(ray, record);
    // The corners are (0, 0.5, 0), (1, 0, 0) and (1, 1, 1), so the edges are (1, −0.5, 0) and (1,
    // 0.5, 1), their cross product is (−0.5, −1, 1) and the flipped one (0.5, 1, −1). It is
    // compared as it is, without being scaled to length 1.
    const Vector expected = cross(tri.start[1] - tri.start[0], tri.start[2] - tri.start[0]) * -1.0f;
    // Makes sure that the comparison below is not between two zero vectors.
    EXPECT_GT(expected.length(), 0.0f);
    expectNear(record.normal, expected, 0.0f, "triangle normal");
    expectNear(record.geomNormal, expected, 0.0f, "geometric normal");
}

}  // namespace
