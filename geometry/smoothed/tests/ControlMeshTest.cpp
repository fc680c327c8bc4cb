// Control-mesh topology on small meshes: quadrilaterals from invisible edges, visibility rules,
// smooth bits, corner rings, edge subdivision counts, memory figures and rejected faces.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "geometry/smoothed/ControlMesh.h"
#include "platform/os/DebugOutput.h"
#include "qutils/SceneHost.h"

using namespace QUtils;

namespace {

// A triangle mesh given as lists; the pairs name invisible edges as (face, k).
class ListMesh : public MeshInfoProvider {
public:
    // In the initialiser the inner name hidden means the parameter, so the member is filled from
    // the argument although both share one name.
    ListMesh(std::vector<Vector> v, std::vector<std::vector<int>> f, std::set<std::pair<int, int>> hidden = {})
        : verts(std::move(v)), faces(std::move(f)), hidden(std::move(hidden)) {}
    int numVertices() override { return int(verts.size()); }
    // The checked access throws on a bad index, so a builder that asked for a vertex outside the
    // list would make the test fail instead of reading stray memory.
    Vector getVertex(int i) override { return verts.at(i); }
    int numFaces() override { return int(faces.size()); }
    int getFaceVertex(int f, int k) override { return faces.at(f).at(k); }
    int isEdgeVisible(int f, int k) override { return hidden.count({f, k}) ? 0 : 1; }

    std::vector<Vector> verts;
    std::vector<std::vector<int>> faces;
    std::set<std::pair<int, int>> hidden;
};

// Builds a control mesh with identity transforms and no end positions, so vertices keep the
// coordinates given in the test. The mesh and its smooth bits stay together for the lookups below.
struct Built {
    ControlMesh mesh;
    VertexSmoothBits bits;
    int64_t bytes = 0;
    explicit Built(ListMesh& source) {
        ControlMeshSource src;
        src.transform.makeIdentity();
        src.nextTransform.makeIdentity();
        src.mesh = &source;
        bytes = mesh.build(src, nullptr, &bits);
    }
    // Matches either direction and returns the first record found, or -1. Where several records
    // join the same two vertices, as in the fin mesh below, only the lowest index is seen.
    int edgeBetween(int a, int b) const {
        for (int i = 0; i < mesh.numEdges; ++i)
            if ((mesh.edges[i].a == a && mesh.edges[i].b == b) || (mesh.edges[i].a == b && mesh.edges[i].b == a))
                return i;
        return -1;
    }
    std::vector<int> smoothVertices() const {
        std::vector<int> out;
        for (int i = 0; i < mesh.numVertices; ++i)
            if (bits.isSet(i)) out.push_back(i);
        return out;
    }
};

// Turns a ring into plain pairs of vertex and edge-neighbour flag, so that one comparison checks
// its length, order and flags.
std::vector<std::pair<int, int>> entries(const CornerRing& ring) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < ring.count(); ++i) out.push_back({ring[i].vertex, ring[i].edgeNeighbour});
    return out;
}

// Unit square split along 0-2: A = (0, 1, 2), B = (0, 2, 3), diagonal hidden on both sides.
ListMesh quadMesh() {
    return ListMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, {{0, 2}, {1, 0}});
}

// Octahedron: every vertex has valence 4, every face visible.
ListMesh octahedron() {
    return ListMesh({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
                    {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}});
}

TEST(ControlMesh, InvisibleSharedEdgeMakesOneQuad) {
    ListMesh source = quadMesh();
    Built b(source);
    // Two triangles have six sides, and the shared diagonal counts once, which leaves five edges.
    ASSERT_EQ(b.mesh.numEdges, 5);
    const int diagonal = b.edgeBetween(0, 2);
    const ControlEdge& e = b.mesh.edges[diagonal];
    EXPECT_EQ(e.visible, 0);
    ASSERT_EQ(e.numFaces, 2);
    EXPECT_EQ(e.face[0], 0);
    EXPECT_EQ(e.face[1], 1);
    // Edge k of a face runs from corner k to corner k + 1. In A = (0, 1, 2) the diagonal is edge
    // 2, from 2 to 0; in B = (0, 2, 3) it is edge 0, from 0 to 2.
    EXPECT_EQ(e.slot[0], 2);
    EXPECT_EQ(e.slot[1], 0);
    EXPECT_EQ(e.opposite[0], 1);
    EXPECT_EQ(e.opposite[1], 3);
    EXPECT_EQ(e.a, 2);  // direction of face A, the first to meet it
    EXPECT_EQ(b.mesh.faces[0].e[2], diagonal);
    EXPECT_EQ(b.mesh.faces[1].e[0], diagonal);
    for (int i = 0; i < b.mesh.numEdges; ++i)
        if (i != diagonal) {
            EXPECT_EQ(b.mesh.edges[i].visible, 1) << i;
        }

    // Quad corners 0, 1, 2 from A and 3 from B; corners on the open border have open rings.
    CornerRing r0(8), r1(8), r2(8), r3(8);
    CornerRing* rings[4] = {&r0, &r1, &r2, &r3};
    int boundary[4];
    // With four corners the index names the hidden edge that joins the two triangles; with three
    // corners, as in later tests, it names a face.
    gatherPatchRings(b.mesh, diagonal, 4, rings, boundary);
    // The last entry of a ring is the corner itself, which pins down which ring belongs to which
    // quad corner.
    EXPECT_EQ(r0[r0.count() - 1].vertex, 0);
    EXPECT_EQ(r1[r1.count() - 1].vertex, 1);
    EXPECT_EQ(r2[r2.count() - 1].vertex, 2);
    EXPECT_EQ(r3[r3.count() - 1].vertex, 3);
    // Corner 0: 3 (across B), gap, 1, then the diagonal corner 2.
    EXPECT_EQ(entries(r0), (std::vector<std::pair<int, int>>{{3, 1}, {1, 1}, {2, 0}, {0, 0}}));
    EXPECT_EQ(boundary[0], 1);
    // Corner 1 (a corner of A only): 0, gap, 2, then 3 diagonal across A's hidden edge.
    EXPECT_EQ(entries(r1), (std::vector<std::pair<int, int>>{{0, 1}, {2, 1}, {3, 0}, {1, 0}}));
    EXPECT_EQ(boundary[1], 1);
}

// The edge record and the face marks answer different questions. An edge with only one face has no
// partner to form a quad with, so its record stays visible even when the mesh hides it.
TEST(ControlMesh, VisibilityRules) {
    // A triangle with all edges hidden, and one whose only hidden edge lies on the border.
    ListMesh source({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}, {3, 4, 5}},
                    {{0, 0}, {0, 1}, {0, 2}, {1, 1}});
    Built b(source);
    for (int i = 0; i < b.mesh.numEdges; ++i) EXPECT_EQ(b.mesh.edges[i].visible, 1) << i;
    EXPECT_FLOAT_EQ(b.mesh.faces[0].vis[0], -1.0f);  // the mesh's own marks are kept
    // Only edge 1 of this face is hidden, so edge 0 keeps the mark for visible.
    EXPECT_FLOAT_EQ(b.mesh.faces[1].vis[0], 1.0f);
}

TEST(ControlMesh, LoneTriangleHasOpenRingsAndSmoothCorners) {
    ListMesh source({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    Built b(source);
    // Open borders do not cost a vertex its smooth bit, as long as its faces form a single fan.
    EXPECT_EQ(b.smoothVertices(), (std::vector<int>{0, 1, 2}));
    CornerRing r0(8), r1(8), r2(8);
    CornerRing* rings[3] = {&r0, &r1, &r2};
    int boundary[3];
    gatherPatchRings(b.mesh, 0, 3, rings, boundary);
    for (int k = 0; k < 3; ++k) {
        // For a triangle, ring k belongs to corner k + 1, unlike the quad case. For k = 0 the
        // centre is vertex 1, and the ring reads 0, 2, then 1 itself.
        const int vk = k, c = (k + 1) % 3, vk2 = (k + 2) % 3;
        EXPECT_EQ(boundary[k], 1);
        EXPECT_EQ(entries(*rings[k]), (std::vector<std::pair<int, int>>{{vk, 1}, {vk2, 1}, {c, 0}})) << k;
    }
}

// Checks rings without a gap. Eight triangles have 24 sides, each shared by two faces, which gives
// the 12 edges.
TEST(ControlMesh, ClosedMeshGivesClosedRingsOfTheValence) {
    ListMesh source = octahedron();
    Built b(source);
    EXPECT_EQ(b.mesh.numEdges, 12);
    EXPECT_EQ(b.smoothVertices().size(), 6u);
    CornerRing r0(8), r1(8), r2(8);
    CornerRing* rings[3] = {&r0, &r1, &r2};
    int boundary[3];
    for (int f = 0; f < b.mesh.numFaces; ++f) {
        gatherCornerRings(b.mesh, f, rings, boundary);
        for (int k = 0; k < 3; ++k) {
            const ControlFace& face = b.mesh.faces[f];
            const int c = face.v[(k + 1) % 3];
            const CornerRing& ring = *rings[k];
            // A closed ring reports -1, where the open rings above report 1.
            EXPECT_EQ(boundary[k], -1);
            // Four neighbours plus the corner itself make five entries.
            ASSERT_EQ(ring.count(), 5) << "face " << f << " corner " << k;
            // The neighbours start at one of the face's other two corners and end at the other, so
            // the ring goes all the way round the centre.
            EXPECT_EQ(ring[0].vertex, face.v[k]);
            EXPECT_EQ(ring[3].vertex, face.v[(k + 2) % 3]);
            EXPECT_EQ(ring[4].vertex, c);
            std::set<int> seen;
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(ring[i].edgeNeighbour, 1);
                EXPECT_GE(b.edgeBetween(c, ring[i].vertex), 0);  // a neighbour of c
                seen.insert(ring[i].vertex);
            }
            // The set drops duplicates, so a size of 4 proves that no neighbour was listed twice.
            EXPECT_EQ(seen.size(), 4u);
        }
    }
}

// Two ways in which the faces at a vertex fail to form one fan: touching only at a point, and an
// edge with three faces.
TEST(ControlMesh, NonManifoldVerticesLoseSmoothBits) {
    // Bow-tie: two triangles meet only at vertex 2.
    ListMesh bowTie({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 0}, {1, 2, 0}}, {{0, 1, 2}, {2, 3, 4}});
    Built tie(bowTie);
    EXPECT_EQ(tie.smoothVertices(), (std::vector<int>{0, 1, 3, 4}));

    // Edge 0-1 shared by three faces: three records with one face each; its ends lose the bit.
    ListMesh fin({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
    Built b(fin);
    int shared = 0;
    for (int i = 0; i < b.mesh.numEdges; ++i) {
        const ControlEdge& e = b.mesh.edges[i];
        if ((e.a == 0 && e.b == 1) || (e.a == 1 && e.b == 0)) {
            EXPECT_EQ(e.numFaces, 1);
            // The counter doubles as the expected face number: the records for the shared edge
            // must appear in face order 0, 1, 2.
            EXPECT_EQ(e.face[0], shared);
            // The link must hold both ways: the face's slot has to name this very record and not
            // one of its twins.
            EXPECT_EQ(b.mesh.faces[shared].e[e.slot[0]], i);
            EXPECT_EQ(e.a, 0);  // the direction of the first face
            ++shared;
        }
    }
    EXPECT_EQ(shared, 3);
    // Three records for the shared edge plus two further edges for each of the three faces.
    EXPECT_EQ(b.mesh.numEdges, 9);
    EXPECT_EQ(b.smoothVertices(), (std::vector<int>{2, 3, 4}));
}

// Face 1 repeats one vertex three times, so it has no corner to walk around.
TEST(ControlMesh, DegenerateFaceGivesNoRings) {
    ListMesh source({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {1, 1, 1}});
    Built b(source);
    CornerRing r0(8), r1(8), r2(8);
    CornerRing* rings[3] = {&r0, &r1, &r2};
    // Starting from 0 shows that the -100 below was written by the call.
    int boundary[3] = {0, 0, 0};
    gatherPatchRings(b.mesh, 1, 3, rings, boundary);
    EXPECT_EQ(boundary[0], -100);
    EXPECT_EQ(r0.count(), 0);
}

TEST(ControlMesh, MemoryAndTransform) {
    ListMesh source = quadMesh();
    ControlMesh mesh;
    VertexSmoothBits bits;
    Vector* end = nullptr;
    ControlMeshSource src;
    // The scale and the offset differ on each axis, so mixing up axes or adding the offset to the
    // vertices would show in the results.
    src.transform = TraceTransform(Matrix(Vector(2, 0, 0), Vector(0, 3, 0), Vector(0, 0, 1)), TracePoint(10, 20, 30));
    src.nextTransform = TraceTransform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint(11, 20, 30));
    src.mesh = &source;
    src.nextMesh = &source;
    src.wantEndPositions = 1;
    const int64_t bytes = mesh.build(src, &end, &bits);
    // Four vertices of three 4-byte floats take 48 bytes, and the quad has five edge records. The
    // end positions and smooth bits are counted only in the value that build returns.
    const int64_t used = 12 * 4 + 5 * int64_t(sizeof(ControlEdge));
    EXPECT_EQ(mesh.memoryUsed(), used);
    EXPECT_EQ(bytes, 12 * 4 + used + 1);  // end positions, vertices and edges, one smooth-bit byte
    EXPECT_EQ(mesh.origin, Vector(10, 20, 30));
    EXPECT_EQ(mesh.vertices[2], Vector(2, 3, 0));  // matrix only
    EXPECT_EQ(end[2], Vector(2, 1, 0));            // (1, 1, 0) + (11, 20, 30) - origin
    // The end positions belong to the caller, and freeing the mesh does not release them.
    delete[] end;
    mesh.free();
    EXPECT_EQ(mesh.memoryUsed(), 0);
}

// Face 1 has an index that is too high and face 2 a negative one, so both ends of the range are
// tested.
TEST(ControlMesh, FacesWithIndicesOutsideTheMeshAreSkipped) {
    ListMesh source({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                    {{0, 1, 2}, {1, 3, 7}, {-1, 2, 3}, {2, 1, 3}});
    // Capture has to start before the build, which is when the message is printed.
    os::startDebugCapture();
    Built b(source);
    EXPECT_EQ(os::stopDebugCapture(),
              "Smoothed mesh: 2 face(s) with a vertex index outside the mesh (4 vertices) skipped\n");
    // Skipped faces keep their places, so face numbers still match the source mesh.
    EXPECT_EQ(b.mesh.numFaces, 4);
    EXPECT_EQ(b.mesh.numEdges, 5);  // only faces 0 and 3
    for (int f : {1, 2}) {
        EXPECT_TRUE(b.mesh.isDegenerate(f));
        EXPECT_EQ(b.mesh.faces[f].e[0], -1);
    }
    EXPECT_EQ(b.smoothVertices(), (std::vector<int>{0, 1, 2, 3}));
    CornerRing r0(8), r1(8), r2(8);
    CornerRing* rings[3] = {&r0, &r1, &r2};
    int boundary[3] = {0, 0, 0};
    gatherPatchRings(b.mesh, 2, 3, rings, boundary);
    EXPECT_EQ(boundary[0], -100);
    // No counts are compared here; the call has to get through faces whose edge indices are -1.
    int* counts = computeEdgeSubdivisions(b.mesh, TraceTransform(1), nullptr, 0, 1.0f, 8);
    delete[] counts;
}

// The steps of the edge rate by hand: world length or pixel size over the edge length, clamped.
float rateByHand(const Vector& a, const Vector& b, const QuilFrameData* frame, float edge, int maxSubdivs) {
    float len;
    if (!frame) {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        len = std::sqrt(dx * dx + dy * dy + dz * dz) / edge;
    } else {
        auto dist = [frame](const Vector& p) {
            const double x = p.x - frame->cameraPos.x, y = p.y - frame->cameraPos.y, z = p.z - frame->cameraPos.z;
            return std::sqrt(x * x + y * y + z * z);
        };
        // Both ends are divided by the distance of the nearer one, so the closer end sets the
        // rate.
        const float m = float(std::min(dist(a), dist(b)));
        const float dx = a.x / m - b.x / m, dy = a.y / m - b.y / m, dz = a.z / m - b.z / m;
        len = std::sqrt(dx * dx + dy * dy + dz * dz) / frame->fov * float(frame->imgWidth) / edge;
    }
    len = len > 1.0f ? len : 1.0f;
    // The upper limit is applied last, so a limit of zero or less gives a rate below 1, which the
    // caller raises to one piece.
    return len < float(maxSubdivs) ? len : float(maxSubdivs);
}

TEST(ControlMesh, EdgeCountsFollowTheEdgeRateThenTwoSmoothingPasses) {
    // Two quads and a triangle strip at varied sizes, moved by an offset.
    ListMesh source({{0, 0, 0}, {3.3f, 0, 0}, {3.3f, 1.2f, 0}, {0, 1.2f, 0}, {7, 0.5f, 0}, {5, 4, 0.5f}, {9, 6, 1}},
                    {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}, {2, 4, 5}, {4, 6, 5}}, {{0, 2}, {1, 0}, {2, 1}, {3, 0}});
    Built b(source);
    TraceTransform tm(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint(0.5, -1, 20));
    StandInRenderer renderer;
    renderer.frame.cameraPos = TracePoint(0.5, -2.0, 1.0);
    renderer.frame.fov = 0.6f;
    renderer.frame.imgWidth = 160;
    struct Case {
        int viewDep;
        float edge;
        int maxSubdivs;
    } cases[] = {{0, 1.0f, 256}, {0, 0.7f, 3}, {1, 4.0f, 256}, {1, 9.0f, 5}, {0, 1.0f, 0}, {1, 4.0f, -3}};
    // The second case shows the limit at work: the 3.3 edge at size 0.7 gives about 4.7 and is cut
    // to 3. The last two cases have limits below 1.
    for (const Case& c : cases) {
        std::vector<int> expected(b.mesh.numEdges);
        for (int i = 0; i < b.mesh.numEdges; ++i) {
            const ControlEdge& e = b.mesh.edges[i];
            // The vertices were built with the identity transform, so the offset of tm is added by
            // hand.
            const Vector pa = b.mesh.vertices[e.a] + Vector(0.5f, -1, 20), pb = b.mesh.vertices[e.b] + Vector(0.5f, -1, 20);
            const float r = rateByHand(pa, pb, c.viewDep ? &renderer.frame : nullptr, c.edge, c.maxSubdivs);
            expected[i] = r < 1.0f ? 1 : int(std::floor(r));
        }
        for (int pass = 0; pass < 2; ++pass) {
            // All face maxima are taken before any edge is raised, so the order of faces cannot
            // matter within a pass and a count moves on by one face per pass.
            std::vector<int> faceMax;
            for (int f = 0; f < b.mesh.numFaces; ++f) {
                int m = 0;
                for (int k = 0; k < 3; ++k) {
                    const int e = b.mesh.faces[f].e[k];
                    // Hidden edges do not add to the maximum, yet the loop below raises them like
                    // the others.
                    if (b.mesh.edges[e].visible && expected[e] > m) m = expected[e];
                }
                faceMax.push_back(m);
            }
            for (int f = 0; f < b.mesh.numFaces; ++f)
                for (int k = 0; k < 3; ++k) {
                    int& n = expected[b.mesh.faces[f].e[k]];
                    if (n < faceMax[f]) n = faceMax[f];
                }
        }
        // The renderer is passed in every case, so it is the view flag that must choose between
        // world length and pixel size.
        int* counts = computeEdgeSubdivisions(b.mesh, tm, &renderer, c.viewDep, c.edge, c.maxSubdivs);
        EXPECT_EQ(std::vector<int>(counts, counts + b.mesh.numEdges), expected)
            << c.viewDep << " " << c.edge << " " << c.maxSubdivs;
        if (c.maxSubdivs <= 0) {
            EXPECT_EQ(expected, std::vector<int>(b.mesh.numEdges, 1));
        }
        delete[] counts;
    }
}

// max_subdivs allows any rate, but an edge gets no more pieces than a displaced grid (256):
// a level beyond that would overflow the patch's vertex count and memory.
TEST(ControlMesh, EdgeCountsStopAtTheGridResolution) {
    // The shortest sides ask for 1000 / 0.001, about a million pieces, far beyond the cap.
    ListMesh source({{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}, {{0, 1, 2}}, {});
    Built b(source);
    os::startDebugCapture();
    int* counts = computeEdgeSubdivisions(b.mesh, TraceTransform(1), nullptr, 0, 0.001f, 2147483647);
    const std::string debug = os::stopDebugCapture();
    // The hypotenuse is longer than the other two sides, but all three must stop at the same
    // count.
    EXPECT_EQ(std::vector<int>(counts, counts + b.mesh.numEdges), std::vector<int>(size_t(b.mesh.numEdges), 256));
    delete[] counts;
    EXPECT_NE(debug.find("capped at 256"), std::string::npos) << debug;
}

TEST(ControlMesh, InvisibleEdgeDoesNotPassItsCountOn) {
    // Quad of A = (0, 1, 2) and B = (0, 2, 3): A's visible edges measure 3 and 1.9, the
    // diagonal 1.5, B's edges below 2, so with edge length 1 the counts are 3 and 1 on A and 1
    // on every other edge before smoothing.
    ListMesh source({{0, 0, 0}, {3, 0, 0}, {1.2733f, 0.7929f, 0}, {0.3f, 1.2f, 0}}, {{0, 1, 2}, {0, 2, 3}},
                    {{0, 2}, {1, 0}});
    Built b(source);
    int* counts = computeEdgeSubdivisions(b.mesh, TraceTransform(1), nullptr, 0, 1.0f, 256);
    EXPECT_EQ(counts[b.edgeBetween(0, 1)], 3);
    EXPECT_EQ(counts[b.edgeBetween(1, 2)], 3);
    // In the first pass edge 0-1 gives face A a maximum of 3, which raises both edge 1-2 and the
    // hidden diagonal.
    EXPECT_EQ(counts[b.edgeBetween(0, 2)], 3);
    // Face B now holds a diagonal with count 3, but ignores it as hidden, so its own maximum stays
    // 1 in the second pass too.
    EXPECT_EQ(counts[b.edgeBetween(2, 3)], 1);
    EXPECT_EQ(counts[b.edgeBetween(3, 0)], 1);
    delete[] counts;
}

}  // namespace
