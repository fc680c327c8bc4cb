// Smoothed faces on their own: levels from edge counts, expansion into pooled triangles and the
// identifiers they get, collapse and re-expansion, texture channels, shading normals, and the
// surface-query helpers, over small control meshes built here.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include "geometry/mesh/tests/VectorExpect.h"
#include "ArrayMesh.h"
#include "geometry/smoothed/SmoothedFace.h"
#include "geometry/smoothed/patch/SubdivPatches.h"

using namespace QUtils;

namespace {

using smoothtest::ArrayMesh;

// The unit square as two triangles with the hidden diagonal 0-2: one quadrilateral.
ArrayMesh squareMesh() {
    return ArrayMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}, {1, 1, 0, 0, 1, 1});
}

struct Built {
    ControlMesh mesh;
    VertexSmoothBits bits;
    Vector* end = nullptr;
    ~Built() { delete[] end; }
};

void build(Built& out, MeshInfoProvider& start, MeshInfoProvider* next = nullptr,
           const TraceTransform& nextTransform = TraceTransform(1)) {
    ControlMeshSource source;
    source.transform = TraceTransform(1);
    source.nextTransform = nextTransform;
    source.mesh = &start;
    source.nextMesh = next ? next : &start;
    source.wantEndPositions = next ? 1 : 0;
    out.mesh.build(source, next ? &out.end : nullptr, &out.bits);
}

int quadEdgeOf(const ControlMesh& mesh) {
    for (int e = 0; e < mesh.numEdges; ++e)
        if (!mesh.edges[e].visible && mesh.edges[e].numFaces == 2) return e;
    return -1;
}

// A lone triangle face or the quadrilateral of the square, with given edge counts.
template <class Face>
int initFace(Face& face, Built& b, bool quad, std::vector<int> counts, StaticSmoothedDisplacementFunc* d = nullptr,
             float t0 = 0.0f, float t1 = 0.0f) {
    SmoothedFaceSetup s;
    s.isQuad = quad ? 1 : 0;
    s.edgeCounts = counts.data();
    s.controlMesh = &b.mesh;
    s.smoothBits = &b.bits;
    s.faceIndex = quad ? quadEdgeOf(b.mesh) : 0;
    s.displacement = d;
    s.endPositions = b.end;
    s.tStart = t0;
    s.tEnd = t1;
    s.primitiveId = 77;
    return face.init(s);
}

TEST(SmoothedFace, EdgeLevelsFromSubdivisionCounts) {
    const int counts[] = {0, 1, 2, 3, 4, 5, 8, 9};
    const int levels[] = {0, 0, 1, 2, 2, 3, 3, 4};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(edgeLevelOf(counts[i]), levels[i]) << counts[i];
    ArrayMesh tri({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    Built b;
    build(b, tri);
    StaticSmoothedFace face;
    initFace(face, b, false, {2, 5, 1});
    EXPECT_EQ(face.edgeLevels[0], 1);
    EXPECT_EQ(face.edgeLevels[1], 3);
    EXPECT_EQ(face.edgeLevels[2], 0);
    EXPECT_EQ(face.level, 3);
    EXPECT_EQ(face.getPrimitiveType(), 0x2000);
    EXPECT_EQ(face.isGenerator(), 1);
    Vector n;
    RayBundle rays;
    HitBundle hits;
    try {
        face.getGeomNormalBundle(&n, rays, hits, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Not implemented!");
    }
}

// Expansion: 4^L (triangle) or 2 4^L (quadrilateral) triangles numbered from the first
// identifier in emission order; the face reserves identifiers for every triangle and vertex
// once; collapse and re-expansion report the same bytes and make the same triangles.
TEST(SmoothedFace, ExpansionCountsIdentifiersAndReExpansion) {
    struct Case {
        bool quad;
        int count;
    } cases[] = {{false, 1}, {false, 4}, {true, 1}, {true, 2}, {true, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.quad ? "quad " : "triangle ") << c.count);
        ArrayMesh tri({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        ArrayMesh square = squareMesh();
        Built b;
        build(b, c.quad ? square : tri);
        StaticSmoothedFace face;
        initFace(face, b, c.quad, std::vector<int>(4, c.count));
        const int level = edgeLevelOf(c.count);
        const int triangles = (c.quad ? 2 : 1) << (2 * level);
        const int m = 1 << level;
        const int vertices = c.quad ? (m + 1) * (m + 1) : (m + 1) * (m + 2) / 2;
        OnDemandRaycaster raycaster;
        raycaster.reserveIds(5);
        const int bytes = face.generateChildren(&raycaster, 0);
        EXPECT_EQ(face.firstTriangleId, 5);
        EXPECT_EQ(raycaster.reserveIds(0), 5 + std::max(triangles, vertices));
        EXPECT_EQ(face.numTriangles, triangles);
        EXPECT_EQ(raycaster.childCount(&face), triangles);
        EXPECT_EQ(bytes, triangles * kStaticTriangleSize + vertices * 24);
        std::vector<std::vector<float>> first;
        std::set<uint32_t> ids;
        face.triangles.forEach([&](StaticTriangle& t) {
            ids.insert(t.primitiveId);
            EXPECT_EQ(t.owner, &face);
            first.push_back({t.p[0].x, t.p[0].y, t.p[0].z, t.p[1].x, t.p[1].y, t.p[1].z, t.p[2].x, t.p[2].y, t.p[2].z});
        });
        EXPECT_EQ(int(ids.size()), triangles);
        EXPECT_EQ(*ids.begin(), 5u);
        EXPECT_EQ(*ids.rbegin(), uint32_t(5 + triangles - 1));
        // Newest first: the list's head is the last triangle emitted.
        EXPECT_EQ(face.triangles.head->object.primitiveId, uint32_t(5 + triangles - 1));

        EXPECT_EQ(face.collapse(nullptr, 0, &raycaster), bytes);
        EXPECT_EQ(raycaster.childCount(&face), 0);
        EXPECT_EQ(face.tangents[0], nullptr);
        EXPECT_EQ(face.generateChildren(&raycaster, 0), bytes);
        EXPECT_EQ(face.firstTriangleId, 5);
        EXPECT_EQ(raycaster.reserveIds(0), 5 + std::max(triangles, vertices));
        std::vector<std::vector<float>> second;
        face.triangles.forEach([&](StaticTriangle& t) {
            second.push_back({t.p[0].x, t.p[0].y, t.p[0].z, t.p[1].x, t.p[1].y, t.p[1].z, t.p[2].x, t.p[2].y, t.p[2].z});
        });
        EXPECT_EQ(first, second);
        face.collapse(nullptr, 0, &raycaster);
    }
}

TEST(SmoothedFace, DegenerateFaceMakesNoTriangles) {
    ArrayMesh tri({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 0});
    Built b;
    build(b, tri);
    StaticSmoothedFace face;
    initFace(face, b, false, {4, 4, 4});
    EXPECT_TRUE(face.isDegenerate());
    EXPECT_TRUE(face.bbox.isEmpty());
    OnDemandRaycaster raycaster;
    face.generateChildren(&raycaster, 0);
    EXPECT_EQ(face.numTriangles, 0);
}

// Channel data: a channel whose face has no usable patch answers zeros; a usable channel is
// built once, by the first query, and agrees with the mesh's own texture coordinates where the
// channel is a plane.
TEST(SmoothedFace, TextureChannelsAreBuiltOnceAndUnusableOnesAnswerZero) {
    ArrayMesh square = squareMesh();
    Built b;
    build(b, square);
    // Channel 0 equals the positions; channel 1 has a degenerate face.
    ArrayMesh planar = squareMesh();
    ArrayMesh broken({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 1, 1});
    ControlMesh channels[2];
    ControlMeshSource source;
    source.transform = source.nextTransform = TraceTransform(1);
    source.mesh = &planar;
    channels[0].build(source, nullptr, nullptr);
    source.mesh = &broken;
    channels[1].build(source, nullptr, nullptr);
    // The channels' vertices are as smooth as the mesh's.
    VertexSmoothBits channelBits[2];
    for (VertexSmoothBits& bits : channelBits) {
        bits.resize(4);
        for (int i = 0; i < 4; ++i) b.bits.isSet(i) ? bits.set(i) : bits.clear(i);
    }

    StaticSmoothedFace face;
    SmoothedFaceSetup s;
    const int counts[4] = {4, 4, 4, 4};
    s.isQuad = 1;
    s.edgeCounts = counts;
    s.controlMesh = &b.mesh;
    s.smoothBits = &b.bits;
    s.faceIndex = quadEdgeOf(b.mesh);
    s.numChannels = 2;
    s.channelMeshes = channels;
    s.channelSmoothBits = channelBits;
    face.init(s);
    OnDemandRaycaster raycaster;
    face.generateChildren(&raycaster, 0);
    ASSERT_NE(face.channelBoundary, nullptr);
    EXPECT_EQ(face.channelBoundary[1][0], kDegenerateBoundary);

    const ControlEdge& e = b.mesh.edges[face.faceIndex];
    const float bary[3] = {0.2f, 0.3f, 0.5f};
    float d[9];
    Vector uvw(9, 9, 9);
    face.getUVW(&uvw, e.face[1], bary, 1, &channelBits[1], 0, d);
    EXPECT_EQ(uvw, Vector(0, 0, 0));
    for (float x : d) EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(face.channelBuilds.load(), 0);

    // Out of range channels answer zeros too.
    face.getUVW(&uvw, e.face[1], bary, 2, nullptr, 0, nullptr);
    EXPECT_EQ(uvw, Vector(0, 0, 0));

    // Channel 0 is the control mesh itself: the same limit point as the surface, whose
    // derivative matrix takes the tangent plane onto itself.
    face.getUVW(&uvw, e.face[1], bary, 0, &channelBits[0], 0, d);
    EXPECT_EQ(face.channelBuilds.load(), 1);
    Vector again;
    face.getUVW(&again, e.face[1], bary, 0, &channelBits[0], 0, nullptr);
    EXPECT_EQ(face.channelBuilds.load(), 1);
    EXPECT_EQ(again, uvw);
    EXPECT_NEAR(uvw.z, 0.0f, 1e-6f);
    EXPECT_GT(uvw.x, 0.0f);
    EXPECT_LT(uvw.x, 1.0f);
    meshtest::expectNear(Vector(d[0], d[1], d[2]), Vector(1, 0, 0), 1e-4f);
    meshtest::expectNear(Vector(d[3], d[4], d[5]), Vector(0, 1, 0), 1e-4f);
    face.collapse(nullptr, 0, &raycaster);
    EXPECT_EQ(face.channelBoundary, nullptr);
}

TEST(SurfaceQueries, DerivativeMatrixCases) {
    struct Case {
        const char* name;
        Vector a, b, c, d;
        int result;
        float out[9];
    } cases[] = {
        {"texture frame equals the surface frame", {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, 1,
         {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"parallel texture tangents are completed", {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, 1,
         {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // c = 0: c becomes |d| (d x z)/|d x z| = (0, -1, 0) for d = (1, 0, 0), n_c = (0, 0, 1).
        {"zero first texture tangent", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, 1, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
        // Surface tangents scaled by 2: D halves every step.
        {"surface twice as long", {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}, 1, {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}},
        {"parallel surface tangents", {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, {7, 7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_EQ(uvwDerivativeMatrix(c.a, c.b, c.c, c.d, out), c.result);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6f) << i;
    }
}

TEST(SurfaceQueries, MovingBoxFinderTakesBasePointsAndVelocities) {
    MovingBox box;
    box.position.makeEmpty();
    box.velocity.makeEmpty();
    MovingBBoxFinder finder(0.5f, 1.0f, &box);
    const Vector p(1, 2, 3);
    finder.addVertex(VectorPair(p, p), VectorPair(), VectorPair(), Vector(), 0);
    EXPECT_EQ(box.velocity.pmin, Vector(0, 0, 0));
    EXPECT_EQ(box.velocity.pmax, Vector(0, 0, 0));
    EXPECT_EQ(box.position.pmin, p);
    // Moving by (2, 0, 0) over [0.5, 1]: velocity (4, 0, 0), base p - 0.5 * velocity.
    finder.addVertex(VectorPair(p, p + Vector(2, 0, 0)), VectorPair(), VectorPair(), Vector(), 1);
    EXPECT_EQ(box.velocity.pmax, Vector(4, 0, 0));
    EXPECT_EQ(box.position.pmin, Vector(-1, 2, 3));
    EXPECT_EQ(box.position.pmax, p);
}

// A face whose control mesh turns from facing +z to facing +x over its interval: the shading
// normal follows the ray's time, (1 - s) N0 + s N1.
TEST(SmoothedFace, MovingShadingNormalFollowsTheRayTime) {
    ArrayMesh start = squareMesh();
    ArrayMesh end({{0, 0, 0}, {0, 0, -1}, {0, 1, -1}, {0, 1, 0}}, start.faces, start.visible);
    Built b;
    build(b, start, &end);
    MovingSmoothedFace face;
    initFace(face, b, true, {1, 1, 1, 1}, nullptr, 0.5f, 1.0f);
    EXPECT_EQ(face.getPrimitiveType(), 0x2001);
    EXPECT_EQ(face.bbox.t0, 0.5f);
    EXPECT_EQ(face.bbox.t1, 1.0f);
    OnDemandRaycaster raycaster;
    face.generateChildren(&raycaster, 0);
    const MovingTriangle& t = face.triangles.head->object;
    const float w[3] = {1.0f / 3, 1.0f / 3, 1.0f / 3};
    meshtest::expectNear(face.shadingNormal(t, w, 0.5f, 0), Vector(0, 0, 1), 1e-5f);
    meshtest::expectNear(face.shadingNormal(t, w, 1.0f, 0), Vector(1, 0, 0), 1e-5f);
    meshtest::expectNear(face.shadingNormal(t, w, 0.75f, 0), Vector(0.5f, 0, 0.5f), 1e-5f);
    face.collapse(nullptr, 0, &raycaster);
}

// Displacement that rises along the control triangle's second weight.
class RampDisplacement : public StaticSmoothedDisplacementFunc {
public:
    Vector& getDisplacement(Vector& out, int, int, const float* bary, int, SurfacePointProvider*) override {
        ++calls;
        return out = Vector(0, 0, 0.5f * bary[1]);
    }
    int calls = 0;
};

// The displaced normal on the face border: a one-sided difference, close to the normal just
// inside the border (not a zero vector).
TEST(SmoothedFace, DisplacedNormalOnTheBorderUsesAOneSidedDifference) {
    ArrayMesh tri({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    Built b;
    build(b, tri);
    RampDisplacement ramp;
    StaticSmoothedFace face;
    initFace(face, b, false, {4, 4, 4}, &ramp);
    OnDemandRaycaster raycaster;
    face.generateChildren(&raycaster, 0);
    ASSERT_NE(face.undisplacedPoints[0], nullptr);
    // Triangle 0 has a corner on the border: weights (1, 0, 0) put the point on it.
    const StaticTriangle* first = nullptr;
    face.triangles.forEach([&](StaticTriangle& t) {
        if (int(t.primitiveId) == face.firstTriangleId) first = &t;
    });
    ASSERT_NE(first, nullptr);
    const float onBorder[3] = {1.0f, 0.0f, 0.0f};
    const float inside[3] = {0.98f, 0.01f, 0.01f};
    const Vector a = normalize(face.shadingNormal(*first, onBorder, 0.0f, 0));
    const Vector c = normalize(face.shadingNormal(*first, inside, 0.0f, 0));
    EXPECT_GT(dot(a, c), 0.999f);
    EXPECT_GT(a.z, 0.5f);
    EXPECT_LT(a.x, -0.1f);  // tilted away from the rise
    face.collapse(nullptr, 0, &raycaster);
}

}  // namespace
