// Corner rings refined once for a mesh give every patch the points its own refinement gives,
// to the last bit, and are refined again when the positions change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "geometry/smoothed/SharedCornerRings.h"
#include "geometry/smoothed/tests/PatchCallbacks.h"
#include "geometry/smoothed/tests/PatchFixture.h"

namespace {

using namespace patchtest;
using QUtils::SharedCornerRings;
using QUtils::SharedPatchCorners;

// Compares the three coordinates bit by bit, so 0.0 and -0.0 differ and two NaNs of the same
// pattern match, unlike with ==. They are copied into plain arrays first, so nothing else a Vector
// may hold, such as padding, takes part.
bool sameBits(const Vector& a, const Vector& b) {
    const float x[3] = {a.x, a.y, a.z}, y[3] = {b.x, b.y, b.z};
    return std::memcmp(x, y, sizeof(x)) == 0;
}
bool sameBits(const VectorPair& a, const VectorPair& b) { return sameBits(a.first, b.first) && sameBits(a.second, b.second); }

// A closed fan of k triangles around vertex 0, with a ring of triangles outside it whose
// outer corners lie on the mesh boundary.
Mesh fanMesh(int k) {
    // Vertex 0 is the centre, 1 to k the inner rim and k + 1 to 2k the outer corners, set half a
    // step further round at radius 2. Rim vertices lie on the boundary too: each has four
    // triangles and five neighbours, with a gap between its two outer corners.
    Mesh mesh;
    mesh.addVertex(0, 0);
    for (int i = 0; i < k; ++i) mesh.addVertex(std::cos(6.2831853f * float(i) / float(k)), std::sin(6.2831853f * float(i) / float(k)));
    for (int i = 0; i < k; ++i)
        mesh.addVertex(2.0f * std::cos(6.2831853f * (float(i) + 0.5f) / float(k)), 2.0f * std::sin(6.2831853f * (float(i) + 0.5f) / float(k)));
    for (int i = 0; i < k; ++i) {
        // The rim index wraps round: with k = 3 and i = 2, a = 3 and b = 1, giving the faces 0-3-1
        // and 3-6-1.
        const int a = 1 + i, b = 1 + (i + 1) % k;
        mesh.faces.push_back({0, a, b});
        mesh.faces.push_back({a, 1 + k + i, b});
    }
    return mesh;
}

// Every face of a mesh with the levels of a case: all at level, or (mixed) one edge per face
// one or two levels lower.
struct Faces {
    std::vector<std::unique_ptr<FaceInput>> inputs;
    Faces(const Mesh& mesh, int level, bool mixed) {
        for (int f = 0; f < static_cast<int>(mesh.faces.size()); ++f) {
            inputs.emplace_back(new FaceInput(mesh, f, level));
            // The lowered level never drops below 0: level 1 gives 0, level 2 gives 1 or 0, level
            // 4 gives 3 or 2, alternating with the face number. The test for level > 0 also keeps
            // the modulus from being zero, so at level 0 a mixed case equals the plain one.
            if (mixed && level > 0) inputs.back()->setEdgeLevelEndingAt(f % inputs.back()->corners, level - 1 - f % std::min(level, 2));
        }
    }
    void share(SharedCornerRings& rings, std::vector<SharedPatchCorners>& corners) const {
        // Sized once before the loop, so corners[f] belongs to inputs[f]. Callers rely on this
        // pairing when they hand a face its shared corners.
        corners.assign(inputs.size(), SharedPatchCorners());
        for (size_t f = 0; f < inputs.size(); ++f)
            rings.addPatch(inputs[f]->corners, inputs[f]->levels, inputs[f]->rings, inputs[f]->boundary, corners[f]);
    }
};

// What a face's patch emits, with or without shared rings.
template <class T>
RecordingCallback<T> emitted(const Mesh& mesh, const FaceInput& in, const QUtils::VertexSmoothBits* smooth, bool tangents,
                             const SharedPatchCorners* shared) {
    // A mesh without end positions uses its start positions for both ends, so a pair patch then
    // gets the same points twice.
    const Vector* end = mesh.endPositions.empty() ? mesh.positions.data() : mesh.endPositions.data();
    const QUtils::ScratchPatch patch(in.corners == 4, std::is_same<T, VectorPair>::value, mesh.positions.data(), in.levels,
                                     in.rings, in.boundary, end, smooth, shared);
    // Tangents are computed after the subdivision and before anything is emitted, because the
    // vertices carry them to the callback.
    patch->subdivide();
    if (tangents) patch->computeTangents();
    RecordingCallback<T> out;
    patch->emitVertices(out);
    patch->emitTriangles(out);
    return out;
}

// Every face of the mesh emits the same bits through the shared rings as through its own.
template <class T>
void expectSharedGivesOwn(const Mesh& mesh, const Faces& faces, const std::vector<SharedPatchCorners>& corners,
                          const QUtils::VertexSmoothBits* smooth) {
    // Runs with and without tangents. A failed ASSERT leaves only this helper, so the calling test
    // goes on with its next case.
    for (bool tangents : {false, true})
        for (size_t f = 0; f < faces.inputs.size(); ++f) {
            const RecordingCallback<T> own = emitted<T>(mesh, *faces.inputs[f], smooth, tangents, nullptr);
            const RecordingCallback<T> shared = emitted<T>(mesh, *faces.inputs[f], smooth, tangents, &corners[f]);
            // The counts must agree before the loops below index both recordings with the same i.
            // Vertices are compared in the order they were emitted, so a changed order fails as
            // well.
            ASSERT_EQ(own.vertices.size(), shared.vertices.size());
            ASSERT_EQ(own.triangles.size(), shared.triangles.size());
            for (size_t i = 0; i < own.vertices.size(); ++i) {
                const EmittedVertex<T>&a = own.vertices[i], &b = shared.vertices[i];
                ASSERT_TRUE(sameBits(a.point, b.point) && sameBits(a.tangentU, b.tangentU) && sameBits(a.tangentV, b.tangentV))
                    << "face " << f << " vertex " << i << " tangents " << tangents;
            }
            for (size_t i = 0; i < own.triangles.size(); ++i)
                for (int k = 0; k < 3; ++k) ASSERT_TRUE(sameBits(own.triangles[i].points[k], shared.triangles[i].points[k]));
        }
}

struct MeshCase {
    const char* name;
    Mesh mesh;
};

std::vector<MeshCase> meshCases() {
    std::vector<MeshCase> cases = {{"triangles", triangleGrid(4, 3)},
                                   {"quadrilaterals", quadGrid(4, 3)},
                                   {"mixed", gridMesh(5, 4, [](int i, int j) { return (i + 2 * j) % 3 == 0; })},
                                   {"fan of 3", fanMesh(3)},
                                   {"fan of 9", fanMesh(9)},
                                   {"fan of 17", fanMesh(17)}};
    unsigned seed = 5;
    for (MeshCase& c : cases) {
        // Each mesh takes two seeds, 5 and 6 for the first, 7 and 8 for the second. The end
        // positions are a further, smaller jitter of the already jittered start, so the two
        // members of a pair differ.
        jitter(c.mesh, 0.2f, seed++);
        Mesh moved = c.mesh;
        jitter(moved, 0.1f, seed++);
        c.mesh.endPositions = moved.positions;
    }
    return cases;
}

// Six meshes, two smoothness settings, four levels and two level patterns make 96 cases, each
// compared for both point types.
TEST(SharedCornerRings, EveryFaceEmitsWhatItsOwnRingsGive) {
    for (const MeshCase& c : meshCases())
        for (bool rough : {false, true})
            for (int level : {0, 1, 2, 4})
                for (bool mixed : {false, true}) {
                    SCOPED_TRACE(std::string(c.name) + (rough ? " rough" : "") + " level " + std::to_string(level) +
                                 (mixed ? " mixed" : ""));
                    QUtils::VertexSmoothBits bits;
                    // Vertices 0 and 5 are the ones not smooth. In the fans, 0 is the centre; 5 is
                    // an outer corner in the fan of 3 and a rim vertex in the larger ones.
                    smoothAllBut(c.mesh, {0, 5}, bits);
                    const QUtils::VertexSmoothBits* smooth = rough ? &bits : nullptr;
                    const Faces faces(c.mesh, level, mixed);
                    SharedCornerRings rings;
                    std::vector<SharedPatchCorners> corners;
                    faces.share(rings, corners);
                    for (const SharedPatchCorners& p : corners)
                        for (int i = 0; i < faces.inputs[0]->corners; ++i) ASSERT_GE(p.corners[i].ring, 0);
                    // The smooth bits given here must be those the patches get, or the two
                    // refinements would follow different rules.
                    rings.setPositions(false, c.mesh.positions.data(), nullptr, smooth);
                    expectSharedGivesOwn<Vector>(c.mesh, faces, corners, smooth);
                    // The same registration serves both point types: only the points are set
                    // again, now as pairs, and the corner indices stay valid.
                    rings.setPositions(true, c.mesh.positions.data(), c.mesh.endPositions.data(), smooth);
                    expectSharedGivesOwn<VectorPair>(c.mesh, faces, corners, smooth);
                }
}

TEST(SharedCornerRings, MovedPositionsAreRefinedAgainAndNewPatchesDropThePoints) {
    Mesh mesh = quadGrid(3, 3);
    jitter(mesh, 0.2f, 3);
    const Faces faces(mesh, 2, false);
    SharedCornerRings rings;
    std::vector<SharedPatchCorners> corners;
    faces.share(rings, corners);
    rings.setPositions(false, mesh.positions.data(), nullptr, nullptr);
    const RecordingCallback<Vector> before = emitted<Vector>(mesh, *faces.inputs[4], nullptr, true, &corners[4]);

    // The jitter changes the positions in place, so the next call passes the same pointer as
    // before and must still refine again.
    jitter(mesh, 0.3f, 4);
    rings.setPositions(false, mesh.positions.data(), nullptr, nullptr);
    expectSharedGivesOwn<Vector>(mesh, faces, corners, nullptr);
    // Shows that the jitter really moved the first vertex, without which the comparison above
    // could not tell stale points from new ones.
    EXPECT_FALSE(sameBits(before.vertices[0].point, emitted<Vector>(mesh, *faces.inputs[4], nullptr, true, &corners[4]).vertices[0].point));

    // Registering a patch drops the points: patches refine their own rings until they are set.
    SharedPatchCorners more;
    // Even a face that is already registered drops the points when added again. The corners handed
    // out earlier remain usable, as the comparison below shows.
    rings.addPatch(faces.inputs[0]->corners, faces.inputs[0]->levels, faces.inputs[0]->rings, faces.inputs[0]->boundary, more);
    EXPECT_FALSE(rings.hasPositions());
    expectSharedGivesOwn<Vector>(mesh, faces, corners, nullptr);
    // Points over one type are not read by patches over the other.
    rings.setPositions(false, mesh.positions.data(), nullptr, nullptr);
    QUtils::SharedRingPoints<VectorPair> pairs;
    EXPECT_FALSE(rings.find(corners[0].corners[0].ring, pairs));
}

// A patch asking for a higher level than its corners were registered with refines its own.
TEST(SharedCornerRings, PatchesAboveTheRegisteredLevelRefineTheirOwnRings) {
    Mesh mesh = triangleGrid(3, 3);
    jitter(mesh, 0.2f, 8);
    Faces faces(mesh, 1, false);
    SharedCornerRings rings;
    std::vector<SharedPatchCorners> corners;
    faces.share(rings, corners);
    rings.setPositions(false, mesh.positions.data(), nullptr, nullptr);
    // Raised only after sharing, so the rings were registered for level 1 while the patches now
    // ask for level 3.
    for (auto& in : faces.inputs)
        for (int& l : in->levels) l = 3;
    expectSharedGivesOwn<Vector>(mesh, faces, corners, nullptr);
}

// Each case alters corner 0 of a fresh copy of the face already registered, leaving its other
// corners as they were.
TEST(SharedCornerRings, RingsThatAreNoRotationOfTheFirstAreNotShared) {
    const Mesh mesh = triangleGrid(2, 2);
    const FaceInput first(mesh, 0, 1);
    SharedCornerRings rings;
    SharedPatchCorners corners;
    rings.addPatch(first.corners, first.levels, first.rings, first.boundary, corners);
    ASSERT_GE(corners.corners[0].ring, 0);

    struct Case {
        const char* name;
        void (*change)(QUtils::CornerRing& ring, int& boundary);
    };
    // These lambdas capture nothing, so they convert to the plain function pointer in Case. The
    // last one always yields a boundary index other than the one it was given, with the ring
    // entries untouched.
    const Case cases[] = {
        {"reversed", [](QUtils::CornerRing& ring, int&) {
             // The last entry stays put, which still reverses the cyclic order: a b c d e becomes
             // d c b a e, the same cycle as e d c b a.
             for (int i = 0, j = ring.count() - 2; i < j; ++i, --j) std::swap(ring[i], ring[j]);
         }},
        {"a vertex twice", [](QUtils::CornerRing& ring, int&) { ring[1].vertex = ring[0].vertex; }},
        {"an edge flag changed", [](QUtils::CornerRing& ring, int&) { ring[0].edgeNeighbour = 0; }},
        {"the gap moved", [](QUtils::CornerRing& ring, int& boundary) { boundary = boundary == 1 ? 2 : 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceInput other(mesh, 0, 1);
        c.change(other.rings[0], other.boundary[0]);
        SharedPatchCorners out;
        rings.addPatch(other.corners, other.levels, other.rings, other.boundary, out);
        // An index of -1 marks a corner without a shared ring. The refusal concerns that corner
        // alone: corner 1, left unchanged, still gets one.
        EXPECT_EQ(out.corners[0].ring, -1);
        EXPECT_GE(out.corners[1].ring, 0);
    }
}

}  // namespace
