// The weights of the subdivision rules, read off with unit impulses: one point at 1, every
// other at 0. Expected weights are the scheme's own figures, or its formulas evaluated
// independently where noted.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "PatchFixture.h"

namespace {

using namespace patchtest;
using QUtils::GridPos;

// An impulse of a point type and the weight read back from a result. A pair carries the
// impulse in x of its first member and in z of its second, so the members are seen to stay
// apart and to take the same weights.
float weightOf(const Vector& p) { return p.x; }
float weightOf(const VectorPair& p) {
    if (std::isnan(p.first.x)) return p.first.x;  // a point left unwritten
    EXPECT_EQ(p.first.x, p.second.z);
    EXPECT_EQ(p.first.y, 0.0f);
    EXPECT_EQ(p.second.x, 0.0f);
    return p.first.x;
}
template <class T>
T impulse(float w);
template <>
Vector impulse<Vector>(float w) {
    return Vector(w, 0, 0);
}
template <>
VectorPair impulse<VectorPair>(float w) {
    return VectorPair(Vector(w, 0, 0), Vector(0, 0, w));
}

// ---------------------------------------------------------------------------------------
// Corner rules.

// Weights of one result over the ring entries 0..V (entry V the corner).
typedef std::vector<float> RingWeights;

template <class T, int N>
struct CornerResponse {
    RingWeights newCorner, limit, tangentU, tangentV;
    std::vector<RingWeights> newRing;  // newRing[i][j]: weight of entry j in new entry i
    int valence = 0, boundaryIndex = 0, limitMode = 0;
};

// Refinement, limit and tangents of patch vertex `corner` of face f, one ring entry moved at
// a time.
template <class T, int N>
CornerResponse<T, N> cornerResponse(const Mesh& mesh, int f, int corner) {
    CornerResponse<T, N> out;
    FaceInput input(mesh, f, 0);
    for (int j = 0;; ++j) {
        auto patch = makePatch<T, N>(mesh, input);
        auto& vertex = patch->vertices[corner];
        const int v = vertex.valence;
        if (j > v) break;
        out.valence = v;
        out.boundaryIndex = vertex.boundaryIndex;
        out.limitMode = vertex.limitMode;
        for (int k = 0; k <= v; ++k) vertex.ringPoints[0][k] = impulse<T>(k == j ? 1.0f : 0.0f);
        // One level by hand: the vertex writes buffer 1 from buffer 0.
        vertex.curBuffer = 1;
        vertex.subdivideStep();
        out.newCorner.push_back(weightOf(vertex.ringPoints[1][v]));
        out.newRing.resize(v);
        for (int i = 0; i < v; ++i) out.newRing[i].push_back(weightOf(vertex.ringPoints[1][i]));
        // The limit and tangents of the control ring: a patch of level 0.
        vertex.curBuffer = 0;
        patch->subdivide();
        patch->computeTangents();
        out.limit.push_back(weightOf(patch->point(vertex.corner, patch->curBuffer)));
        out.tangentU.push_back(weightOf(patch->tangent(vertex.corner).u));
        out.tangentV.push_back(weightOf(patch->tangent(vertex.corner).v));
    }
    return out;
}

void expectWeights(const RingWeights& actual, const RingWeights& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t j = 0; j < expected.size(); ++j) EXPECT_NEAR(actual[j], expected[j], 1e-6f) << what << ", entry " << j;
}

// A fan of `count` triangles around vertex 0 (closed when `closed`, else the fan ends at the
// boundary); the last face holds the corner first.
Mesh triangleFan(int count, bool closed) {
    Mesh mesh;
    mesh.addVertex(0, 0);
    const int rim = closed ? count : count + 1;
    for (int i = 0; i < rim; ++i) {
        const float angle = 2.0f * 3.14159265f * i / (closed ? count : 2 * count);
        mesh.addVertex(std::cos(angle), std::sin(angle));
    }
    for (int i = 0; i < count; ++i) mesh.faces.push_back({0, 1 + i, 1 + (i + 1) % rim});
    return mesh;
}

template <class T>
void checkRegularTriangleCorner() {
    const Mesh mesh = triangleGrid(4, 4);
    const auto r = cornerResponse<T, 3>(mesh, findFace(mesh, {12, 13, 18}), 0);
    ASSERT_EQ(r.valence, 6);
    EXPECT_EQ(r.boundaryIndex, -1);
    EXPECT_EQ(r.limitMode, 0);
    const float e = 1.0f / 16, l = 1.0f / 12;
    expectWeights(r.newCorner, {e, e, e, e, e, e, 5.0f / 8}, "new corner");
    expectWeights(r.limit, {l, l, l, l, l, l, 0.5f}, "limit");
    // Edge point towards entry 2: 3/8 of both ends, 1/8 of the two opposite corners.
    expectWeights(r.newRing[2], {0, 0.125f, 0.375f, 0.125f, 0, 0, 0.375f}, "edge point");
}

TEST(CornerWeights, RegularTriangleCorner) {
    checkRegularTriangleCorner<Vector>();
    checkRegularTriangleCorner<VectorPair>();
}

TEST(CornerWeights, RegularQuadrilateralCorner) {
    const Mesh mesh = quadGrid(4, 4);
    const auto r = cornerResponse<Vector, 4>(mesh, findFace(mesh, {12, 13, 18, 17}), 0);
    ASSERT_EQ(r.valence, 8);
    EXPECT_EQ(r.limitMode, 1);
    // The ring starts at an edge neighbour, so even entries are edge neighbours, odd ones
    // diagonals.
    const float e = 1.0f / 16, d = 1.0f / 32, le = 1.0f / 12, ld = 1.0f / 24;
    expectWeights(r.newCorner, {e, d, e, d, e, d, e, d, 5.0f / 8}, "new corner");
    expectWeights(r.limit, {le, ld, le, ld, le, ld, le, ld, 0.5f}, "limit");
    // Edge point towards entry 2: 3/8 of both ends, 1/16 of the two diagonals beside it and
    // of the two far edge neighbours.
    expectWeights(r.newRing[2], {e, e, 0.375f, e, e, 0, 0, 0, 0.375f}, "edge point");
    // Face point of diagonal 3: the centroid of its quadrilateral.
    expectWeights(r.newRing[3], {0, 0, 0.25f, 0.25f, 0.25f, 0, 0, 0, 0.25f}, "face point");
}

TEST(CornerWeights, TriangleFansOfValenceThreeAndFour) {
    {
        const Mesh mesh = triangleFan(3, true);
        const auto r = cornerResponse<Vector, 3>(mesh, 2, 0);
        ASSERT_EQ(r.valence, 3);
        const float s = 3.0f / 16, l = 1.0f / 5;
        expectWeights(r.newCorner, {s, s, s, 7.0f / 16}, "valence 3 corner");
        expectWeights(r.limit, {l, l, l, 2.0f / 5}, "valence 3 limit");
    }
    {
        const Mesh mesh = triangleFan(4, true);
        const auto r = cornerResponse<Vector, 3>(mesh, 3, 0);
        ASSERT_EQ(r.valence, 4);
        const float s = 31.0f / 256, l = 31.0f / 220;
        expectWeights(r.newCorner, {s, s, s, s, 33.0f / 64}, "valence 4 corner");
        expectWeights(r.limit, {l, l, l, l, 24.0f / 55}, "valence 4 limit");
    }
}

// Two triangles and two quadrilaterals around an inner vertex: 4 edge neighbours and 2
// diagonals, effective valence 4 + 2/2 = 5. Expected weights: a = (40 - (3 + 2 cos(2 pi /
// 5))^2) / 64 = 0.42046609, corner (1 - a), a / 5 per edge neighbour, a / 10 per diagonal;
// limit w = 8a / (8a + 3) = 0.52857827, (1 - w), w / 5, w / 10 (evaluated in python).
TEST(CornerWeights, TwoTrianglesAndTwoQuadrilateralsHaveValenceFive) {
    Mesh mesh;
    const float xy[7][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}};
    for (const auto& p : xy) mesh.addVertex(p[0], p[1]);
    mesh.faces = {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 5, 6}, {0, 6, 1}};
    const auto r = cornerResponse<Vector, 4>(mesh, 0, 0);
    ASSERT_EQ(r.valence, 6);
    EXPECT_EQ(r.limitMode, 2);
    const float keep = 0.5795339053710855f, edge = 0.08409321892578289f, diag = 0.042046609462891445f;
    const float limitKeep = 0.47142172687440287f, limitEdge = 0.10571565462511942f, limitDiag = 0.05285782731255971f;
    // Vertices 2 and 4 are the diagonals.
    RingWeights corner, limit;
    FaceInput input(mesh, 0, 0);
    const CornerRing& ring = input.rings[3];
    for (int j = 0; j < r.valence; ++j) {
        corner.push_back(ring[j].edgeNeighbour ? edge : diag);
        limit.push_back(ring[j].edgeNeighbour ? limitEdge : limitDiag);
    }
    corner.push_back(keep);
    limit.push_back(limitKeep);
    expectWeights(r.newCorner, corner, "new corner");
    expectWeights(r.limit, limit, "limit");
}

// A corner with a single face: 3/4 of itself and 1/8 of each neighbour, both neighbours
// become midpoints, limit (r0 + 4v + r1)/6, tangents r1 - r0 and r0 + r1 - 2v.
TEST(CornerWeights, BoundaryCornerOfOneTriangle) {
    const Mesh mesh = triangleFan(1, false);
    const auto r = cornerResponse<Vector, 3>(mesh, 0, 0);
    ASSERT_EQ(r.valence, 2);
    EXPECT_EQ(r.boundaryIndex, 1);
    expectWeights(r.newCorner, {0.125f, 0.125f, 0.75f}, "new corner");
    expectWeights(r.newRing[0], {0.5f, 0, 0.5f}, "neighbour 0");
    expectWeights(r.newRing[1], {0, 0.5f, 0.5f}, "neighbour 1");
    expectWeights(r.limit, {1.0f / 6, 1.0f / 6, 4.0f / 6}, "limit");
    expectWeights(r.tangentU, {-1, 1, 0}, "tangent u");
    expectWeights(r.tangentV, {1, 1, -2}, "tangent v");
}

// Two triangles on the boundary: the second tangent runs from the corner to the inner entry.
TEST(CornerWeights, BoundaryCornerOfTwoTriangles) {
    const Mesh mesh = triangleFan(2, false);
    const auto r = cornerResponse<Vector, 3>(mesh, 1, 0);
    ASSERT_EQ(r.valence, 3);
    const int b = r.boundaryIndex;
    ASSERT_GE(b, 1);
    RingWeights v = {0, 0, 0, -1};
    v[(b + 1) % 3] = 1;
    expectWeights(r.tangentV, v, "tangent v");
    RingWeights corner = {0, 0, 0, 0.75f};
    corner[b - 1] = corner[b] = 0.125f;
    expectWeights(r.newCorner, corner, "new corner");
}

// The corner of a quadrilateral patch whose next side lies on the mesh boundary has its gap
// inside the ring (b = V - 2). Its second tangent numbers the inner entries by angle, from
// the entry after b round to the entry before b - 1: with V = 5, b = 3 and theta = pi/4 the
// weights are -sin(theta) for entries 2 and 3 and (2 - 2 cos theta) sin(k theta) for entries
// 4, 0, 1 (k = 1, 2, 3), evaluated in python.
TEST(CornerWeights, OpenRingTangentFollowsTheAngularOrder) {
    const Mesh mesh = quadGrid(4, 4);
    const auto r = cornerResponse<Vector, 4>(mesh, findFace(mesh, {2, 3, 8, 7}), 0);
    ASSERT_EQ(r.valence, 5);
    ASSERT_EQ(r.boundaryIndex, 3);
    const float side = -0.7071067811865476f, outer = 0.41421356237309503f, middle = 0.5857864376269049f;
    expectWeights(r.tangentV, {middle, outer, side, side, outer, 0}, "tangent v");
    expectWeights(r.tangentU, {0, 0, -1, 1, 0, 0}, "tangent u");
}

// A corner whose vertex is not smooth stays where it is; entries whose vertex is not smooth
// either become midpoints, the smooth ones follow the edge rule.
TEST(CornerWeights, CornerThatIsNotSmoothStays) {
    const Mesh mesh = triangleGrid(4, 4);
    const int f = findFace(mesh, {12, 13, 18});
    QUtils::VertexSmoothBits smooth;
    smoothAllBut(mesh, {12, 13}, smooth);
    FaceInput input(mesh, f, 0);
    auto patch = makePatch<Vector, 3>(mesh, input, &smooth);
    auto& vertex = patch->vertices[0];
    ASSERT_EQ(vertex.valence, 6);
    for (int k = 0; k <= 6; ++k) vertex.ringPoints[0][k] = Vector(float(k), float(k * k), 1.0f);
    vertex.curBuffer = 1;
    vertex.subdivideStep();
    EXPECT_EQ(vertex.ringPoints[1][6], vertex.ringPoints[0][6]);
    for (int i = 0; i < 6; ++i) {
        const Vector& old = vertex.ringPoints[0][i];
        const Vector& centre = vertex.ringPoints[0][6];
        if (input.rings[2][i].vertex == 13)
            EXPECT_EQ(vertex.ringPoints[1][i], (centre + old) * 0.5f);
        else
            EXPECT_NE(vertex.ringPoints[1][i], (centre + old) * 0.5f);
    }
    vertex.curBuffer = 0;
    patch->subdivide();
    EXPECT_EQ(patch->point(vertex.corner, patch->curBuffer), vertex.ringPoints[0][6]);
}

// ---------------------------------------------------------------------------------------
// Edge and interior rules: one grid point moved at a time, one element step run by hand.

typedef std::map<std::pair<int, int>, float> Stencil;

// Grid positions of a patch, outer points included.
template <class T, int N>
std::vector<GridPos> gridPositions(const QUtils::SubdivPatch<T, N>& patch) {
    std::vector<GridPos> all;
    const int n = patch.gridSize;
    const bool quad = N == 4;
    for (int r = 0; r <= n + 1; ++r)
        for (int c = 0; c <= (quad ? n + 1 : r + 1); ++c) all.push_back(GridPos{r, c});
    return all;
}

// The weights with which `run` makes the point at target (in the write buffer) from the
// points of the read buffer; also checks that `run` writes exactly the positions `writes`.
template <class T, class Patch, class Run>
Stencil stencilOf(Patch& patch, GridPos target, Run run, const std::vector<GridPos>* writes = nullptr) {
    const std::vector<GridPos> all = gridPositions(patch);
    const int read = 1 - patch.curBuffer, write = patch.curBuffer;
    const T nan = impulse<T>(std::numeric_limits<float>::quiet_NaN());
    Stencil stencil;
    for (const GridPos& moved : all) {
        for (const GridPos& p : all) {
            patch.point(p, read) = impulse<T>(p == moved ? 1.0f : 0.0f);
            patch.point(p, write) = nan;
        }
        run();
        const float w = weightOf(patch.point(target, write));
        if (w != 0.0f) stencil[{moved.row, moved.col}] = w;
    }
    if (writes) {
        std::vector<GridPos> written;
        for (const GridPos& p : all)
            if (!std::isnan(weightOf(patch.point(p, write)))) written.push_back(p);
        EXPECT_EQ(written.size(), writes->size());
        for (size_t k = 0; k < std::min(written.size(), writes->size()); ++k)
            EXPECT_TRUE(written[k] == (*writes)[k]) << "written (" << written[k].row << ", " << written[k].col << ")";
    }
    return stencil;
}

void expectStencil(const Stencil& actual, const Stencil& expected, const char* what) {
    EXPECT_EQ(actual.size(), expected.size()) << what;
    for (const auto& e : expected) {
        auto it = actual.find(e.first);
        if (it == actual.end()) {
            ADD_FAILURE() << what << ": no weight at (" << e.first.first << ", " << e.first.second << ")";
            continue;
        }
        EXPECT_NEAR(it->second, e.second, 1e-6f) << what << " at (" << e.first.first << ", " << e.first.second << ")";
    }
}

// A level-2 patch of face f with its grid and edge rings in place, ready for single steps:
// reading buffer 0, writing buffer 1.
template <class T, int N>
std::unique_ptr<typename PatchOf<T, N>::Type> steppablePatch(const Mesh& mesh, int f, int level) {
    FaceInput input(mesh, f, level);
    auto patch = makePatch<T, N>(mesh, input);
    patch->allocateGrid();
    patch->setupEdges(patch->gridSize - 1);
    for (auto& e : patch->edges) e.buildRing();
    patch->curBuffer = 1;
    return patch;
}

// Refinement at spacing 1 of a level-2 patch (inner rows read at spacing 2), then the limit.
template <class Patch>
void atSpacing(Patch& patch, int s, int innerSpacing) {
    patch.spacing = s;
    patch.setLevelSpacing(innerSpacing);
}

// Patch edge 1 of triangle 6-7-12 of a triangle grid runs from (1, 1) to (5, 1) down column
// 1; its outer points (triangles across) lie in column 0 and its inner row at spacing d
// starts at (1 + d, 1 + d).
template <class T>
void checkTriangleEdgeAcrossTriangle() {
    const Mesh mesh = triangleGrid(4, 4);
    auto patch = steppablePatch<T, 3>(mesh, findFace(mesh, {6, 7, 12}), 2);
    auto& edge = patch->edges[1];
    ASSERT_EQ(edge.ringCount, 6);
    atSpacing(*patch, 1, 2);
    const float e = 1.0f / 16;
    expectStencil(stencilOf<T>(*patch, GridPos{2, 1}, [&] { edge.subdivideStep(); }),
                  {{{1, 1}, 0.375f}, {{3, 1}, 0.375f}, {{1, 0}, 0.125f}, {{3, 3}, 0.125f}}, "new edge point");
    expectStencil(stencilOf<T>(*patch, GridPos{3, 1}, [&] { edge.subdivideStep(); }),
                  {{{3, 1}, 0.625f}, {{1, 1}, e}, {{5, 1}, e}, {{1, 0}, e}, {{3, 0}, e}, {{3, 3}, e}, {{5, 3}, e}},
                  "old edge point");
    atSpacing(*patch, 1, 1);
    const float l = 1.0f / 12;
    expectStencil(stencilOf<T>(*patch, GridPos{2, 1}, [&] { edge.computeLimitPositions(); }),
                  {{{2, 1}, 0.5f}, {{1, 1}, l}, {{3, 1}, l}, {{1, 0}, l}, {{2, 0}, l}, {{2, 2}, l}, {{3, 2}, l}}, "limit");
}

TEST(EdgeWeights, TriangleEdgeAcrossTriangle) {
    checkTriangleEdgeAcrossTriangle<Vector>();
    checkTriangleEdgeAcrossTriangle<VectorPair>();
}

// Triangle 1-2-7 lies on the boundary y = 0 with its patch edge 1: cubic B-spline rules, and
// the outer column is never written.
template <class T>
void checkBoundaryEdge() {
    const Mesh mesh = triangleGrid(4, 4);
    auto patch = steppablePatch<T, 3>(mesh, findFace(mesh, {1, 2, 7}), 2);
    auto& edge = patch->edges[1];
    ASSERT_TRUE(edge.isBoundary);
    ASSERT_EQ(edge.ringCount, 4);
    atSpacing(*patch, 1, 2);
    const std::vector<GridPos> edgePoints = {{2, 1}, {3, 1}, {4, 1}};
    expectStencil(stencilOf<T>(*patch, GridPos{2, 1}, [&] { edge.subdivideStep(); }, &edgePoints),
                  {{{1, 1}, 0.5f}, {{3, 1}, 0.5f}}, "new edge point");
    expectStencil(stencilOf<T>(*patch, GridPos{3, 1}, [&] { edge.subdivideStep(); }),
                  {{{1, 1}, 0.125f}, {{3, 1}, 0.75f}, {{5, 1}, 0.125f}}, "old edge point");
    atSpacing(*patch, 1, 1);
    expectStencil(stencilOf<T>(*patch, GridPos{2, 1}, [&] { edge.computeLimitPositions(); }, &edgePoints),
                  {{{1, 1}, 1.0f / 6}, {{2, 1}, 4.0f / 6}, {{3, 1}, 1.0f / 6}}, "limit");
}

TEST(EdgeWeights, BoundaryEdge) {
    checkBoundaryEdge<Vector>();
    checkBoundaryEdge<VectorPair>();
}

// Patch edge 1 of quadrilateral 6-7-12-11 with a quadrilateral across: Catmull-Clark face
// and edge points, Loop's vertex rule with diagonals at half weight.
TEST(EdgeWeights, QuadrilateralEdgeAcrossQuadrilateral) {
    const Mesh mesh = quadGrid(4, 4);
    auto patch = steppablePatch<Vector, 4>(mesh, findFace(mesh, {6, 7, 12, 11}), 2);
    auto& edge = patch->edges[1];
    ASSERT_EQ(edge.ringCount, 8);
    atSpacing(*patch, 1, 2);
    const float e = 1.0f / 16, d = 1.0f / 32;
    auto step = [&] { edge.subdivideStep(); };
    expectStencil(stencilOf<Vector>(*patch, GridPos{2, 1}, step),
                  {{{1, 1}, 0.375f}, {{3, 1}, 0.375f}, {{1, 0}, e}, {{3, 0}, e}, {{1, 3}, e}, {{3, 3}, e}}, "new edge point");
    expectStencil(stencilOf<Vector>(*patch, GridPos{2, 0}, step),
                  {{{1, 1}, 0.25f}, {{3, 1}, 0.25f}, {{1, 0}, 0.25f}, {{3, 0}, 0.25f}}, "outer face point");
    expectStencil(stencilOf<Vector>(*patch, GridPos{3, 1}, step),
                  {{{3, 1}, 0.625f}, {{1, 1}, e}, {{5, 1}, e}, {{3, 0}, e}, {{3, 3}, e}, {{1, 0}, d}, {{5, 0}, d}, {{1, 3}, d}, {{5, 3}, d}},
                  "old edge point");
    expectStencil(stencilOf<Vector>(*patch, GridPos{3, 0}, step),
                  {{{3, 0}, 0.375f}, {{3, 1}, 0.375f}, {{1, 0}, e}, {{1, 1}, e}, {{5, 0}, e}, {{5, 1}, e}}, "outer edge point");
    atSpacing(*patch, 1, 1);
    const float le = 1.0f / 12, ld = 1.0f / 24;
    expectStencil(stencilOf<Vector>(*patch, GridPos{2, 1}, [&] { edge.computeLimitPositions(); }),
                  {{{2, 1}, 0.5f}, {{1, 1}, le}, {{3, 1}, le}, {{2, 0}, le}, {{2, 2}, le}, {{1, 0}, ld}, {{3, 0}, ld}, {{1, 2}, ld}, {{3, 2}, ld}},
                  "limit");
}

// The tangents of an edge point weigh its ring, entry j of k by cos and sin of 2 pi j / k,
// the ring running from the previous edge point over the side across to the next edge point
// and back over the face's own side: six entries with a triangle across a triangle, seven
// with a quadrilateral across a triangle, eight between quadrilaterals. ring lists the grid
// positions of the ring of edge point (3, 1) of patch edge 1 (face edge 0), which runs down
// column 1 with the side across in column 0.
template <int N>
void checkEdgePointTangents(const Mesh& mesh, std::vector<int> corners, const std::vector<GridPos>& ring) {
    auto patch = steppablePatch<Vector, N>(mesh, findFace(mesh, corners), 2);
    auto& edge = patch->edges[1];
    ASSERT_EQ(edge.ringCount, static_cast<int>(ring.size()));
    atSpacing(*patch, 1, 1);
    patch->allocateTangentGrid();
    const GridPos target{3, 1};
    Stencil u, v;
    for (const GridPos& moved : gridPositions(*patch)) {
        for (const GridPos& p : gridPositions(*patch)) patch->point(p, 0) = impulse<Vector>(p == moved ? 1.0f : 0.0f);
        edge.computeTangents();
        const auto& t = patch->tangent(target);
        if (std::fabs(t.u.x) > 1e-5f) u[{moved.row, moved.col}] = t.u.x;
        if (std::fabs(t.v.x) > 1e-5f) v[{moved.row, moved.col}] = t.v.x;
    }
    Stencil expectedU, expectedV;
    const double k = static_cast<double>(ring.size());
    for (size_t j = 0; j < ring.size(); ++j) {
        const double angle = 2.0 * 3.14159265358979 * static_cast<double>(j) / k;
        if (std::fabs(std::cos(angle)) > 1e-5) expectedU[{ring[j].row, ring[j].col}] = static_cast<float>(std::cos(angle));
        if (std::fabs(std::sin(angle)) > 1e-5) expectedV[{ring[j].row, ring[j].col}] = static_cast<float>(std::sin(angle));
    }
    expectStencil(u, expectedU, "tangent u");
    expectStencil(v, expectedV, "tangent v");
}

TEST(EdgeWeights, EdgePointTangentsGoOnceRoundRingsOfEverySize) {
    checkEdgePointTangents<3>(triangleGrid(4, 4), {6, 7, 12}, {{2, 1}, {2, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 2}});
    const Mesh quadAcross = gridMesh(4, 4, [](int i, int j) { return i != 1 || j != 0; });
    checkEdgePointTangents<3>(quadAcross, {6, 7, 12}, {{2, 1}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {3, 2}});
    checkEdgePointTangents<4>(quadGrid(4, 4), {6, 7, 12, 11},
                              {{2, 1}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {3, 2}, {2, 2}});
}

// The quadrilateral interior at level 1 writes its face point (2, 2) only; the triangle
// interior has nothing to write before its second level, where (3, 2) is a new point on the
// old edge from (3, 1) to (3, 3).
TEST(InteriorWeights, FirstInteriorPoints) {
    {
        const Mesh mesh = quadGrid(4, 4);
        auto patch = steppablePatch<Vector, 4>(mesh, findFace(mesh, {6, 7, 12, 11}), 1);
        atSpacing(*patch, 1, 2);
        const std::vector<GridPos> only = {{2, 2}};
        expectStencil(stencilOf<Vector>(*patch, GridPos{2, 2}, [&] { patch->interior->subdivideStep(); }, &only),
                      {{{1, 1}, 0.25f}, {{1, 3}, 0.25f}, {{3, 1}, 0.25f}, {{3, 3}, 0.25f}}, "quadrilateral face point");
        atSpacing(*patch, 1, 1);
        const float le = 1.0f / 12, ld = 1.0f / 24;
        expectStencil(stencilOf<Vector>(*patch, GridPos{2, 2}, [&] { patch->interior->computeLimitPositions(); }, &only),
                      {{{2, 2}, 0.5f}, {{1, 2}, le}, {{3, 2}, le}, {{2, 1}, le}, {{2, 3}, le}, {{1, 1}, ld}, {{1, 3}, ld}, {{3, 1}, ld}, {{3, 3}, ld}},
                      "quadrilateral limit");
    }
    const Mesh mesh = triangleGrid(4, 4);
    const int f = findFace(mesh, {6, 7, 12});
    {
        auto patch = steppablePatch<Vector, 3>(mesh, f, 1);
        atSpacing(*patch, 1, 2);
        const std::vector<GridPos> none;
        stencilOf<Vector>(*patch, GridPos{2, 1}, [&] { patch->interior->subdivideStep(); }, &none);
    }
    auto patch = steppablePatch<Vector, 3>(mesh, f, 2);
    atSpacing(*patch, 2, 4);
    const std::vector<GridPos> none;
    stencilOf<Vector>(*patch, GridPos{3, 2}, [&] { patch->interior->subdivideStep(); }, &none);
    atSpacing(*patch, 1, 2);
    expectStencil(stencilOf<Vector>(*patch, GridPos{3, 2}, [&] { patch->interior->subdivideStep(); }),
                  {{{3, 1}, 0.375f}, {{3, 3}, 0.375f}, {{1, 1}, 0.125f}, {{5, 3}, 0.125f}}, "triangle edge point");
    atSpacing(*patch, 1, 1);
    const float l = 1.0f / 12;
    expectStencil(stencilOf<Vector>(*patch, GridPos{3, 2}, [&] { patch->interior->computeLimitPositions(); }),
                  {{{3, 2}, 0.5f}, {{2, 1}, l}, {{2, 2}, l}, {{3, 1}, l}, {{3, 3}, l}, {{4, 2}, l}, {{4, 3}, l}}, "triangle limit");
}

}  // namespace
