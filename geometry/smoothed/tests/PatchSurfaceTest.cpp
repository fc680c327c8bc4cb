// Whole patches: affine reproduction, neighbouring patches along a shared edge, point pairs,
// straight edges and coarse edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "PatchCallbacks.h"
#include "PatchFixture.h"
#include "framework/plugin/Allocation.h"

namespace {

using namespace patchtest;
using QUtils::GridPos;

// z as an affine function of x and y.
Vector onPlane(float x, float y) { return Vector(x, y, 0.5f * x - 0.25f * y + 2.0f); }

void placeOnPlane(Mesh& mesh) {
    for (Vector& p : mesh.positions) p = onPlane(p.x, p.y);
}

// Where grid point (r, c) of a patch of face f lies when the patch maps the face's lattice
// affinely: rows run from face corner 0 to corner 1, columns from corner 0 to corner 3
// (quadrilateral) or from corner 1 to corner 2 (triangle).
Vector latticePoint(const Mesh& mesh, int f, int m, int r, int c) {
    const std::vector<int>& face = mesh.faces[f];
    const Vector& p0 = mesh.positions[face[0]];
    const Vector rowStep = mesh.positions[face[1]] - p0;
    const Vector colStep = face.size() == 4 ? mesh.positions[face[3]] - p0 : mesh.positions[face[2]] - mesh.positions[face[1]];
    const Vector p = p0 + rowStep * (float(r - 1) / m) + colStep * (float(c - 1) / m);
    return onPlane(p.x, p.y);
}

void expectNear(const Vector& a, const Vector& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Affine control points stay affine: every point of every level and every limit point is the
// affine function at its own lattice position, inside the mesh and next to its boundary; the
// interior tangents are the lattice derivatives weighted by the tangent tables.
template <int N>
void checkAffine(const std::vector<int>& corners) {
    Mesh mesh = N == 4 ? quadGrid(6, 6) : triangleGrid(6, 6);
    placeOnPlane(mesh);
    const int f = findFace(mesh, corners);
    ASSERT_GE(f, 0);
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE(level);
        FaceInput input(mesh, f, level);
        auto patch = makePatch<Vector, N>(mesh, input);
        patch->subdivide();
        patch->computeTangents();
        const int n = patch->gridSize, m = n - 1;
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= (N == 4 ? n : r); ++c) {
                SCOPED_TRACE(testing::Message() << "(" << r << ", " << c << ")");
                const Vector expected = latticePoint(mesh, f, m, r, c);
                expectNear(patch->point(GridPos{r, c}, patch->curBuffer), expected, 2e-5f);
                expectNear(patch->point(GridPos{r, c}, 1 - patch->curBuffer), expected, 2e-5f);
            }
        // Interior tangents: sums of cos and sin table weights times the neighbour offsets.
        const float weightU = N == 4 ? 4.828425f : 3.000004f;
        const float weightV = N == 4 ? 4.828429f : 3.464103f;
        const float weightVRow = N == 4 ? 0.0f : 1.732046f;
        const Vector rowStep = latticePoint(mesh, f, m, 2, 1) - latticePoint(mesh, f, m, 1, 1);
        const Vector colStep = latticePoint(mesh, f, m, 2, 2) - latticePoint(mesh, f, m, 2, 1);
        for (int r = 2; r < n; ++r)
            for (int c = 2; c < (N == 4 ? n : r); ++c) {
                const auto& t = patch->tangent(GridPos{r, c});
                expectNear(t.u, rowStep * weightU, 1e-4f);
                expectNear(t.v, colStep * weightV + rowStep * weightVRow, 1e-4f);
            }
    }
}

TEST(PatchSurface, AffineControlPointsAreReproduced) {
    {
        SCOPED_TRACE("interior quadrilateral");
        checkAffine<4>({16, 17, 24, 23});
    }
    {
        SCOPED_TRACE("quadrilateral on the boundary");
        checkAffine<4>({2, 3, 10, 9});
    }
    {
        SCOPED_TRACE("interior triangle");
        checkAffine<3>({16, 17, 24});
    }
    {
        SCOPED_TRACE("triangle on the boundary");
        checkAffine<3>({2, 3, 10});
    }
}

// The limit points along the side of face f that runs from vertex u to vertex v, from u on.
// levelOf gives the level of each face edge (by its end corner's index in the face).
template <class T, int N, class LevelOf>
std::vector<T> sidePoints(const Mesh& mesh, int f, int u, int v, LevelOf levelOf) {
    const std::vector<int>& face = mesh.faces[f];
    FaceInput input(mesh, f, 0);
    for (int i = 0; i < N; ++i) input.setEdgeLevelEndingAt(i, levelOf(face[(i + N - 1) % N], face[i]));
    auto patch = makePatch<T, N>(mesh, input);
    patch->subdivide();
    int side = 0;
    while (!(face[(side + N - 1) % N] == u && face[side] == v)) ++side;
    const auto& edge = patch->edges[side];
    std::vector<T> points;
    for (int p = 0; p < patch->gridSize; ++p) points.push_back(patch->point(edge.edgeAnchor + p * edge.direction, patch->curBuffer));
    return points;
}

template <class T, class LevelOf>
std::vector<T> sidePointsOfAnyFace(const Mesh& mesh, int f, int u, int v, LevelOf levelOf) {
    return mesh.faces[f].size() == 4 ? sidePoints<T, 4>(mesh, f, u, v, levelOf) : sidePoints<T, 3>(mesh, f, u, v, levelOf);
}

// Quadrilaterals and triangles mixed, every vertex moved at random.
Mesh mixedMesh(unsigned seed) {
    Mesh mesh = gridMesh(6, 5, [](int i, int j) { return (i + 2 * j) % 3 == 0 || (i == 3 && j == 2); });
    jitter(mesh, 0.2f, seed);
    return mesh;
}

// Calls visit(f, g, u, v) for every edge u -> v of face f that face g has as v -> u.
template <class Visit>
void forEachSharedEdge(const Mesh& mesh, Visit visit) {
    for (int f = 0; f < static_cast<int>(mesh.faces.size()); ++f) {
        const std::vector<int>& face = mesh.faces[f];
        for (size_t k = 0; k < face.size(); ++k) {
            const int u = face[k], v = face[(k + 1) % face.size()];
            int j;
            const int g = faceWithEdge(mesh, v, u, j);
            if (g >= 0) visit(f, g, u, v);
        }
    }
}

// Both faces of an edge compute its points with their own elements and from opposite ends;
// the points they share must be the same to the last bit, or rays slip through the seam.
TEST(PatchSurface, SharedEdgePointsAreBitIdentical) {
    const Mesh mesh = mixedMesh(7);
    for (int level = 1; level <= 3; ++level) {
        int edges = 0;
        forEachSharedEdge(mesh, [&](int f, int g, int u, int v) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", faces " << f << " and " << g << ", edge " << u << "-" << v);
            auto sameLevel = [level](int, int) { return level; };
            const std::vector<Vector> a = sidePointsOfAnyFace<Vector>(mesh, f, u, v, sameLevel);
            const std::vector<Vector> b = sidePointsOfAnyFace<Vector>(mesh, g, v, u, sameLevel);
            ASSERT_EQ(a.size(), b.size());
            for (size_t p = 0; p < a.size(); ++p) ASSERT_EQ(a[p], b[a.size() - 1 - p]) << "point " << p;
            ++edges;
        });
        EXPECT_GT(edges, 80);
    }
}

// One edge at level 1 between faces whose other edges ask for levels 1 and 3: the finer
// face has the coarse face's points at every fourth point and straight lines between. Both
// take the limit points from the edge's own level, so quadrilaterals (whose limit rule is
// not exact across levels) meet as exactly as triangles.
TEST(PatchSurface, FacesOfDifferentLevelsMeetAlongTheirEdge) {
    const Mesh mesh = mixedMesh(11);
    forEachSharedEdge(mesh, [&](int f, int g, int u, int v) {
        SCOPED_TRACE(testing::Message() << "faces " << f << " and " << g << ", edge " << u << "-" << v);
        auto coarse = [](int, int) { return 1; };
        auto fine = [u, v](int a, int b) { return (a == u && b == v) || (a == v && b == u) ? 1 : 3; };
        const std::vector<Vector> a = sidePointsOfAnyFace<Vector>(mesh, f, u, v, coarse);
        const std::vector<Vector> b = sidePointsOfAnyFace<Vector>(mesh, g, v, u, fine);
        ASSERT_EQ(a.size(), 3u);
        ASSERT_EQ(b.size(), 9u);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(a[p], b[8 - 4 * p]) << "point " << p;
        for (int p = 1; p < 4; ++p) {
            expectNear(b[p], b[0] * (1.0f - p / 4.0f) + b[4] * (p / 4.0f), 1e-5f);
            expectNear(b[4 + p], b[4] * (1.0f - p / 4.0f) + b[8] * (p / 4.0f), 1e-5f);
        }
    });
}

// Every patch edge takes its ring and limit mode from the face across it: none (the mesh
// boundary), a triangle or a quadrilateral.
TEST(PatchSurface, EdgeRingsFollowTheFaceAcross) {
    const Mesh mesh = mixedMesh(3);
    struct Expected {
        int ringCount, limitMode;
    };
    // [patch kind: 0 triangle, 1 quadrilateral][across: 0 none, 1 triangle, 2 quadrilateral]
    const Expected table[2][3] = {{{4, 0}, {6, 0}, {7, 2}}, {{5, 2}, {7, 2}, {8, 1}}};
    int seen[2][3] = {};
    for (int f = 0; f < static_cast<int>(mesh.faces.size()); ++f) {
        const std::vector<int>& face = mesh.faces[f];
        const int n = static_cast<int>(face.size());
        FaceInput input(mesh, f, 1);
        auto check = [&](auto& patch) {
            patch->subdivide();
            for (int i = 0; i < n; ++i) {
                int j;
                const int g = faceWithEdge(mesh, face[i], face[(i + n - 1) % n], j);
                const int across = g < 0 ? 0 : mesh.faces[g].size() == 4 ? 2 : 1;
                const Expected& e = table[n == 4][across];
                SCOPED_TRACE(testing::Message() << "face " << f << ", edge " << i);
                EXPECT_EQ(patch->edges[i].ringCount, e.ringCount);
                EXPECT_EQ(patch->edges[i].limitMode, e.limitMode);
                EXPECT_EQ(patch->edges[i].boundaryIndex, across == 0 ? 1 : -1);
                ++seen[n == 4][across];
            }
        };
        if (n == 4) {
            auto patch = makePatch<Vector, 4>(mesh, input);
            check(patch);
        } else {
            auto patch = makePatch<Vector, 3>(mesh, input);
            check(patch);
        }
    }
    for (auto& kind : seen)
        for (int count : kind) EXPECT_GT(count, 0);
}

// A pair patch refines both members with the plain patch's rules and never mixes them: each
// member is, to the bit, what a plain patch makes of its positions; equal members stay equal.
template <int N>
void checkPairs(const Mesh& mesh, int f) {
    SCOPED_TRACE(f);
    Mesh moved = mesh;
    jitter(moved, 0.3f, 99);
    Mesh pairs = mesh;
    pairs.endPositions = moved.positions;
    Mesh equalPairs = mesh;
    equalPairs.endPositions = mesh.positions;
    auto emit = [&](const Mesh& m, auto tag) {
        typedef decltype(tag) T;
        FaceInput input(m, f, 2);
        input.setEdgeLevelEndingAt(1, 1);
        auto patch = makePatch<T, N>(m, input);
        patch->subdivide();
        patch->computeTangents();
        RecordingCallback<T> out;
        patch->emitVertices(out);
        EXPECT_FALSE(out.otherFormCalled);
        return out.vertices;
    };
    const auto start = emit(mesh, Vector()), end = emit(moved, Vector());
    const auto pair = emit(pairs, VectorPair()), equal = emit(equalPairs, VectorPair());
    ASSERT_EQ(pair.size(), start.size());
    for (size_t k = 0; k < pair.size(); ++k) {
        EXPECT_EQ(pair[k].point, VectorPair(start[k].point, end[k].point)) << k;
        EXPECT_EQ(pair[k].tangentU, VectorPair(start[k].tangentU, end[k].tangentU)) << k;
        EXPECT_EQ(pair[k].tangentV, VectorPair(start[k].tangentV, end[k].tangentV)) << k;
        EXPECT_EQ(equal[k].point.first, equal[k].point.second) << k;
        EXPECT_EQ(equal[k].tangentV.first, equal[k].tangentV.second) << k;
    }
}

TEST(PatchSurface, PointPairsRefineTheirMembersApart) {
    const Mesh mesh = mixedMesh(5);
    for (int f = 0; f < static_cast<int>(mesh.faces.size()); f += 3) {
        if (mesh.faces[f].size() == 4)
            checkPairs<4>(mesh, f);
        else
            checkPairs<3>(mesh, f);
    }
}

// An edge between two vertices that are not smooth stays the straight segment between their
// control points; its tangents run linearly from one corner's to the other's. The patch's
// other edges stay smooth.
TEST(PatchSurface, EdgeBetweenVerticesThatAreNotSmoothStaysStraight) {
    const Mesh mesh = mixedMesh(13);
    const int f = findFace(mesh, {15, 16, 23, 22});
    ASSERT_GE(f, 0);
    QUtils::VertexSmoothBits smooth;
    smoothAllBut(mesh, {15, 16}, smooth);
    FaceInput input(mesh, f, 3);
    auto patch = makePatch<Vector, 4>(mesh, input, &smooth);
    patch->subdivide();
    patch->computeTangents();
    const auto& edge = patch->edges[1];  // from face corner 0 (vertex 15) to corner 1 (16)
    ASSERT_FALSE(edge.isSmooth());
    ASSERT_TRUE(patch->edges[2].isSmooth());
    const int n = patch->gridSize;
    const Vector& a = mesh.positions[15];
    const Vector& b = mesh.positions[16];
    const auto& ta = patch->tangent(edge.edgeAnchor);
    const auto& tb = patch->tangent(edge.edgeAnchor + (n - 1) * edge.direction);
    for (int p = 0; p < n; ++p) {
        SCOPED_TRACE(p);
        const float t = float(p) / float(n - 1);
        const GridPos at = edge.edgeAnchor + p * edge.direction;
        expectNear(patch->point(at, patch->curBuffer), a * (1.0f - t) + b * t, 1e-6f);
        expectNear(patch->point(at, 1 - patch->curBuffer), a * (1.0f - t) + b * t, 1e-6f);
        expectNear(patch->tangent(at).u, ta.u * (1.0f - t) + tb.u * t, 1e-6f);
        expectNear(patch->tangent(at).v, ta.v * (1.0f - t) + tb.v * t, 1e-6f);
    }
}

}  // namespace
