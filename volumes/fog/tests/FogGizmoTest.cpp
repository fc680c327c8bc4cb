// The mesh gizmo on unit cubes: the stretches of a segment inside the mesh, the distance of a
// point to its surface, and what it reports about a geometry it cannot read.
#include <random>

#include "volumes/fog/tests/FogTestSupport.h"

namespace fogtest {
namespace {

using fog::GizmoInterval;

struct Intervals {
    int crossings;
    std::vector<GizmoInterval> records;
};

Intervals intervals(FogScene& s, Plugin* gizmo, const Vector& p, const Vector& q, int capacity = 8) {
    // Room for 8 records, so a capacity of up to 16 crossings fits.
    GizmoInterval records[8] = {};
    const int c = gizmoOf(gizmo)->getIntervals(s.rc(), p, q, records, capacity);
    // Two crossings make one record; the max guards the end iterator against a negative count.
    return {c, std::vector<GizmoInterval>(records, records + std::max(0, c / 2))};
}

TEST(EnvFogMeshGizmo, StretchesInsideAUnitCube) {
    FogScene s;
    Plugin* cube = s.addCube(Vector(0, 0, 0));
    s.begin();
    struct Case {
        const char* what;
        Vector p, q;
        double start, end;  // the one record; start < 0: none
    };
    // The cube spans 0 to 1 on each axis and distances run from p. Ends inside: from z = -2 the
    // face z = 0 lies at 2, and q at 2.5 closes the stretch. Shared edges: the centre of a face
    // lies on the diagonal its two triangles share, so the entry can be hit twice but must count
    // once. Too short: about 1e-7 is under the 1e-6 a direction needs.
    const Case cases[] = {
        {"crossing", {-1, 0.3f, 0.6f}, {3, 0.3f, 0.6f}, 1.0, 2.0},
        {"starts inside", {0.5f, 0.3f, 0.6f}, {3, 0.3f, 0.6f}, 0.0, 0.5},
        {"inside throughout", {0.2f, 0.3f, 0.6f}, {0.7f, 0.3f, 0.6f}, 0.0, 0.5},
        {"ends inside", {0.3f, 0.6f, -2}, {0.3f, 0.6f, 0.5f}, 2.0, 2.5},
        {"misses", {-1, 2, 0.5f}, {3, 2, 0.5f}, -1, -1},
        {"shared edges crossed once", {0.5f, 0.5f, -1}, {0.5f, 0.5f, 2}, 1.0, 2.0},
        {"grazes a corner", {-0.5f, 0.5f + 1e-7f, 0.5f}, {0.5f + 1e-7f, -0.5f, 0.5f}, -1, -1},
        {"too short", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f + 1e-7f}, -1, -1},
    };
    for (const Case& c : cases) {
        const Intervals got = intervals(s, cube, c.p, c.q);
        if (c.start < 0) {
            EXPECT_EQ(got.crossings, 0) << c.what;
            continue;
        }
        ASSERT_EQ(got.crossings, 2) << c.what;
        EXPECT_NEAR(got.records[0].start, c.start, 1e-5) << c.what;
        EXPECT_NEAR(got.records[0].end, c.end, 1e-5) << c.what;
        EXPECT_EQ(got.records[0].gizmo, gizmoOf(cube)) << c.what;
    }
}

TEST(EnvFogMeshGizmo, CountingStopsAtTheCapacity) {
    FogScene s;
    s.addCube(Vector(0, 0, 0));
    Plugin* three = s.host.createPlugin("EnvFogMeshGizmo");
    // Three disjoint cubes along x, at 0, 2 and 4, in one mesh.
    std::vector<Vector> vertices;
    std::vector<int> faces;
    for (int k = 0; k < 3; ++k) {
        for (Vector v : cubeVertices()) vertices.push_back(v + Vector(2.0f * k, 0, 0));
        // Each cube brings 8 vertices, so its face indices shift by 8 per cube.
        for (int f : cubeFaces()) faces.push_back(f + 8 * k);
    }
    Plugin* mesh = s.host.createPlugin("GeomStaticMesh");
    s.host.setParam(mesh, "vertices", ParamItem::vectorList(vertices));
    s.host.setParam(mesh, "faces", ParamItem::intList(faces));
    s.host.setParam(three, "geometry", ParamItem::fromPlugin(mesh));
    s.begin();
    // From x = -1 the cubes are crossed at 1 to 2, 3 to 4 and 5 to 6.
    const Intervals all = intervals(s, three, {-1, 0.3f, 0.6f}, {6, 0.3f, 0.6f});
    ASSERT_EQ(all.crossings, 6);
    // The third crossing, at 3, fills the capacity inside the second cube; the open stretch is
    // then closed at the segment's end, 7, which makes the count 4.
    const Intervals cut = intervals(s, three, {-1, 0.3f, 0.6f}, {6, 0.3f, 0.6f}, 3);
    ASSERT_EQ(cut.crossings, 4);
    EXPECT_NEAR(cut.records[0].start, 1.0, 1e-5);
    EXPECT_NEAR(cut.records[0].end, 2.0, 1e-5);
    EXPECT_NEAR(cut.records[1].start, 3.0, 1e-5);
    EXPECT_NEAR(cut.records[1].end, 7.0, 1e-5);
    EXPECT_EQ(intervals(s, three, {-1, 0.3f, 0.6f}, {6, 0.3f, 0.6f}, 0).crossings, 0);
}

TEST(EnvFogMeshGizmo, WithoutGeometryNothingIsInside) {
    FogScene s;
    Plugin* empty = s.host.createPlugin("EnvFogMeshGizmo");
    s.begin();
    EXPECT_EQ(intervals(s, empty, {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}).crossings, 0);
    float d = 0.0f;
    gizmoOf(empty)->getFadeDistance(Vector(0.5f, 0.5f, 0.5f), 3.0f, d);
    // Twice the limit of 3: no surface within reach.
    EXPECT_EQ(d, 6.0f);
    EXPECT_EQ(gizmoOf(empty)->getLights(), nullptr);
}

// Brute force: the distance from p to the nearest point of any cube face triangle.
float cubeDistance(const Vector& p, const Vector& offset) {
    Vector q = p - offset;
    // Worked per axis: outside, the squared overshoots add up, so q = (1.3, 1.4, 0.5) gives
    // sqrt(0.09 + 0.16) = 0.5; inside, the nearest of the six faces counts, so (0.5, 0.5, 0.9)
    // gives 0.1.
    float outside2 = 0.0f, inside = 1e30f;
    for (int k = 0; k < 3; ++k) {
        const float below = -q[k], above = q[k] - 1.0f;
        const float out = std::max(below, above);
        if (out > 0.0f) outside2 += out * out;
        inside = std::min(inside, std::min(q[k], 1.0f - q[k]));
    }
    return outside2 > 0.0f ? std::sqrt(outside2) : inside;
}

TEST(EnvFogMeshGizmo, FadeDistanceIsTheDistanceToTheSurface) {
    FogScene s;
    const Vector offset(3, -1, 2);
    Plugin* cube = s.addCube(offset);
    s.begin();
    // A fixed seed, so each run checks the same points.
    std::mt19937 random(7);
    // Relative to the cube's corner, this reaches 1.5 past each face, so points can fall inside,
    // within the limit of 1.25 and beyond it.
    std::uniform_real_distribution<float> coordinate(-1.5f, 2.5f);
    for (int i = 0; i < 300; ++i) {
        const Vector p = offset + Vector(coordinate(random), coordinate(random), coordinate(random));
        const float limit = 1.25f;
        float d = 0.0f;
        gizmoOf(cube)->getFadeDistance(p, limit, d);
        const float exact = cubeDistance(p, offset);
        // Past the limit the query may stop at the limit or answer twice that, so just a lower
        // bound holds, with slack for the search tolerance.
        if (exact < limit) EXPECT_NEAR(d, exact, 1e-3f + exact * 1e-3f) << p.x << " " << p.y << " " << p.z;
        else EXPECT_GE(d, limit * (1.0f - 1e-3f));
    }
    float d = 0.0f;
    gizmoOf(cube)->getFadeDistance(offset + Vector(10, 0.5f, 0.5f), 2.0f, d);
    EXPECT_EQ(d, 4.0f);  // the box is farther than the limit
}

TEST(EnvFogMeshGizmo, GeometryWithoutMeshDataIsReported) {
    FogScene s;
    Plugin* gizmo = s.host.createPlugin("EnvFogMeshGizmo", "box01");
    Plugin* notAMesh = s.host.createPlugin("EnvFogMeshGizmo");
    s.host.setParam(gizmo, "geometry", ParamItem::fromPlugin(notAMesh));
    s.begin();
    std::vector<std::string> warnings;
    for (const ProgressCallback::Message& m : s.host.getRenderer().log.getMessages())
        if (m.level == ProgressCallback::Warning) warnings.push_back(m.text);
    // Both messages concern box01; the gizmo used as its geometry has no geometry itself and adds
    // no warning.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Invalid geometry source for environmnet fog \"box01\" !\n");
    EXPECT_EQ(warnings[1], "Only GeomStaticMesh or another plugin with the EXT_MESH_INFO interface are supported.\n");
    // After the warnings the gizmo acts as an empty one.
    EXPECT_EQ(intervals(s, gizmo, {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}).crossings, 0);
}

TEST(EnvFogMeshGizmo, LightsAreReadOnce) {
    FogScene s;
    TestLight l1;
    Plugin* cube = s.addCube(Vector(0, 0, 0));
    // The null entry must keep its place in the table rather than shorten it.
    s.host.setParam(cube, "lights", ParamItem::list({ParamItem::fromPlugin(&l1), ParamItem::fromPlugin(nullptr)}));
    s.host.setParam(cube, "fade_out_radius", ParamItem::fromFloat(0.75f));
    s.begin();
    const fog::LightTable* lights = gizmoOf(cube)->getLights();
    ASSERT_NE(lights, nullptr);
    ASSERT_EQ(lights->count(), 2);
    EXPECT_EQ((*lights)[0], static_cast<PluginInterface*>(&l1));
    EXPECT_EQ((*lights)[1], nullptr);
    EXPECT_EQ(gizmoOf(cube)->getFadeOutRadius(), 0.75f);
}

}  // namespace
}  // namespace fogtest
