// Map channels at hits: UVW points, weights, flat and interpolated frames, and the UV-border
// flags of their vertices with and without smooth UV borders.
#include <gtest/gtest.h>

#include "MeshParamFixture.h"
#include "VectorExpect.h"
#include "geometry/mesh/FaceFrame.h"
#include "geometry/mesh/MapChannel.h"
#include "qutils/QuilContext.h"

using namespace meshtest;

namespace {

QUtils::QuilContext hit(int face, Vector bary, int flags = 0) {
    QUtils::QuilContext rc;
    rc.faceIndex = face;
    rc.bary = bary;
    rc.rayFlags = flags;
    return rc;
}

// A unit square of two faces whose channel 1 maps x to 2u and y to 2v on face 0 and to
// 4u, 4v on face 1 (UVW vertices 0-3 and 4-6), so that vertex frames differ from face frames.
std::unique_ptr<MeshInfoTime> scaledSquare(MeshSource& src, int smoothDerivs) {
    src.vertices = param(Value::vectorList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    src.faces = param(Value::intList({0, 1, 2, 0, 2, 3}));
    src.mapChannels = param(Value::list({Value::channel(
        1, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0.5f, 0.5f, 0}}, {0, 1, 2, 3, 4, 5})}));
    src.smoothDerivs = param(Value::singleBool(smoothDerivs != 0));
    return src.make();
}

TEST(MapChannel, UVWAndWeightAtHits) {
    MeshSource src;
    auto mesh = scaledSquare(src, 0);
    const auto rc = hit(1, Vector(0.25f, 0.25f, 0.5f));
    expectNear(mesh->getUVW(rc, 1), Vector(1, 3, 0));
    EXPECT_EQ(mesh->getUVWWeight(rc, 1), 0.0f);  // vertex 6, the last, is used by no corner

    MeshSource last;
    last.vertices = param(Value::vectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    last.faces = param(Value::intList({0, 1, 2}));
    last.mapChannels = param(Value::list({Value::channel(2, {{0, 0, 0}, {1, 0, 0}}, {1, 0, 1})}));
    auto m = last.make();
    EXPECT_EQ(m->getUVWWeight(hit(0, Vector(0.2f, 0.3f, 0.5f)), 2), 0.2f + 0.5f);
}

TEST(MapChannel, FlatAndInterpolatedFrames) {
    const Vector face0[3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    const Vector face1[3] = {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}};
    for (int smooth : {0, 1}) {
        SCOPED_TRACE(smooth ? "smooth derivatives" : "flat derivatives");
        MeshSource src;
        auto mesh = scaledSquare(src, smooth);
        MapChannel* c = mesh->getMapChannel(0);
        Vector out[4];
        // Flat frames: the hit face's own, whatever smoothFrames says when bit 31 is set.
        c->getUVWTransform(hit(0, Vector(1, 0, 0), smooth ? kFlatFramesFlag : 0), out, mesh.get());
        for (int j = 0; j < 3; ++j) expectNear(out[j], face0[j]);
        expectNear(out[3], Vector(0, 0, 0));
        // Interpolated: vertex frames averaged over the faces that use each UVW vertex. UVW
        // vertex 0 belongs to face 0 only, vertex 3 to face 1 only.
        c->getFrame(hit(1, Vector(1, 0, 0), smooth ? 0 : kInterpolatedFramesFlag), out, mesh.get());
        for (int j = 0; j < 3; ++j) expectNear(out[j], face1[j]);
        c->getFrame(hit(0, Vector(0.5f, 0.5f, 0), smooth ? 0 : kInterpolatedFramesFlag), out, mesh.get());
        for (int j = 0; j < 3; ++j) expectNear(out[j], face0[j]);
        c->getVertexFrame(1, 1, out, mesh.get());
        for (int j = 0; j < 3; ++j) expectNear(out[j], face1[j]);
    }
}

TEST(MapChannel, MeshTransformMultipliesTheFrameByTheMatrix) {
    MeshSource src;
    auto mesh = scaledSquare(src, 0);
    const QUtils::Matrix m(Vector(1, 2, 3), Vector(0, 1, 0), Vector(0, 0, 0.5f));
    const QUtils::Transform t = mesh->getUVWTransform(hit(0, Vector(0, 1, 0)), 1, m);
    // A = 2 I, so the product is 2 M; the offset is the UVW point.
    expectNear(t.m.f[0], Vector(2, 4, 6));
    expectNear(t.m.f[1], Vector(0, 2, 0));
    expectNear(t.m.f[2], Vector(0, 0, 1));
    expectNear(t.offs, Vector(2, 0, 0));
}

TEST(FaceFrame, DegenerateFacesInSpaceAndInUVW) {
    Vector f[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    // No area in space: fails and leaves the frame alone.
    EXPECT_FALSE(faceFrame(Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(), Vector(1, 0, 0),
                           Vector(0, 1, 0), f));
    EXPECT_EQ(f[0], Vector(9, 9, 9));
    // A UVW triangle without area still maps along its edge; the lost direction is made
    // perpendicular in UV with the same length.
    ASSERT_TRUE(faceFrame(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 0), Vector(3, 0, 0),
                          Vector(3, 0, 0), f));
    expectNear(f[0], Vector(3, 0, 0));
    expectNear(f[1], Vector(0, 3, 0));
    expectNear(f[2], Vector(0, 0, 3));
    ASSERT_TRUE(faceFrame(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 0), Vector(0, 0, 0),
                          Vector(0, 2, 0), f));
    expectNear(f[0], Vector(2, 0, 0));
    expectNear(f[1], Vector(0, 2, 0));
}

// A fan of four faces around centre vertex 4 of a square; channel 1 is continuous except that
// the last face may use copies of the centre and of corner 0 (a seam along edge 4-0).
std::unique_ptr<MeshInfoTime> fan(MeshSource& src, bool seam, bool smoothBorders) {
    src.vertices = param(Value::vectorList({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}}));
    src.faces = param(Value::intList({4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0}));
    std::vector<Vector> uvw = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}};
    std::vector<int> uvFaces = {4, 0, 1, 4, 1, 2, 4, 2, 3, seam ? 5 : 4, 3, seam ? 6 : 0};
    src.mapChannels = param(Value::list({Value::channel(1, uvw, uvFaces)}));
    src.smoothUVBorders = param(Value::singleBool(smoothBorders));
    return src.make();
}

std::vector<int> flagsOf(MeshInfo& mesh) {
    BitSet* bits = mesh.getMapChannelVertexFlags(0);
    std::vector<int> out;
    for (int i = 0; i < bits->numBits; ++i) out.push_back(bits->get(i));
    return out;
}

TEST(MapChannel, VertexFlagsMarkUVBorders) {
    struct Case {
        bool seam, smooth;
        std::vector<int> flags;  // UVW vertices 0-6
    };
    const Case cases[] = {
        // Continuous mapping: the square's outline is a UV border; the centre is inside.
        {false, false, {0, 0, 0, 0, 1, 1, 1}},
        // The outline is also the mesh's border: smooth there.
        {false, true, {1, 1, 1, 1, 1, 1, 1}},
        // The seam cuts through the centre, which stays a border even with smooth borders.
        {true, false, {0, 0, 0, 0, 0, 0, 0}},
        {true, true, {1, 1, 1, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seam " << c.seam << " smooth " << c.smooth);
        MeshSource src;
        auto mesh = fan(src, c.seam, c.smooth);
        EXPECT_EQ(mesh->getSmoothUVBorders(), c.smooth ? 1 : 0);
        EXPECT_EQ(flagsOf(*mesh), c.flags);
        EXPECT_EQ(mesh->getMapChannelVertexFlags(0)->numBytes, (7 >> 3) + 1);
    }
}

TEST(MapChannel, MaskClearsFlagsOfMaskedGeometricVertices) {
    MeshSource src;
    auto mesh = fan(src, false, true);
    MapChannel* c = mesh->getMapChannel(0);
    BitSet geometric;
    geometric.resize(5, 0xFF);
    geometric.clear(4);
    geometric.clear(1);
    MeshSource fresh;
    auto notYet = fan(fresh, false, true);
    notYet->getMapChannel(0)->maskVertexFlags(notYet.get(), &geometric);  // flags not computed: no effect
    EXPECT_EQ(flagsOf(*notYet), (std::vector<int>{1, 1, 1, 1, 1, 1, 1}));
    flagsOf(*mesh);
    c->maskVertexFlags(mesh.get(), &geometric);
    EXPECT_EQ(flagsOf(*mesh), (std::vector<int>{1, 0, 1, 1, 0, 1, 1}));
}

// A channel with fewer faces than the mesh, and with indices beyond its vertices: those faces
// have no UVW data, and nothing derived from the channel reads outside its arrays.
TEST(MapChannel, FacesWithoutValidUVWData) {
    MeshSource src;
    src.vertices = param(Value::vectorList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    src.faces = param(Value::intList({0, 1, 2, 0, 2, 3, 0, 1, 3}));
    src.mapChannels = param(Value::list({Value::channel(1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 0, 2, 9})}));
    src.smoothDerivs = param(Value::singleBool(true));
    auto mesh = src.make();
    MapChannel* c = mesh->getMapChannel(0);
    for (int f : {1, 2, 7}) {
        SCOPED_TRACE(f);
        const auto rc = hit(f, Vector(0.2f, 0.3f, 0.5f));
        EXPECT_EQ(mesh->getUVW(rc, 1), Vector());
        EXPECT_EQ(mesh->getUVWWeight(rc, 1), 0.0f);
        Vector frame[3];
        c->getFrame(rc, frame, mesh.get());
        EXPECT_EQ(frame[0], Vector());
    }
    // Only face 0's outline is entered; of it only edge 1-2 runs along the mesh's border.
    EXPECT_EQ(flagsOf(*mesh), (std::vector<int>{0, 1, 1}));
    float w[3] = {-1, -1, -1};
    EXPECT_EQ(c->findUVW(Vector(0.9f, 0.9f, 0), w, 0.0f), 0);
}

}  // namespace
