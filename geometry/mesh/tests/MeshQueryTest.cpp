// Queries of the mesh store on small fixtures: face and interpolated normals, surface points,
// boxes, edge visibility, material IDs, absent channels and faces with invalid data.
#include <gtest/gtest.h>

#include <vector>

#include "MeshParamFixture.h"
#include "geometry/mesh/MapChannel.h"
#include "qutils/QuilContext.h"

using namespace meshtest;

namespace {

// Checks what a mesh answers to queries, using small hand-made lists whose results can be worked
// out on paper. A MeshSource holds the parameters that a test fills in, and make() turns them into
// a mesh; changing the source and calling make() again gives a second mesh to compare with the
// first. The five-vertex fixture below serves the tests on normals, boxes, material IDs and absent
// channels, while the edge and invalid-index tests fill in their own lists. Many expectations
// concern fallbacks, where a missing list, a short list or a bad index has to give a fixed
// default.
std::unique_ptr<MeshInfoTime> twoTriangles(MeshSource& src) {
    src.vertices = param(Value::vectorList({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}}));
    // Face 1 is degenerate: its three corners lie on one line.
    src.faces = param(Value::intList({0, 1, 2, 0, 4, 2}));
    return src.make();
}

TEST(MeshQueries, FaceNormalsSurfacePointsAndFlatNormals) {
    MeshSource src;
    auto mesh = twoTriangles(src);
    // The edges (2, 0, 0) and (2, 2, 0) from corner 0 have the cross product (0, 0, 4). For face 1
    // the edges (1, 1, 0) and (2, 2, 0) are parallel, which gives zero.
    EXPECT_EQ(mesh->getFaceNormal(0), Vector(0, 0, 4));  // twice the area, not normalised
    EXPECT_EQ(mesh->getFaceNormal(1), Vector(0, 0, 0));
    EXPECT_EQ(mesh->getNormals(), nullptr);
    EXPECT_EQ(mesh->getFaceNormals(), nullptr);
    // With no normals stored, the interpolated normal falls back to the face normal, unnormalised
    // length included.
    EXPECT_EQ(mesh->getSmoothNormal(0, Vector(0.2f, 0.3f, 0.5f)), Vector(0, 0, 4));
    // 0.5 x (0, 0, 0) + 0.25 x (2, 0, 0) + 0.25 x (2, 2, 0) = (1, 0.5, 0): the weights follow the
    // corner order of the face.
    EXPECT_EQ(mesh->getSurfacePoint(0, Vector(0.5f, 0.25f, 0.25f)), Vector(1.0f, 0.5f, 0.0f));

    mesh->makeFlatNormals();
    ASSERT_NE(mesh->getNormals(), nullptr);
    EXPECT_EQ(mesh->getNumNormals(), 2);
    // Flat normals are stored one per face, so entries 3 to 5, the corners of face 1, all refer to
    // normal 1.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh->getFaceNormals()[3 + k], 1);
    EXPECT_EQ(mesh->getSmoothNormal(0, Vector(0.9f, 0.05f, 0.05f)), Vector(0, 0, 4));
    EXPECT_EQ(mesh->getCornerNormal(0, 2, 0), Vector(0, 0, 4));
}

TEST(MeshQueries, TransformedBoxAndEmptyBoxes) {
    MeshSource src;
    auto mesh = twoTriangles(src);
    // Scaling by 2 and then adding the offset takes the box (0, 0, 0) to (2, 2, 0) into (10, 0,
    // -1) to (14, 4, -1).
    QUtils::TraceTransform tm(QUtils::Matrix(2.0f), QUtils::TracePoint(10.0, 0.0, -1.0));
    const QUtils::StaticBox box = mesh->getTransformedBox(tm);
    EXPECT_EQ(box.pmin, Vector(10, 0, -1));
    EXPECT_EQ(box.pmax, Vector(14, 4, -1));
    // The mesh's own box stays untransformed after the query.
    EXPECT_EQ(mesh->getBox().pmax, Vector(2, 2, 0));

    MeshSource none;
    // Constructed directly instead of through make(), so setup() has not run and the counts must
    // already read 0.
    MeshInfoTime neverSetUp(none.params(), 0.0);
    EXPECT_EQ(neverSetUp.getNumVertices(), 0);
    EXPECT_EQ(neverSetUp.getNumFaces(), 0);
    EXPECT_EQ(neverSetUp.getNumMapChannels(), 0);
    const QUtils::StaticBox empty = neverSetUp.getTransformedBox(tm);
    // The empty box is inverted, minimum above maximum, and comes back untouched by the transform:
    // the scale of 2 would have turned 1e20 into 2e20.
    EXPECT_EQ(empty.pmin, Vector(1e20f, 1e20f, 1e20f));
    EXPECT_EQ(empty.pmax, Vector(-1e20f, -1e20f, -1e20f));
}

TEST(MeshQueries, EdgeVisibilityWordsAreShiftedNotMasked) {
    MeshSource src;
    std::vector<Vector> verts(3);
    src.vertices = param(Value::vectorList(verts));
    std::vector<int> faces;
    for (int f = 0; f < 25; ++f) faces.insert(faces.end(), {0, 1, 2});
    src.faces = param(Value::intList(faces));
    // A word holds ten faces at three bits each, lowest bits first. 453 is binary 111 000 101, so
    // faces 10, 11 and 12 have 5, 0 and 7.
    src.edgeVisibility = param(Value::intList({0, 453}));  // word 1: face 10 = 101, face 12 = 111
    auto mesh = src.make();
    EXPECT_EQ(mesh->getEdgeVisibility(12), 7);
    // Face 10 needs no shift, so the bits of faces 11 and 12 come along and the caller has to mask
    // with 7. Face 12 reads a plain 7 because 453 >> 6 leaves nothing above its bits.
    EXPECT_EQ(mesh->getEdgeVisibility(10), 453);
    EXPECT_EQ(mesh->getEdgeVisibility(10) & 7, 5);
    // The answer is the masked bit itself, 4 for edge 2, so callers should test it against zero
    // and not compare it with 1.
    EXPECT_EQ(mesh->isEdgeVisible(12, 2), 4);
    EXPECT_EQ(mesh->isEdgeVisible(10, 1), 0);
    EXPECT_EQ(mesh->isEdgeVisible(10, 0), 1);
    // Faces beyond the list (word 2) and meshes without a list: every edge visible.
    EXPECT_EQ(mesh->getEdgeVisibility(24), 7);
    // The fallback answers 1 for edge 1, where a stored bit would have given 2.
    EXPECT_EQ(mesh->isEdgeVisible(24, 1), 1);
    src.edgeVisibility.reset();
    auto without = src.make();
    EXPECT_EQ(without->getEdgeVisibility(3), 7);
    EXPECT_EQ(without->isEdgeVisible(3, 2), 1);
    // A face has edges 0 to 2 only.
    for (int edge : {-1, 3, 31, 32, 1000}) {
        // Shifting a 32-bit int by -1 or by 32 is undefined in C++, so the edge number has to be
        // checked before it serves as a shift count.
        EXPECT_EQ(mesh->isEdgeVisible(12, edge), 0) << edge;
        EXPECT_EQ(without->isEdgeVisible(3, edge), 0) << edge;
    }
}

TEST(MeshQueries, MaterialIDsWithShortAndMissingLists) {
    MeshSource src;
    auto mesh = twoTriangles(src);
    QUtils::QuilContext rc;
    rc.faceIndex = 1;
    EXPECT_EQ(mesh->getFaceMtlID(rc), 0);
    // One ID for two faces: face 0 finds its entry, while face 1 lies past the end and gets the
    // default 0.
    src.faceMtlIDs = param(Value::intList({7}));
    auto shortList = src.make();
    rc.faceIndex = 0;
    EXPECT_EQ(shortList->getFaceMtlID(rc), 7);
    rc.faceIndex = 1;
    EXPECT_EQ(shortList->getFaceMtlID(rc), 0);
    rc.faceIndex = -3;
    EXPECT_EQ(shortList->getFaceMtlID(rc), 0);
}

TEST(MeshQueries, AbsentChannelAnswersDefaults) {
    MeshSource src;
    auto mesh = twoTriangles(src);
    QUtils::QuilContext rc;
    rc.bary = Vector(0.2f, 0.3f, 0.5f);
    // findMapChannel takes a channel number, whereas getMapChannel and its relatives below take a
    // position in the store; with no channels, even position 0 is out of range.
    EXPECT_EQ(mesh->findMapChannel(3), -1);
    EXPECT_EQ(mesh->getUVW(rc, 3), Vector());
    EXPECT_EQ(mesh->getUVWWeight(rc, 3), 1.0f);
    // The matrix passed in does not show in the result: an absent channel gives the identity with
    // no offset.
    const QUtils::Transform t = mesh->getUVWTransform(rc, 3, QUtils::Matrix(5.0f));
    EXPECT_EQ(t.m, QUtils::Matrix(1.0f));
    EXPECT_EQ(t.offs, Vector());
    EXPECT_EQ(mesh->getMapChannel(0), nullptr);
    EXPECT_EQ(mesh->getMapChannelVertices(0), nullptr);
    EXPECT_EQ(mesh->getMapChannelFaces(-1), nullptr);
    EXPECT_EQ(mesh->getMapChannelVertexFlags(2), nullptr);
    EXPECT_EQ(mesh->getSmoothUVBorders(), 1);
    EXPECT_EQ(mesh->zeroQuery(), 0);
}

// Faces whose indices were reported at set-up are kept but never read through: every query
// on them answers as for a degenerate face or missing data.
TEST(MeshQueries, FacesWithInvalidIndicesAnswerAsDegenerate) {
    MeshSource src;
    src.vertices = param(Value::vectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    src.faces = param(Value::intList({0, 1, 2, 0, 1, 99, -7, 1, 2}));
    src.normals = param(Value::vectorList({{0, 0, 1}}));
    src.faceNormals = param(Value::intList({0, 0, 0, 0, 0, 5}));  // face 1 bad, face 2 missing
    // Two texture faces for three mesh faces: index 8 spoils the one of face 1, and face 2 has
    // none.
    src.mapChannels = param(Value::list({Value::channel(1, {{0, 0, 0}, {1, 0, 0}}, {0, 1, 1, 0, 1, 8})}));
    src.weldThreshold = param(Value::singleFloat(0.5f));
    QUtils::ProgressCallback log;
    auto mesh = src.make(&log);
    const std::vector<std::string> reported = {
        "Face vertex index out of range for mesh \"mesh1\".\n",
        "There are out of range face normal vertices for mesh \"mesh1\"\n",
        "Face normals count (2) doesn't match face count (3) for mesh \"mesh1\"\n",
        "Texture face count (2) doesn't match face count (3) for mesh \"mesh1\"\n",
        "Face texture vertex index out of range for mesh \"mesh1\".\n"};
    EXPECT_EQ(texts(log), reported);
    // Faces 1 and 2 are stored with bad indices, 3 is one past the last face and -1 is below the
    // first; all four must give the same answers.
    for (int f : {1, 2, 3, -1}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(mesh->getFaceNormal(f), Vector());
        EXPECT_EQ(mesh->getSurfacePoint(f, Vector(0.3f, 0.3f, 0.4f)), Vector());
        EXPECT_EQ(mesh->getSmoothNormal(f, Vector(0.3f, 0.3f, 0.4f)), Vector());
        EXPECT_EQ(mesh->getCornerNormal(f, 1, 1), Vector());
        EXPECT_EQ(mesh->getCornerNormal(f, 1, 0), Vector());
        EXPECT_EQ(mesh->getNormalDerivative(f, Vector(1, 0, 0), QUtils::Matrix(1.0f)), Vector());
        QUtils::QuilContext rc;
        rc.faceIndex = f;
        rc.bary = Vector(0.3f, 0.3f, 0.4f);
        EXPECT_EQ(mesh->getUVW(rc, 1), Vector());
    }
    // Welding left the out-of-range entries as they were.
    EXPECT_EQ(mesh->getFaces()[5], 99);
    EXPECT_EQ(mesh->getFaces()[6], -7);
    EXPECT_EQ(mesh->getCornerNormal(0, 1, 0), Vector(0, 0, 1));
    EXPECT_EQ(mesh->getCornerNormal(0, 1, 1), Vector(0, 0, 1));
    // Corners run from 0 to 2, so corner 3 gives zero even on the intact face 0.
    EXPECT_EQ(mesh->getCornerNormal(0, 3, 0), Vector());
    // Readers know only the face count: the face-normal array has three entries for every face,
    // -1 for the face the list left out.
    const int* faceNormals = mesh->getFaceNormals();
    EXPECT_EQ(std::vector<int>(faceNormals, faceNormals + 9), (std::vector<int>{0, 0, 0, 0, 0, 5, -1, -1, -1}));
}

}  // namespace
