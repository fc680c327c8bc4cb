/*
 * Turns a mesh into transformed sample points, one per vertex or one per normal slot. Face indices
 * are checked first, since the later steps use them unchecked to address arrays. Positions and
 * normals are then gathered in the mesh's own space and transformed together at the end, positions
 * by the full transform and normals by its cofactors.
 */
#include "gi/sh/ShSamplePoints.h"

#include "geometry/mesh/BaseInstance.h"
#include "geometry/mesh/MeshInfo.h"
#include "gi/sh/ShSampling.h"

namespace QUtils {

namespace {

void transformPoints(std::vector<Vector>& points, const Transform& tm) {
    for (Vector& p : points) p = tm.m * p + tm.offs;
}

void transformNormals(std::vector<Vector>& normals, const Matrix& cofactors) {
    for (Vector& n : normals) n = normalize(cofactors * n);  // zero stays zero
}

// Whether the three indices of every face lie in [0, limit).
bool cornersWithin(const int* corners, int numFaces, int limit) {
    const size_t count = numFaces > 0 ? size_t(numFaces) * 3 : 0;
    for (size_t c = 0; c < count; ++c)
        if (corners[c] < 0 || corners[c] >= limit) return false;
    return true;
}

}  // namespace

bool ShSamplePoints::build(MeshInfo& mesh, const Transform& tm, bool perNormal) {
    const int numVertices = mesh.getNumVertices();
    const int numFaces = mesh.getNumFaces();
    const Vector* vertices = mesh.getVertices();
    const Vector* normals = mesh.getNormals();
    const int* vertexFaces = mesh.getFaces();
    const int* normalFaces = mesh.getFaceNormals();
    if (numFaces > 0 && !(vertices && normals && vertexFaces && normalFaces)) return false;
    const int numNormals = mesh.getNumNormals();
    // Runs before any member changes, so a rejected mesh leaves the earlier points untouched.
    if (!cornersWithin(vertexFaces, numFaces, numVertices) || !cornersWithin(normalFaces, numFaces, numNormals))
        return false;
    faceCount = numFaces;
    // Stays empty in per-vertex mode, even when an earlier build filled it.
    ownCosineNormals.clear();
    if (!perNormal) {
        sampleCount = numVertices;
        positions.assign(vertices, vertices + numVertices);
        offsetNormals.assign(numVertices, Vector(0.0f, 0.0f, 0.0f));
        sumCornerNormals(faceCount, numVertices, normals, offsetNormals.data(), vertexFaces, normalFaces);
        // Borrowed from the mesh, not copied, so the mesh must stay held while the corners are in
        // use.
        faceCorners = vertexFaces;
    } else {
        sampleCount = numNormals;
        positions.assign(sampleCount, Vector(0.0f, 0.0f, 0.0f));
        scatterToNormalSlots(faceCount, vertices, positions.data(), vertexFaces, normalFaces);
        // The sums are formed per vertex and then spread to the normal slots, so slots that split
        // one vertex share its offset direction.
        std::vector<Vector> vertexSums(numVertices, Vector(0.0f, 0.0f, 0.0f));
        sumCornerNormals(faceCount, numVertices, normals, vertexSums.data(), vertexFaces, normalFaces);
        offsetNormals.assign(sampleCount, Vector(0.0f, 0.0f, 0.0f));
        scatterToNormalSlots(faceCount, vertexSums.data(), offsetNormals.data(), vertexFaces, normalFaces);
        // Only the slots a face corner uses: an unused slot has no point and stays zero.
        ownCosineNormals.assign(sampleCount, Vector(0.0f, 0.0f, 0.0f));
        for (int c = 0; c < 3 * faceCount; ++c) ownCosineNormals[normalFaces[c]] = normals[normalFaces[c]];
        faceCorners = normalFaces;
    }
    // Cofactors keep normals perpendicular under uneven scaling. With scale (2, 1, 1) they are (1,
    // 2, 2): normal (1, 1, 0) becomes (1, 2, 0), still at right angles to the edge (1, -1, 0), now
    // (2, -1, 0).
    const Matrix cofactors = cofactorMatrix(tm.m);
    transformPoints(positions, tm);
    transformNormals(offsetNormals, cofactors);
    transformNormals(ownCosineNormals, cofactors);
    return true;
}

}  // namespace QUtils
