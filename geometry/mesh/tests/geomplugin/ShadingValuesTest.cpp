// What a mesh hit answers, by value: the hit in the node's base space, chamfer normals, normal
// derivatives, the point on the reference mesh, and the packet set-up of the copied generators.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/mesh/BaseInstance.h"
#include "geometry/mesh/tests/geomplugin/MeshScene.h"
#include "qutils/GeometryGenerator.h"

using namespace QUtils;
using namespace meshtest;

namespace {

// Compares shading answers of a placed mesh with vectors worked out by hand. A test sets any extra
// mesh parameters, then compiles an instance with one or more transforms, and gets a QuilContext
// either from a real ray through shootDown or by filling in face, weights and side through
// hitFace. It then asks the shade data or shade instance in that context for an interface and
// calls it. Several tests change backSide on the same context between calls, which works because
// the answers are computed from the context at each call.
void expectNear(const Vector& actual, const Vector& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// s times the rotation by +90 degrees about x: y goes to z, z goes to -y.
Matrix scaledXRotation(float s) { return Matrix(Vector(s, 0, 0), Vector(0, 0, s), Vector(0, -s, 0)); }

class ShadingValues : public MeshScene {
protected:
    // Places the current mesh and compiles it with a single sample at time 0. Mesh parameters and
    // the choice of mesh have to be settled before this call. The instance is also recorded by
    // place, so TearDown clears and deletes it.
    QuilStaticGeometry* compileStatic(const TraceTransform& tm, const TraceTransform& base = TraceTransform(1)) {
        host.frameBegin(0.0);
        QuilStaticGeometry* inst = place(base);
        const double time = 0.0;
        inst->compileGeometry(&renderer(), &tm, &time, 1);
        return inst;
    }

    // A hit on face f at the given weights, read straight from the shade data and instance.
    void hitFace(QuilStaticGeometry* inst, int f, const Vector& bary, int backSide, QuilContext& rc) {
        // The face, weights and side go in before the two getters, which receive this same
        // context. No world hit point, motion time or bumped normal is set here, so a test that
        // needs one must supply it itself.
        rc.faceIndex = f;
        rc.bary = bary;
        rc.backSide = backSide;
        rc.frameData = &renderer().frame;
        rc.shadeData = inst->getShadeData(rc);
        rc.shadeInstance = inst->getShadeInstance(rc);
    }
};

TEST_F(ShadingValues, HitInBaseSpaceAndInFirstSampleSpace) {
    // Base placement: rotated about x and lifted; frame placement: moved along x.
    const TraceTransform base(scaledXRotation(1.0f), TracePoint(0, 0, 2));
    compileStatic(translation(10, 0, 0), base);
    IntersectionData hit;
    QuilContext rc;
    ASSERT_TRUE(shootDown(10.75, 0.25, 0.0f, hit, rc));
    // This has to follow shootDown, which fills the context from the hit. The tilted normal
    // differs from the face normal, so an answer that mixes up the two shows.
    rc.bumpedNormal = normalize(Vector(1, 0, 1));
    auto* inBase = static_cast<DefaultQuilShadeInstance*>(rc.shadeInstance->getInterface(0xFFFF0001));
    ASSERT_NE(inBase, nullptr);

    // The object point is (0.75, 0.25, 0). The base rotation takes y = 0.25 to z, and the lift by
    // 2 gives z = 2.25; the frame's shift by 10 shows only in the first-sample point.
    expectNear(inBase->getBasePoint(rc, 0), Vector(0.75f, 0, 2.25f), "base point");
    expectNear(inBase->getBasePoint(rc, 1), Vector(10.75f, 0.25f, 0), "first-sample point");
    const float h = std::sqrt(0.5f);
    const struct {
        int backSide;
        int firstSample;
        Vector shading, smooth, geometric;
    } cases[] = {
        {0, 0, Vector(h, -h, 0), Vector(0, -1, 0), Vector(0, -1, 0)},
        {0, 1, Vector(h, 0, h), Vector(0, 0, 1), Vector(0, 0, 1)},
        // The back side turns the surface normals round, never the shading normal.
        {1, 0, Vector(h, -h, 0), Vector(0, 1, 0), Vector(0, 1, 0)},
        {1, 1, Vector(h, 0, h), Vector(0, 0, -1), Vector(0, 0, -1)},
    };
    // With firstSample 0 the world normals pass through the base rotation, which takes z to -y:
    // (h, 0, h) becomes (h, -h, 0). With 1 they keep their direction, as the frame placement is a
    // pure shift.
    for (const auto& c : cases) {
        rc.backSide = c.backSide;
        expectNear(inBase->getBaseShadingNormal(rc, c.firstSample), c.shading, "shading");
        expectNear(inBase->getBaseSmoothNormal(rc, c.firstSample), c.smooth, "smooth");
        expectNear(inBase->getBaseGeomNormal(rc, c.firstSample), c.geometric, "geometric");
    }
}

TEST_F(ShadingValues, MirroredNodeNormalsInFirstSampleSpaceFaceTheMirroredWay) {
    const TraceTransform mirror(Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint());
    QuilStaticGeometry* inst = compileStatic(mirror);
    QuilContext rc;
    hitFace(inst, 0, Vector(0.25f, 0.5f, 0.25f), 0, rc);
    auto* inBase = static_cast<DefaultQuilShadeInstance*>(rc.shadeInstance->getInterface(0xFFFF0001));
    // The cofactor matrix of the mirror would turn (0, 0, 1) into (0, 0, -1); the sign change for
    // mirrored nodes brings it back.
    expectNear(inBase->getBaseGeomNormal(rc, 1), Vector(0, 0, 1), "front");
    rc.backSide = 1;
    expectNear(inBase->getBaseGeomNormal(rc, 1), Vector(0, 0, -1), "back");
    auto* chamfer = static_cast<ChamferedEdgesInterface*>(rc.shadeData->getInterface(0x77A104B3));
    expectNear(chamfer->getChamferNormal(rc, 0.1f, 0), Vector(0, 0, -1), "chamfer, back");
}

TEST_F(ShadingValues, ChamferNormalIsTakenToWorldAndNormalised) {
    // A third face without area has no normal at all: it stays the zero vector.
    host.setParam(mesh, "faces", ParamItem::intList({0, 1, 2, 0, 2, 3, 0, 1, 1}));
    QuilStaticGeometry* inst = compileStatic(TraceTransform(scaledXRotation(2.0f), TracePoint(0, 0, 0)));
    QuilContext rc;
    hitFace(inst, 1, Vector(0.2f, 0.3f, 0.5f), 0, rc);
    auto* chamfer = static_cast<ChamferedEdgesInterface*>(rc.shadeData->getInterface(0x77A104B3));
    ASSERT_NE(chamfer, nullptr);
    // The rotation takes the face normal z to -y. The normal matrix of scale 2 would stretch it to
    // length 4, so the unit length shows that the result is normalised.
    expectNear(chamfer->getChamferNormal(rc, 0.05f, 0), Vector(0, -1, 0), "front");
    rc.backSide = 1;
    expectNear(chamfer->getChamferNormal(rc, 0.05f, 0), Vector(0, 1, 0), "back");
    hitFace(inst, 2, Vector(0.2f, 0.3f, 0.5f), 0, rc);
    // Dividing by the zero length would give NaN, which this exact comparison rejects.
    EXPECT_EQ(chamfer->getChamferNormal(rc, 0.05f, 0), Vector());
}

TEST_F(ShadingValues, MovingChamferNormalBlendsNormalMatricesBeforeNormalising) {
    host.frameBegin(0.0);
    QuilStaticGeometry* inst = place();
    const TraceTransform tms[2] = {TraceTransform(1), TraceTransform(scaledXRotation(1.0f), TracePoint())};
    const double times[2] = {0.0, 1.0};
    inst->compileGeometry(&renderer(), tms, times, 2);
    QuilContext rc;
    // Half way between the sample times 0 and 1, so both normal matrices weigh one half.
    rc.motionTime = 0.5;
    hitFace(inst, 0, Vector(0.2f, 0.3f, 0.5f), 0, rc);
    auto* chamfer = static_cast<ChamferedEdgesInterface*>(rc.shadeData->getInterface(0x77A104B3));
    const float h = std::sqrt(0.5f);
    // The identity leaves the normal at (0, 0, 1) and the rotation gives (0, -1, 0). Their mean
    // (0, -0.5, 0.5) has length h, and normalising it gives (0, -h, h).
    expectNear(chamfer->getChamferNormal(rc, 0.05f, 0), Vector(0, -h, h), "half way");
}

TEST_F(ShadingValues, NormalDerivativesFollowTheHitIntoObjectSpaceAndBack) {
    // Corner normals (0,0,1), (1,0,0), (0,0,1) on the face (0,0,0), (1,0,0), (0,1,0).
    Plugin* bent = host.createPlugin("GeomStaticMesh", "bent");
    host.setParam(bent, "vertices", ParamItem::vectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    host.setParam(bent, "faces", ParamItem::intList({0, 1, 2}));
    host.setParam(bent, "normals", ParamItem::vectorList({{0, 0, 1}, {1, 0, 0}}));
    host.setParam(bent, "faceNormals", ParamItem::intList({0, 1, 0}));
    // The fixture places and deletes instances through this member, so it must name the mesh that
    // owns the instance until TearDown is over.
    mesh = bent;
    QuilStaticGeometry* inst = compileStatic(TraceTransform(scaledXRotation(2.0f), TracePoint(3, 0, 0)));
    QuilContext rc;
    hitFace(inst, 0, Vector(0.2f, 0.3f, 0.5f), 0, rc);
    auto* derivs = static_cast<NormalDerivativesInterface*>(rc.shadeData->getInterface(0x77CF40A1));
    ASSERT_NE(derivs, nullptr);
    // World (2,0,0) is object (1,0,0); world (0,0,2) is object (0,1,0).
    rc.surfaceDeriv1 = Vector(2, 0, 0);
    rc.surfaceDeriv2 = Vector(0, 0, 2);
    Vector d1, d2;
    // Going along object x the corner normal changes from (0, 0, 1) to (1, 0, 0), a difference of
    // (1, 0, -1). The normal matrix of scale 2 is 4 R, but the expected result carries no factor
    // 4.
    derivs->getNormalDerivatives(rc, d1, d2);
    // Object derivative (1,0,-1) under the normal matrix: (1,0,0) - R(0,0,1) = (1,1,0).
    expectNear(d1, Vector(1, 1, 0), "along u");
    // Both corners along object y have the normal (0, 0, 1), so nothing changes in that direction.
    expectNear(d2, Vector(0, 0, 0), "along v");
    rc.backSide = 1;
    derivs->getNormalDerivatives(rc, d1, d2);
    expectNear(d1, Vector(-1, -1, 0), "along u, back side");
}

TEST_F(ShadingValues, ReferenceMeshPointAndItsInterface) {
    // The reference is the square stretched along x, with only its first face.
    Plugin* ref = host.createPlugin("GeomStaticMesh", "reference");
    host.setParam(ref, "vertices", ParamItem::vectorList({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}));
    host.setParam(ref, "faces", ParamItem::intList({0, 1, 2}));
    host.setParam(mesh, "reference_mesh", ParamItem::fromPlugin(ref));
    host.setParam(mesh, "reference_transform",
                  ParamItem::fromTransform(Transform(Matrix(1.0f), Vector(100, 0, 0))));
    QuilStaticGeometry* inst = compileStatic(translation(10, 0, 0));

    IntersectionData hit;
    QuilContext rc;
    ASSERT_TRUE(shootDown(10.75, 0.25, 0.0f, hit, rc));
    auto* referenced = static_cast<ReferencedSurface*>(rc.shadeInstance->getInterface(0x77A1300C));
    ASSERT_NE(referenced, nullptr);
    EXPECT_STREQ(referenced->getInterfaceName(), "EXT_REFERENCED_SURFACE");
    // Face 0 at weights (0.25, 0.5, 0.25): x = 0.5 * 2 + 0.25 * 2 on the reference.
    const TracePoint p = referenced->getReferencePoint(rc);
    // The reference transform adds 100 to the 1.5 found on the reference mesh; the node's own
    // shift by 10 plays no part.
    EXPECT_NEAR(p.x, 101.5, 1e-5);
    EXPECT_NEAR(p.y, 0.25, 1e-5);
    EXPECT_NEAR(p.z, 0.0, 1e-5);

    // Face 1 is beyond the reference's faces: the world hit point stands.
    ASSERT_TRUE(shootDown(10.25, 0.75, 0.0f, hit, rc));
    // The object point (0.25, 0.75) lies above the diagonal y = x, hence in the second face.
    ASSERT_EQ(rc.faceIndex, 1);
    EXPECT_EQ(referenced->getReferencePoint(rc), TracePoint(10.25, 0.75, 0.0));

    // After the frame the reference mesh is released with the sample meshes.
    auto* meshInst = static_cast<BaseMeshInstance*>(inst);
    ASSERT_NE(meshInst->refMesh, nullptr);
    // TearDown clears this instance once more, so clearing has to work on an instance that is
    // already empty.
    inst->clearGeometry(&renderer());
    EXPECT_EQ(meshInst->refMesh, nullptr);
}

TEST_F(ShadingValues, PacketSetUpFillsListedLanesLikeSingleRays) {
    const TraceTransform mirror(Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint(0, 0, 1));
    compileStatic(mirror);
    RayRecord lanes[3];
    // The mirror maps the square to x from -1 to 0. Lanes 0 and 2 come from object points (0.75,
    // 0.25) and (0.5, 0.1) in face 0, lane 1 from (0.25, 0.75) in face 1.
    const double xs[3] = {-0.75, -0.25, -0.5};
    const double ys[3] = {0.25, 0.75, 0.1};
    GeometryGenerator* owners[3] = {};
    for (int k = 0; k < 3; ++k) {
        lanes[k].origin = TracePoint(xs[k], ys[k], 5.0);
        lanes[k].dir = Vector(0, 0, -1);
        // The trace leaves distance, primitive, hit ID and weights in the ray record, from where
        // they are copied into the bundle below.
        ASSERT_TRUE(collector().trace(lanes[k], &owners[k]));
    }
    ASSERT_EQ(owners[0], owners[1]);
    // The bundle carries the traced rays and their hits, lane by lane.
    QUtils::RayBundle bundle;
    QUtils::HitBundle hits;
    for (int k = 0; k < 3; ++k) {
        bundle.originX[k] = float(lanes[k].origin.x);
        bundle.originY[k] = float(lanes[k].origin.y);
        bundle.originZ[k] = float(lanes[k].origin.z);
        bundle.dirX[k] = lanes[k].dir.x;
        bundle.dirY[k] = lanes[k].dir.y;
        bundle.dirZ[k] = lanes[k].dir.z;
        bundle.time[k] = lanes[k].time;
        hits.distance[k] = lanes[k].hitDistance;
        hits.primitive[k] = lanes[k].hitPrimitive;
        hits.hitID[k] = lanes[k].hitID;
        hits.bary0[k] = lanes[k].hitBary[0];
        hits.bary1[k] = lanes[k].hitBary[1];
        hits.bary2[k] = lanes[k].hitBary[2];
    }
    IntersectionData* records = hits.info;
    records[1].extra = 42;  // lane 1 is not listed and keeps what it had
    // The lanes are listed out of order and with a gap, so records must be indexed by lane number,
    // not by position in the list.
    const uint8_t listed[2] = {2, 0};
    owners[0]->setupHitBundle(bundle, hits, listed, 2);
    for (int k : listed) {
        IntersectionData single;
        // The single ray is rebuilt from the bundle, whose origins were rounded to float (0.1 is
        // not exact). Both paths thus start from the same numbers and can be compared exactly.
        owners[0]->setupHit(QUtils::bundleRay(bundle, hits, k), single);
        EXPECT_EQ(records[k].faceIndex, single.faceIndex) << k;
        EXPECT_EQ(records[k].point, single.point) << k;
        EXPECT_EQ(records[k].p0, single.p0) << k;
        EXPECT_EQ(records[k].edge1, single.edge1) << k;
        EXPECT_EQ(records[k].edge2, single.edge2) << k;
        EXPECT_EQ(records[k].normal, single.normal) << k;
        EXPECT_EQ(records[k].geomNormal, Vector(0, 0, 1)) << k;  // mirrored, turned back
    }
    EXPECT_EQ(records[2].faceIndex, 0);
    EXPECT_EQ(records[1].extra, 42);
    // A null shade data pointer shows that the set-up did not write to the unlisted lane.
    EXPECT_EQ(records[1].shadeData, nullptr);
}

}  // namespace
