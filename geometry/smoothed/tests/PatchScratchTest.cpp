// The threads' scratch patches: a patch set up again for another face (larger or smaller,
// with or without tangents, with rough corners or not) answers to the bit as a new patch of
// that face, and a patch taken while another is in use leaves the other's answers alone.
#include <gtest/gtest.h>

#include <cstring>

#include "PatchCallbacks.h"
#include "PatchFixture.h"

namespace {

using namespace patchtest;

// Separate recorders for the two emit calls, so that vertices and triangles can be compared
// independently.
template <class T>
struct Answers {
    RecordingCallback<T> vertices;
    RecordingCallback<T> triangles;
};

// Takes the patch through its interface, so new and scratch patches of either shape go through the
// same calls. Subdivision comes first, since the tangents and both emit calls read its result.
template <class T>
void run(QUtils::SubdivPatchInterface& patch, bool tangents, Answers<T>& out) {
    patch.subdivide();
    if (tangents) patch.computeTangents();
    patch.emitVertices(out.vertices);
    patch.emitTriangles(out.triangles);
}

// Compares bytes rather than values, so even 0 and -0 count as different. The sizes must match
// first, because memcmp reads as many elements from b as a holds.
template <class T>
void expectSameBits(const Answers<T>& a, const Answers<T>& b) {
    ASSERT_EQ(a.vertices.vertices.size(), b.vertices.vertices.size());
    ASSERT_EQ(a.triangles.triangles.size(), b.triangles.triangles.size());
    EXPECT_EQ(0, std::memcmp(a.vertices.vertices.data(), b.vertices.vertices.data(),
                             sizeof(a.vertices.vertices[0]) * a.vertices.vertices.size()));
    EXPECT_EQ(0, std::memcmp(a.triangles.triangles.data(), b.triangles.triangles.data(),
                             sizeof(a.triangles.triangles[0]) * a.triangles.triangles.size()));
}

template <class T>
void compareScratchWithNew(const Mesh& mesh, const QUtils::VertexSmoothBits& rough) {
    // Turns the point type into the run-time flag ScratchPatch takes; it has to agree with the T
    // that run records.
    const bool pairs = std::is_same<T, VectorPair>::value;
    // Goes up and down so that a set-up follows both larger and smaller grids, including level 0.
    const int levels[] = {4, 1, 3, 0, 2, 5, 1};
    int step = 0;
    for (int f = 0; f < static_cast<int>(mesh.faces.size()); ++f, ++step) {
        FaceInput input(mesh, f, levels[step % 7]);
        // Gives some faces one edge a level coarser than the rest; level 0 is left out because it
        // has no coarser one. Face 1, at level 1, gets an edge of level 0.
        if (f % 3 == 1 && levels[step % 7] > 0) input.setEdgeLevelEndingAt(1, levels[step % 7] - 1);
        const QUtils::VertexSmoothBits* bits = f % 4 == 2 ? &rough : nullptr;
        const bool tangents = f % 2 == 0;
        SCOPED_TRACE(f);
        Answers<T> fresh, reused;
        // The temporary patch lives until the end of the full expression, so it outlasts the run
        // call that uses it.
        if (input.corners == 4)
            run(*makePatch<T, 4>(mesh, input, bits), tangents, fresh);
        else
            run(*makePatch<T, 3>(mesh, input, bits), tangents, fresh);
        const QUtils::ScratchPatch patch(input.corners == 4, pairs, mesh.positions.data(), input.levels, input.rings,
                                         input.boundary, mesh.endPositions.data(), bits);
        run(*patch, tangents, reused);
        expectSameBits(fresh, reused);
    }
}

TEST(ScratchPatch, SetUpAgainAnswersAsANewPatch) {
    const Mesh mesh = mixedMeshWithFan();
    QUtils::VertexSmoothBits rough;
    // Vertices 8 and 14 are the two ends of one grid edge, so some faces have an edge with no
    // smooth end as well as single rough corners.
    smoothAllBut(mesh, {1, 8, 14, 22}, rough);
    {
        SCOPED_TRACE("Vector");
        compareScratchWithNew<Vector>(mesh, rough);
    }
    SCOPED_TRACE("VectorPair");
    compareScratchWithNew<VectorPair>(mesh, rough);
}

TEST(ScratchPatch, NestedPatchLeavesTheOuterOneAlone) {
    const Mesh mesh = mixedMeshWithFan();
    const int quad = findFace(mesh, {1, 2, 8, 7});
    ASSERT_GE(quad, 0);
    // Different levels give the two patches different grids, 9 and 17 points per edge, so shared
    // storage would show up in the outer answers.
    const FaceInput outerInput(mesh, quad, 3), innerInput(mesh, quad, 4);
    Answers<Vector> expected, nested;
    run(*makePatch<Vector, 4>(mesh, outerInput), true, expected);

    const QUtils::ScratchPatch outer(true, false, mesh.positions.data(), outerInput.levels, outerInput.rings,
                                     outerInput.boundary, nullptr, nullptr);
    // The outer patch is computed before the inner one exists but emitted only after the inner one
    // is gone, so its results must survive the inner patch's whole life.
    outer->subdivide();
    outer->computeTangents();
    {
        Answers<Vector> inner;
        const QUtils::ScratchPatch other(true, false, mesh.positions.data(), innerInput.levels, innerInput.rings,
                                         innerInput.boundary, nullptr, nullptr);
        run(*other, true, inner);
        // Checked while both are alive, when they must be two distinct patch objects.
        EXPECT_NE(&*outer, &*other);
    }
    outer->emitVertices(nested.vertices);
    outer->emitTriangles(nested.triangles);
    expectSameBits(expected, nested);
}

}  // namespace
