// Inverse mapping through the UV tree: points inside a UV triangle, near one, far from all,
// overlapping mirrored faces, faces without UV area, and deep trees.
#include <gtest/gtest.h>

#include <cmath>

#include "MeshParamFixture.h"
#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/UVTree.h"

using namespace meshtest;

namespace {

// Mesh faces i use UV faces i of channel 1; geometry is irrelevant to the lookup.
std::unique_ptr<MeshInfoTime> uvMesh(MeshSource& src, std::vector<Vector> uvw, std::vector<int> uvFaces) {
    std::vector<int> faces(uvFaces.size(), 0);
    src.vertices = param(Value::vectorList({{0, 0, 0}}));
    src.faces = param(Value::intList(faces));
    src.mapChannels = param(Value::list({Value::channel(1, std::move(uvw), std::move(uvFaces))}));
    return src.make();
}

// Lookup of (u, v): the tree takes t from the top of UV space.
int find(MeshInfo& mesh, float u, float v, float w[3], float maxDist) {
    return mesh.getMapChannel(0)->findUVW(Vector(u, 1.0f - v, 0.0f), w, maxDist);
}

const std::vector<Vector> kSquareUV = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST(UVTree, PointInsideAFaceGivesItsWeights) {
    MeshSource src;
    auto mesh = uvMesh(src, kSquareUV, {0, 1, 2, 0, 2, 3});
    float w[3];
    EXPECT_EQ(find(*mesh, 0.75f, 0.25f, w, 0.0f), 0);
    // u = 0.75 = w1 + w2, v = 0.25 = w2.
    EXPECT_NEAR(w[0], 0.25f, 1e-6f);
    EXPECT_NEAR(w[1], 0.5f, 1e-6f);
    EXPECT_NEAR(w[2], 0.25f, 1e-6f);
    EXPECT_EQ(find(*mesh, 0.2f, 0.7f, w, 0.0f), 1);
    EXPECT_NEAR(w[0], 0.3f, 1e-5f);
    EXPECT_NEAR(w[1], 0.2f, 1e-5f);
    EXPECT_NEAR(w[2], 0.5f, 1e-5f);
}

TEST(UVTree, NearPointsClampToTheNearestFaceAndFarPointsFindNothing) {
    MeshSource src;
    auto mesh = uvMesh(src, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    float w[3] = {-1, -1, -1};
    // Beyond edge 1-2 of the triangle (corner 0 to corner 1), a quarter along it.
    EXPECT_EQ(find(*mesh, 0.25f, -0.01f, w, 0.05f), 0);
    EXPECT_NEAR(w[0], 0.999999f - 0.25f, 1e-5f);
    EXPECT_NEAR(w[1], 0.25f - 1e-6f, 1e-5f);
    EXPECT_NEAR(w[2], 2e-6f, 1e-9f);
    // Beyond corner 2.
    EXPECT_EQ(find(*mesh, -0.01f, 1.02f, w, 0.05f), 0);
    EXPECT_EQ(w[2], 0.999998f);
    EXPECT_EQ(w[0], 1e-6f);
    EXPECT_EQ(w[1], 1e-6f);
    // Farther than the maximum distance: -1, weights untouched.
    float untouched[3] = {7, 8, 9};
    EXPECT_EQ(find(*mesh, 0.25f, -0.2f, untouched, 0.05f), -1);
    EXPECT_EQ(find(*mesh, 3.0f, 3.0f, untouched, 0.5f), -1);
    EXPECT_EQ(untouched[0], 7.0f);
    EXPECT_EQ(untouched[2], 9.0f);
}

// The tree flips v, so a face that runs counter-clockwise in UV has a normal pointing down in
// tree space: it is the one moved towards the ray and wins, whatever the face order.
TEST(UVTree, FaceFacingDownInTreeSpaceWinsWhereFacesOverlap) {
    for (bool downFirst : {false, true}) {
        SCOPED_TRACE(downFirst);
        MeshSource src;
        const std::vector<int> down = {0, 1, 2}, up = {3, 5, 4};
        std::vector<int> faces = downFirst ? down : up;
        const std::vector<int>& second = downFirst ? up : down;
        faces.insert(faces.end(), second.begin(), second.end());
        auto mesh = uvMesh(src, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, faces);
        float w[3];
        EXPECT_EQ(find(*mesh, 0.2f, 0.3f, w, 0.0f), downFirst ? 0 : 1);
        EXPECT_NEAR(w[1], 0.2f, 1e-5f);
        EXPECT_NEAR(w[2], 0.3f, 1e-5f);
    }
}

TEST(UVTree, FacesWithoutUVAreaAreNeverFound) {
    MeshSource src;
    auto mesh = uvMesh(src, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 4});
    float w[3];
    EXPECT_EQ(find(*mesh, 0.5f, 0.0f, w, 0.0f), 1);
    EXPECT_EQ(find(*mesh, 1.5f, 0.0f, w, 0.1f), -1);
}

// Faces halving in size and distance towards a corner: every scale is its own subtree, and
// each face is found down to the smallest the tree space resolves.
TEST(UVTree, ClusteredFacesAreFoundAtEveryScale) {
    std::vector<Vector> uvw;
    std::vector<int> faces;
    float size = 0.5f;
    for (int i = 0; i < 40; ++i, size *= 0.5f) {
        const int base = int(uvw.size());
        uvw.push_back(Vector(size, size, 0));
        uvw.push_back(Vector(size * 1.5f, size, 0));
        uvw.push_back(Vector(size, size * 1.5f, 0));
        faces.insert(faces.end(), {base, base + 1, base + 2});
    }
    MeshSource src;
    auto mesh = uvMesh(src, uvw, faces);
    float w[3];
    size = 0.5f;
    for (int i = 0; i < 40; ++i, size *= 0.5f) {
        SCOPED_TRACE(i);
        // The centroid of face i.
        const float c = size * (1.0f + 1.0f / 6.0f);
        if (128.0f * size < 1e-3f) break;  // below what single precision in tree space resolves
        EXPECT_EQ(find(*mesh, c, c, w, 0.0f), i);
    }
    const UVTree* tree = mesh->getMapChannel(0)->uvTree.load();
    ASSERT_NE(tree, nullptr);
    EXPECT_LE(tree->maxNodeDepth, UVTree::depthLimit + 1);
}

}  // namespace
