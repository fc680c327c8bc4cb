// Patch counts, and the index functions against the numbering of emitVertices and
// emitTriangles.
#include <gtest/gtest.h>

#include "PatchCallbacks.h"
#include "PatchFixture.h"

namespace {

using namespace patchtest;

// A central face of a small regular mesh: a quadrilateral (N = 4) or a triangle (N = 3).
template <int N>
struct Regular {
    // Declared before face, because members are initialised in declaration order and the
    // initialiser of face searches this mesh.
    Mesh mesh = N == 4 ? quadGrid(4, 4) : triangleGrid(4, 4);
    // The grid has five vertices per row, so vertex (i, j) has index 5j + i: 6 is (1, 1), 7 is (2,
    // 1), 12 is (2, 2) and 11 is (1, 2). That is cell (1, 1), which touches no mesh boundary; the
    // triangle is the half of the same cell below its diagonal.
    int face = N == 4 ? findFace(mesh, {6, 7, 12, 11}) : findFace(mesh, {6, 7, 12});
};

// Runs one patch through its whole sequence and returns what it emitted. Both index tests build on
// this record, so the order in which vertices and triangles arrive here is the numbering they
// check against.
template <int N>
RecordingCallback<Vector> emitAll(int level) {
    Regular<N> regular;
    FaceInput input(regular.mesh, regular.face, level);
    auto patch = makePatch<Vector, N>(regular.mesh, input);
    patch->subdivide();
    patch->computeTangents();
    RecordingCallback<Vector> out;
    patch->emitVertices(out);
    patch->emitTriangles(out);
    // Each level halves the grid steps, so an edge has 2^level segments and one more point: level
    // 3 gives 9.
    EXPECT_EQ(patch->gridSize, (1 << level) + 1);
    EXPECT_TRUE(out.indicesInOrder);
    EXPECT_FALSE(out.otherFormCalled);
    return out;
}

TEST(PatchCounts, VerticesAndTrianglesPerLevel) {
    struct Row {
        int level, quadVertices, quadTriangles, triVertices, triTriangles;
    };
    // With n = 2^level + 1 points per edge, a quadrilateral has n * n vertices and 2 * 4^level
    // triangles, a triangle n(n + 1) / 2 vertices and 4^level triangles. At level 2, n is 5,
    // giving 25, 32, 15 and 16.
    const Row rows[] = {{0, 4, 2, 3, 1},         {1, 9, 8, 6, 4},           {2, 25, 32, 15, 16},       {3, 81, 128, 45, 64},
                        {4, 289, 512, 153, 256}, {5, 1089, 2048, 561, 1024}, {6, 4225, 8192, 2145, 4096}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        EXPECT_EQ(QUtils::QuadSubdivPatch<Vector>::getNumVertices(row.level), row.quadVertices);
        EXPECT_EQ(QUtils::TriSubdivPatch<Vector>::getNumVertices(row.level), row.triVertices);
        const RecordingCallback<Vector> quad = emitAll<4>(row.level);
        EXPECT_EQ(static_cast<int>(quad.vertices.size()), row.quadVertices);
        EXPECT_EQ(static_cast<int>(quad.triangles.size()), row.quadTriangles);
        const RecordingCallback<Vector> tri = emitAll<3>(row.level);
        EXPECT_EQ(static_cast<int>(tri.vertices.size()), row.triVertices);
        EXPECT_EQ(static_cast<int>(tri.triangles.size()), row.triTriangles);
    }
}

// Every emitted triangle: its corners are the emitted vertices that getTriangleVertexIndices
// names, its uvws are getTriangleUVWs, and findTriangleAtUVW finds it again from its centre.
template <int N>
void checkRoundTrips(int level) {
    typedef typename PatchOf<Vector, N>::Type Patch;
    SCOPED_TRACE(level);
    const RecordingCallback<Vector> out = emitAll<N>(level);
    for (int t = 0; t < static_cast<int>(out.triangles.size()); ++t) {
        const EmittedTriangle<Vector>& tri = out.triangles[t];
        int indices[3];
        Vector uvws[3];
        Patch::getTriangleVertexIndices(level, t, indices);
        Patch::getTriangleUVWs(level, t, uvws);
        for (int k = 0; k < 3; ++k) {
            // These two stop the function on a bad index, before it is used to read out.vertices
            // below.
            ASSERT_GE(indices[k], 0);
            ASSERT_LT(indices[k], static_cast<int>(out.vertices.size()));
            EXPECT_EQ(out.vertices[indices[k]].point, tri.points[k]) << "triangle " << t;
            EXPECT_EQ(out.vertices[indices[k]].uvw, tri.uvws[k]) << "triangle " << t;
            EXPECT_EQ(uvws[k], tri.uvws[k]) << "triangle " << t;
        }
        // The mean of the corners lies well inside the triangle, so rounding cannot push the
        // lookup into a neighbour. Its barycentric coordinates are all one third, up to the
        // tolerance below.
        const Vector centre = (tri.uvws[0] + tri.uvws[1] + tri.uvws[2]) / 3.0f;
        int found, foundIndices[3];
        Vector barycentric;
        Patch::findTriangleAtUVW(level, centre, found, barycentric, foundIndices);
        EXPECT_EQ(found, t);
        EXPECT_NEAR(barycentric.x, 1.0f / 3.0f, 1e-4f);
        EXPECT_NEAR(barycentric.y, 1.0f / 3.0f, 1e-4f);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(foundIndices[k], indices[k]);
    }
}

TEST(PatchIndex, RoundTripsAtEveryLevel) {
    for (int level = 0; level <= 4; ++level) {
        checkRoundTrips<4>(level);
        checkRoundTrips<3>(level);
    }
}

// Points on cell borders: a cell's diagonal belongs to its first triangle, the last cell of
// a triangle row to its upward triangle, and a coordinate of 1 to the last cell.
TEST(PatchIndex, FindTriangleOnCellBorders) {
    struct Case {
        const char* what;
        bool quad;
        int level;
        Vector uvw;
        int triangle;
        Vector barycentric;
    };
    // At level 1 a quadrilateral has two cells of width 0.5 per side, so 0.25, 0.25 is the middle
    // of the first cell's diagonal, halfway between corners 1 and 2 of triangle 0. Coordinates 1,
    // 1 scale to 2, one past the last cell index, and must still give triangle 7, the last of
    // eight.
    const Case cases[] = {
        {"quad cell diagonal", true, 1, Vector(0, 0.25f, 0.25f), 0, Vector(0, 0.5f, 0.5f)},
        {"quad far corner", true, 1, Vector(0, 1, 1), 7, Vector(1, 0, 0)},
        {"quad v = 1 at level 0", true, 0, Vector(0, 1, 0), 0, Vector(0, 1, 0)},
        {"triangle last cell of a row", false, 1, Vector(0.25f, 0, 0.75f), 3, Vector(0.5f, 0, 0.5f)},
        {"triangle corner 2", false, 1, Vector(0, 0, 1), 3, Vector(0, 0, 1)},
        {"triangle corner 1", false, 1, Vector(0, 1, 0), 1, Vector(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int triangle, indices[3], expected[3];
        Vector barycentric;
        if (c.quad) {
            QUtils::QuadSubdivPatch<Vector>::findTriangleAtUVW(c.level, c.uvw, triangle, barycentric, indices);
            // The expected vertex indices come from the triangle number in the table, so the
            // lookup must agree with the forward function there too.
            QUtils::QuadSubdivPatch<Vector>::getTriangleVertexIndices(c.level, c.triangle, expected);
        } else {
            QUtils::TriSubdivPatch<Vector>::findTriangleAtUVW(c.level, c.uvw, triangle, barycentric, indices);
            QUtils::TriSubdivPatch<Vector>::getTriangleVertexIndices(c.level, c.triangle, expected);
        }
        EXPECT_EQ(triangle, c.triangle);
        // Exact comparison works because the inputs are multiples of a quarter and the grid sizes
        // are powers of two.
        EXPECT_EQ(barycentric, c.barycentric);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(indices[k], expected[k]);
    }
}

}  // namespace
