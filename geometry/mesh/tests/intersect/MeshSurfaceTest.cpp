// Surface records at a UVW point and shading a face point through a mesh shader.
#include <gtest/gtest.h>

#include "IntersectFixtures.h"
#include "geometry/mesh/tests/VectorExpect.h"
#include "geometry/mesh/MeshMath.h"
#include "geometry/mesh/MeshShadeData.h"
#include "qutils/IntersectionData.h"
#include "qutils/MeshShader.h"
#include "qutils/QuilContext.h"

using namespace intersecttest;
using meshtest::expectNear;
using meshtest::MeshSource;
using meshtest::param;
using meshtest::Value;
using QUtils::Matrix;
using QUtils::TracePoint;
using QUtils::TraceTransform;

namespace {

// A 2 x 2 square in z = 0 with bent vertex normals, mapped to the unit square in channel 1.
std::unique_ptr<MeshInfoTime> square(MeshSource& src) {
    // Two triangles, (0,1,2) and (0,2,3), share the diagonal from corner 0 to corner 2. Points
    // with y below x lie in face 0, those above it in face 1, which is what the tests use to
    // predict a face index.
    src.vertices = param(Value::vectorList({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}));
    src.faces = param(Value::intList({0, 1, 2, 0, 2, 3}));
    // Each corner leans its own way, so an interpolated normal can be told from the flat face
    // normal.
    src.normals = param(Value::vectorList({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {-1, 0, 1}}));
    src.faceNormals = param(Value::intList({0, 1, 2, 0, 2, 3}));
    // Map coordinates are the position halved: corner (2,2,0) maps to (1,1,0). Expected UVW values
    // can therefore be worked out by hand from the vertices.
    src.mapChannels = param(Value::list({Value::channel(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3})}));
    return src.make();
}

// Doubles and then shifts: local (2,0,0) lands at (14,0,0.5).
const TraceTransform kPlace(Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), TracePoint(10, 0, 0.5));
// Mirrors y, which kPlace does not do, so a normal carried by the wrong matrix shows up as soon as
// it has a y part.
const Matrix kNormals(Vector(1, 0, 0), Vector(0, -1, 0), Vector(0, 0, 1));

// Puts a non-zero value in each field that expectLeadingZero reads, so a zero found afterwards
// must have been written by the call under test. The pointers aim at the record only to be
// non-null; they are compared and not followed.
void fillLeading(QUtils::IntersectionData& r) {
    r.primitive = &r;
    r.shadeData = r.shadeInstance = reinterpret_cast<PluginBase*>(&r);
    r.quilShadeData = reinterpret_cast<QUtils::QuilShadeData*>(&r);
    r.registration = 7;
    r.reserved = 7;
    r.hitID = 7;
}

void expectLeadingZero(const QUtils::IntersectionData& r) {
    EXPECT_EQ(r.primitive, nullptr);
    EXPECT_EQ(r.shadeData, nullptr);
    EXPECT_EQ(r.shadeInstance, nullptr);
    EXPECT_EQ(r.quilShadeData, nullptr);
    EXPECT_EQ(r.registration, 0u);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.hitID, 0u);
}

TEST(MeshSurface, SurfaceAtUVWPointDescribesTheFaceInWorldSpace) {
    MeshSource src;
    auto mesh = square(src);
    QUtils::IntersectionData r;
    fillLeading(r);
    // With t counted from the top, 0.1 becomes 0.9 in the channel's own coordinates. (0.75, 0.9)
    // lies above the diagonal, hence face 1, and doubling it gives the local point (1.5, 1.8, 0).
    // Without the flip, (0.75, 0.1) would fall in face 0.
    ASSERT_EQ(mesh->getSurfaceAtUVW(Vector(0.75f, 0.1f, 0), 1, r, kPlace, kNormals, 0.0f), 1);
    expectLeadingZero(r);
    const int f = r.faceIndex;
    // Fatal on failure, because f indexes the face list further down.
    ASSERT_TRUE(f == 0 || f == 1);
    const Vector b(r.bary[0], r.bary[1], r.bary[2]);
    EXPECT_NEAR(b.x + b.y + b.z, 1.0f, 1e-6f);
    const Vector local = mesh->getSurfacePoint(f, b);
    // t is measured from the top of UV space: the point lies in face 1.
    EXPECT_EQ(f, 1);
    expectNear(local, Vector(1.5f, 1.8f, 0));
    const Vector world = kPlace.m * local + Vector(10, 0, 0.5f);
    // Compared exactly, so the expected point is first computed as a Vector and only then
    // converted to a TracePoint.
    EXPECT_EQ(r.point, TracePoint(world));
    expectNear(r.geomNormal, kNormals * mesh->getFaceNormal(f), 0.0f);
    expectNear(r.normal, kNormals * mesh->getSmoothNormal(f, b), 0.0f);
    const int* v = mesh->getFaces() + 3 * f;
    const Vector w0 = kPlace.m * mesh->getVertices()[v[0]] + Vector(10, 0, 0.5f);
    expectNear(r.p0, w0, 0.0f);
    // Edges are differences of two placed corners, so the shift cancels out while the scale stays.
    expectNear(r.edge1, kPlace.m * mesh->getVertices()[v[1]] + Vector(10, 0, 0.5f) - w0, 0.0f);
    expectNear(r.edge2, kPlace.m * mesh->getVertices()[v[2]] + Vector(10, 0, 0.5f) - w0, 0.0f);
}

TEST(MeshSurface, NoSurfaceForAMissingChannelOrPoint) {
    MeshSource src;
    auto mesh = square(src);
    QUtils::IntersectionData r;
    fillLeading(r);
    // The square has only channel 1, so channel 2 fails before the point matters; the later call
    // has a valid channel but a point outside the unit square.
    EXPECT_EQ(mesh->getSurfaceAtUVW(Vector(0.5f, 0.5f, 0), 2, r, kPlace, kNormals, 0.0f), 0);
    expectLeadingZero(r);
    // Filled again because the failed call has already cleared the record; otherwise the second
    // check would pass whatever the next call did.
    fillLeading(r);
    EXPECT_EQ(mesh->getSurfaceAtUVW(Vector(5, 5, 0), 1, r, kPlace, kNormals, 0.0f), 0);
    expectLeadingZero(r);
}

// Records what the context holds while the mesh shades, and what the shade data answers.
class RecordingShader : public MeshShader {
public:
    void shade(QUtils::QuilContext& rc) override {
        ++calls;
        // Copied by value, since the context's pointer to the record is null again once shadePoint
        // returns.
        hit = *rc.rayResult;
        hitFlag = rc.rayHit;
        origin = rc.rayOrigin;
        span = rc.raySpan;
        rayStart = rc.rayStart;
        rayEnd = rc.rayEnd;
        rayType = rc.rayType;
        time = rc.motionTime;
        faceIndex = rc.faceIndex;
        auto* mapped = static_cast<QUtils::MappedSurface*>(PluginBase::getInterface(rc.shadeData, QUtils::MappedSurfaceID));
        // Leaves only this method when it fails; the fields assigned below then keep their initial
        // values, and the test body goes on to check them.
        ASSERT_NE(mapped, nullptr);
        uvw = mapped->getUVW(rc, 1);
        missingUVW = mapped->getUVW(rc, 4);
        missingWeight = mapped->getUVWWeight(rc, 4);
        uvwTransform = mapped->getUVWTransform(rc, 1);
        otherInterface = PluginBase::getInterface(rc.shadeData, 0x77790010);
    }
    int calls = 0;
    QUtils::IntersectionData hit;
    // Starting values such as -1 differ from what the tests expect, so a shader that was not
    // called, or stopped early, cannot pass by luck.
    int hitFlag = 0, rayType = 0, faceIndex = -1;
    TracePoint origin;
    Vector span, uvw, missingUVW;
    double rayStart = -1, rayEnd = -1, time = -1;
    float missingWeight = 0;
    QUtils::Transform uvwTransform;
    // Non-null at the start, so that finding nullptr later proves the query was made and refused.
    // It is only compared, not followed.
    PluginInterface* otherInterface = reinterpret_cast<PluginInterface*>(1);
};

TEST(MeshSurface, ShadePointSetsUpTheContextAndCallsTheShaderOnce) {
    MeshSource src;
    auto mesh = square(src);
    QUtils::QuilContext rc;
    // Stale values from an imagined earlier point: the call must replace the face index and change
    // the stamp.
    rc.faceIndex = 9;
    rc.shadeStamp = 4;
    RecordingShader shader;
    const Vector bary(0.25f, 0.25f, 0.5f);
    // After the weights come 0 for no eye, ray type 3 and time 0.75; 42 is the extra value, and
    // the two final nulls leave normal and position to be computed from the face.
    mesh->shadePoint(rc, 0, bary, 0, 3, 0.75, kPlace, kNormals, &shader, nullptr, 42, nullptr, nullptr);
    ASSERT_EQ(shader.calls, 1);

    // Blends the placed corners instead of placing a blended local point, because rounding could
    // differ and the result is compared exactly. By hand: 0.25 * (10,0,0.5) + 0.25 * (14,0,0.5) +
    // 0.5 * (14,4,0.5) = (13,2,0.5).
    const Vector P = meshmath::interpolate(kPlace.m * Vector(0, 0, 0) + Vector(10, 0, 0.5f),
                                           kPlace.m * Vector(2, 0, 0) + Vector(10, 0, 0.5f),
                                           kPlace.m * Vector(2, 2, 0) + Vector(10, 0, 0.5f), bary);
    const Vector n = kNormals * mesh->getSmoothNormal(0, bary);
    EXPECT_EQ(shader.hitFlag, 1);
    EXPECT_EQ(shader.hit.point, TracePoint(P));
    EXPECT_EQ(shader.hit.faceIndex, 0);
    EXPECT_EQ(shader.faceIndex, 0);
    EXPECT_EQ(shader.hit.extra, 42);
    // The ray starts at the shaded point itself, so no distance lies between them.
    EXPECT_EQ(shader.hit.distance, 0.0);
    expectNear(shader.hit.normal, n, 0.0f);
    expectNear(shader.hit.geomNormal, kNormals * mesh->getFaceNormal(0), 0.0f);
    expectNear(shader.hit.p0, Vector(10, 0, 0.5f), 0.0f);
    expectNear(shader.hit.edge1, Vector(4, 0, 0), 0.0f);
    expectNear(shader.hit.edge2, Vector(4, 4, 0), 0.0f);
    // Looked at straight down the normal, over the whole ray.
    EXPECT_EQ(shader.origin, TracePoint(P));
    expectNear(shader.span, -n, 0.0f);
    EXPECT_EQ(shader.rayStart, 0.0);
    // Widened from float on purpose: 1e18 has no exact float form, so comparing with the double
    // 1e18 would fail.
    EXPECT_EQ(shader.rayEnd, double(1e18f));
    EXPECT_EQ(shader.rayType, 3);
    EXPECT_EQ(shader.time, 0.75);
    // The context was cleared for the new point and no longer points at the ended call.
    EXPECT_NE(rc.shadeStamp, 4u);
    EXPECT_EQ(rc.rayResult, nullptr);
    EXPECT_EQ(rc.shadeData, nullptr);

    // The shade data reads channel 1 at the hit; a missing channel answers zeros and weight 1.
    expectNear(shader.uvw, mesh->getUVW(rc, 1) /* rc still holds face and weights */, 1e-6f);
    // Corner coordinates (0,0), (1,0) and (1,1) weighted 0.25, 0.25 and 0.5 give (0.75, 0.5).
    expectNear(shader.uvw, Vector(0.75f, 0.5f, 0), 1e-6f);
    expectNear(shader.missingUVW, Vector(), 0.0f);
    EXPECT_EQ(shader.missingWeight, 1.0f);
    EXPECT_EQ(shader.otherInterface, nullptr);
    // UVW frame taken from world space: the channel's frame times the inverse instance matrix.
    const QUtils::Transform expected = mesh->getUVWTransform(rc, 1, QUtils::inverse(kPlace.m));
    for (int i = 0; i < 3; ++i) expectNear(shader.uvwTransform.m.f[i], expected.m.f[i], 1e-6f);
    // The frame's offset is the UVW at the hit itself.
    expectNear(shader.uvwTransform.offs, Vector(0.75f, 0.5f, 0), 1e-6f);
}

TEST(MeshSurface, ShadePointSeenFromTheEyeWithGivenPointAndNormal) {
    MeshSource src;
    auto mesh = square(src);
    QUtils::QuilContext rc;
    // The expected origin and span both derive from this point, so the clearing done inside
    // shadePoint has to leave it alone.
    rc.eyePoint = TracePoint(10, 0, 10.5);
    RecordingShader shader;
    // Deliberately not where the weights lead: on face 1 they give world (11.2, 3.2, 0.5), so the
    // point check shows that the given position wins.
    const Vector position(12, 2, 0.5f), zero;
    mesh->shadePoint(rc, 1, Vector(0.2f, 0.3f, 0.5f), 1, 0, 0.0, kPlace, kNormals, &shader, nullptr, 0, &zero,
                     &position);
    ASSERT_EQ(shader.calls, 1);
    EXPECT_EQ(shader.origin, rc.eyePoint);
    // Position minus eye: (12,2,0.5) - (10,0,10.5). The span is this at unit length, and the hit
    // distance is its length, about 10.39.
    const Vector toPoint(2, 2, -10);
    expectNear(shader.span, toPoint / toPoint.length(), 1e-7f);
    EXPECT_NEAR(shader.hit.distance, toPoint.length(), 1e-5);
    EXPECT_EQ(shader.hit.point, TracePoint(position));
    // A normal without direction gives way to the geometric normal.
    expectNear(shader.hit.normal, shader.hit.geomNormal, 0.0f);
    expectNear(shader.hit.geomNormal, kNormals * mesh->getFaceNormal(1), 0.0f);
}

// An outer shade data that answers the mapped-surface ID itself.
class OuterShadeData : public QUtils::QuilShadeData {
public:
    class Mapped : public QUtils::MappedSurface {
    public:
        QUtils::Transform getUVWTransform(const QUtils::QuilContext&, int) override {
            return QUtils::Transform(Matrix(1.0f), Vector(9, 9, 9));
        }
    } mapped;
    PluginInterface* getInterface(InterfaceID id) override {
        // Hands out the address of a member, so the answer is valid only as long as the outer
        // shade data lives.
        return id == QUtils::MappedSurfaceID ? &mapped : nullptr;
    }
};

TEST(MeshSurface, OuterShadeDataIsAskedFirst) {
    MeshSource src;
    auto mesh = square(src);
    OuterShadeData outer;
    // Receives plain pointers to mesh and outer; both are declared earlier and so are destroyed
    // later.
    MeshShadeData withOuter(kPlace, mesh.get(), &outer);
    MeshShadeData alone(kPlace, mesh.get(), nullptr);
    EXPECT_EQ(withOuter.getInterface(QUtils::MappedSurfaceID), &outer.mapped);
    // With no outer data the object answers for itself. The cast selects its MappedSurface base,
    // whose address need not equal that of the whole object.
    EXPECT_EQ(alone.getInterface(QUtils::MappedSurfaceID), static_cast<QUtils::MappedSurface*>(&alone));
    EXPECT_EQ(alone.getInterface(0x77A104B3), nullptr);
}

}  // namespace
