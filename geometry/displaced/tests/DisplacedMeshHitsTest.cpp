// Hits on GeomDisplacedMesh geometry as the core sets them up for shading: moving meshes in 3D
// and 2D traced through the stand-in raycaster, single and bundle set-up, flipped instances,
// vector-displacement normals, and the edge table that gives shared edges one rate.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DisplacedMeshScene.h"
#include "geometry/displaced/DisplacedMeshPrimitive.h"
#include "geometry/mesh/tests/VectorExpect.h"

using namespace QUtils;
using disptest::DisplacedMeshScene;
using meshtest::expectNear;

namespace {

TEST(MeshEdgeTable, SharedEdgesWhateverTheOrientationAndAThirdFaceApart) {
    // Three faces on the edge 0-1: walked from the last face, face 2 (0, 1) and face 1 (1, 0)
    // share it; face 0 finds it full and starts an edge of its own.
    const int faces[] = {0, 1, 2, /**/ 1, 0, 3, /**/ 0, 1, 4};
    MeshEdgeTable table;
    table.build(faces, 3);
    const int shared = table.sideEdges[6];
    EXPECT_EQ(table.sideEdges[3], shared);
    const int third = table.sideEdges[0];
    EXPECT_NE(third, shared);
    const MeshEdgeTable::Edge& e = table.edges[size_t(shared)];
    EXPECT_EQ(e.faceCount, 2);
    EXPECT_EQ(e.vertex[0], 0);
    EXPECT_EQ(e.vertex[1], 1);
    EXPECT_EQ(e.face[0], 2);
    EXPECT_EQ(e.face[1], 1);
    EXPECT_EQ(e.opposite[0], 4);
    EXPECT_EQ(e.opposite[1], 3);
    EXPECT_EQ(table.edges[size_t(third)].faceCount, 1);
    // 2 + 2 + 2 outer sides and the edge 0-1 twice.
    EXPECT_EQ(table.edges.size(), 8u);
}

class DisplacedMeshHits : public DisplacedMeshScene {
protected:
    // The unit square displaced by a constant 0.5 x 0.8 + 0.1 = 0.5 along +z.
    void constantPlane() {
        useConstantPlane();
        scene.host.setParam(plugin, "map_channel", ParamItem::fromInt(1));
        scene.host.setParam(plugin, "resolution", ParamItem::fromInt(17));
        scene.renderer().setThreadCount(2);
    }
    static RayRecord down(double x, double y, float time = 0.0f) {
        RayRecord ray;
        ray.origin = TracePoint(x, y, 3.0);
        ray.dir = Vector(0, 0, -1);
        ray.time = time;
        return ray;
    }
};

// Three motion samples move the square up by 2 over the frame: two segments, each hit at the
// displaced height at the ray's time and shaded on the undisplaced face at that time.
TEST_F(DisplacedMeshHits, MovingMeshesAreHitAndShadedAtTheRaysTime) {
    constantPlane();
    const std::vector<TraceTransform> moves = {disptest::translation(0, 0, 0), disptest::translation(0, 0, 1),
                                               disptest::translation(0, 0, 2)};
    for (bool twoD : {false, true}) {
        SCOPED_TRACE(twoD ? "2D" : "3D");
        scene.host.setParam(plugin, "displace_2d", ParamItem::fromBool(twoD));
        DisplacedMeshInstance* inst = compile(moves);
        ASSERT_EQ(inst->movingCount, 2);
        EXPECT_EQ(inst->staticPrimitive, nullptr);
        EXPECT_EQ(inst->staticPrimitive2d, nullptr);
        ASSERT_NE(twoD ? static_cast<void*>(inst->movingPrimitives2d) : inst->movingPrimitives, nullptr);
        for (float time : {0.25f, 0.75f}) {
            SCOPED_TRACE(time);
            const int segment = time < 0.5f ? 0 : 1;
            GeometryGenerator* prim = twoD ? static_cast<GeometryGenerator*>(inst->movingPrimitives2d[segment])
                                           : inst->movingPrimitives[segment];
            RayRecord ray = down(0.7, 0.2, time);
            ASSERT_EQ(scene.renderer().collector.traceDynamic(ray), 1);
            const double surface = 2.0 * time + 0.8 * 0.5 + 0.1;
            EXPECT_NEAR(3.0 - ray.hitDistance, surface, 1e-4);

            IntersectionData record;
            prim->setupHit(ray, record);
            EXPECT_EQ(record.faceIndex, 0);  // face (0, 1, 2) holds (0.7, 0.2)
            EXPECT_NEAR(record.bary[0], 0.3f, 1e-4f);
            EXPECT_NEAR(record.bary[1], 0.5f, 1e-4f);
            EXPECT_NEAR(record.bary[2], 0.2f, 1e-4f);
            EXPECT_NEAR(record.point.z, surface, 1e-4);
            expectNear(record.p0, Vector(0, 0, 2.0f * time), 1e-5f);
            expectNear(record.edge1, Vector(1, 0, 0), 1e-5f);
            expectNear(record.edge2, Vector(1, 1, 0), 1e-5f);
            expectNear(normalize(record.normal), Vector(0, 0, 1), 1e-4f);
            expectNear(normalize(record.geomNormal), Vector(0, 0, 1), 1e-4f);
            EXPECT_EQ(record.shadeData, prim->getShadeData());
            EXPECT_EQ(record.shadeInstance, prim->getShadeInstance());

            // A bundle lane gets what the single set-up gives; unlisted lanes stay as they were.
            auto rays = std::make_unique<RayBundle>();
            auto hits = std::make_unique<HitBundle>();
            setBundleRay(*rays, *hits, 9, ray);
            const IntersectionData* records = hits->info;
            hits->info[8].faceIndex = -7;
            const uint8_t listed[] = {9, 64, 255};
            prim->setupHitBundle(*rays, *hits, listed, 3);
            EXPECT_EQ(records[9].faceIndex, 0);
            EXPECT_EQ(records[9].normal, record.normal);
            EXPECT_EQ(records[9].point.z, record.point.z);
            EXPECT_EQ(records[8].faceIndex, -7);

            // A flipped instance hands the core both normals negated.
            inst->flipped = 1;
            IntersectionData flipped;
            prim->setupHit(ray, flipped);
            inst->flipped = 0;
            EXPECT_EQ(flipped.normal, -record.normal);
            EXPECT_EQ(flipped.geomNormal, -record.geomNormal);
        }
        // Outside both segments' shells nothing is hit.
        RayRecord miss = down(1.5, 0.5, 0.25f);
        EXPECT_EQ(scene.renderer().collector.traceDynamic(miss), 0);
        inst->clearGeometry(&scene.renderer());
    }
}

TEST_F(DisplacedMeshHits, MovingTwoDimensionalExpansionCountsItsFaces) {
    constantPlane();
    scene.host.setParam(plugin, "displace_2d", ParamItem::fromBool(true));
    DisplacedMeshInstance* inst = compile(3);
    ASSERT_EQ(inst->movingCount, 2);
    MovingDisplacedMeshPrimitive2d* prim = inst->movingPrimitives2d[1];
    EXPECT_EQ(prim->bbox().t0, 0.5f);
    EXPECT_EQ(prim->bbox().t1, 1.0f);
    SceneCollector& raycaster = scene.renderer().collector;
    const int bytes = prim->generateChildren(&raycaster, 0);
    const int first = prim->firstID;
    EXPECT_EQ(prim->childCount, 2);
    EXPECT_EQ(bytes, 2 * kMovingDisplacedFace2dBytes);
    EXPECT_EQ(prim->children[1].shared.primitiveID, first + 1);
    EXPECT_EQ(prim->freeChildren(&raycaster, 0), bytes);
    prim->generateChildren(&raycaster, 0);
    EXPECT_EQ(prim->firstID, first);
    prim->freeChildren(&raycaster, 0);
}

// Vector displacement by the grey value v = 0.5 x + 0.5 (amount 1) moves the square's point
// (x, y) to (2x, y + x, 0.5 x + 0.5): the true surface normal is (-0.5, 0, 2) (cross product of
// the tangents (2, 1, 0.5) and (0, 1, 0), halved). The bump of the same texture tilts the normal
// by the texture's gradient (0.5, 0, 0) alone: (-0.5, 0, 1).
TEST_F(DisplacedMeshHits, VectorDisplacementNormalOfASingleHitComesFromThePiece) {
    Plugin* linear = scene.texture("TexDispLinear");
    scene.host.setParam(linear, "gradient", ParamItem::fromVector(Vector(0.5f, 0, 0)));
    scene.host.setParam(linear, "offset", ParamItem::fromFloat(0.5f));
    scene.host.setParam(plugin, "mesh", ParamItem::fromPlugin(scene.square()));
    scene.host.setParam(plugin, "displacement_tex_color", ParamItem::fromPlugin(linear));
    scene.host.setParam(plugin, "use_globals", ParamItem::fromBool(false));
    scene.host.setParam(plugin, "view_dep", ParamItem::fromInt(0));
    scene.host.setParam(plugin, "edge_length", ParamItem::fromFloat(0.1f));
    scene.host.setParam(plugin, "vector_displacement", ParamItem::fromBool(true));
    scene.host.setParam(plugin, "map_channel", ParamItem::fromInt(1));
    DisplacedMeshInstance* inst = compile();
    ASSERT_NE(inst->staticPrimitive, nullptr);

    // (0.8, 0.6) is the image of (0.4, 0.2) on face (0, 1, 2), weights (0.6, 0.2, 0.2).
    RayRecord ray = down(0.8, 0.6);
    ASSERT_EQ(scene.renderer().collector.traceDynamic(ray), 1);
    EXPECT_NEAR(3.0 - ray.hitDistance, 0.7, 1e-4);
    const Vector truth = normalize(Vector(-0.5f, 0, 2)), bump = normalize(Vector(-0.5f, 0, 1));

    QuilContext* rc = scene.renderer().getShadeContext(0);
    auto withFootprint = [&](float size) {
        rc->dPdx = Vector(size, 0, 0);
        rc->dPdy = Vector(0, size, 0);
        rc->dDdx = rc->dDdy = Vector();
    };
    withFootprint(0.01f);
    IntersectionData single;
    inst->staticPrimitive->setupHit(ray, single);
    EXPECT_EQ(single.faceIndex, 0);
    EXPECT_NEAR(single.bary[0], 0.6f, 1e-4f);
    EXPECT_NEAR(single.bary[1], 0.2f, 1e-4f);
    EXPECT_NEAR(single.bary[2], 0.2f, 1e-4f);
    expectNear(normalize(single.normal), truth, 2e-3f);

    // A bundle always takes the bumped normal.
    withFootprint(0.01f);
    auto rays = std::make_unique<RayBundle>();
    auto hits = std::make_unique<HitBundle>();
    setBundleRay(*rays, *hits, 0, ray);
    const IntersectionData* records = hits->info;
    const uint8_t listed[] = {0};
    inst->staticPrimitive->setupHitBundle(*rays, *hits, listed, 1);
    expectNear(normalize(records[0].normal), bump, 2e-3f);

    // Without ray differentials the piece's normal vanishes: the single hit falls back to the
    // bumped normal instead of handing the core a zero normal.
    withFootprint(0.0f);
    IntersectionData bare;
    inst->staticPrimitive->setupHit(ray, bare);
    expectNear(normalize(bare.normal), bump, 2e-3f);
}

}  // namespace
