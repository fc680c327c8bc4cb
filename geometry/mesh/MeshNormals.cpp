// Normals the mesh derives: one smoothed normal per vertex, weighted by the angle each face
// makes at the vertex, and the change of the interpolated shading normal across a face.
#include <cmath>

#include "geometry/mesh/MeshMath.h"
#include "geometry/mesh/MeshStore.h"

using QUtils::Vector;

void DefMeshInfo::computeSmoothNormals() {
    delete[] smoothNormals;
    smoothNormals = new Vector[numVertices > 0 ? numVertices : 0];
    for (int f = 0; f < numFaces; ++f) {
        if (!hasFace(f))
            continue;
        const Vector n = meshmath::normalizedAbove(getFaceNormal(f), 1e-12f);
        const int* v = faces + 3 * f;
        for (int k = 0; k < 3; ++k) {
            const Vector& p = vertices[v[k]];
            const Vector a = meshmath::normalizedAbove(vertices[v[(k + 1) % 3]] - p, 1e-12f);
            const Vector b = meshmath::normalizedAbove(vertices[v[(k + 2) % 3]] - p, 1e-12f);
            const float c = float(meshmath::dotDouble(a, b));
            // A corner of angle 0 or pi (or not a number) has no direction to add.
            if (c > -1.0f && c < 1.0f)
                smoothNormals[v[k]] += n * std::acos(c);
        }
    }
    for (int i = 0; i < numVertices; ++i)
        smoothNormals[i] = meshmath::normalizedAbove(smoothNormals[i], 1e-12f);
}

void DefMeshInfo::ensureSmoothNormals() {
    if (normalsReady.load(std::memory_order_acquire))
        return;
    QUtils::os::SectionGuard guard(normalsLock);
    if (normalsReady.load(std::memory_order_relaxed))
        return;
    computeSmoothNormals();
    normalsReady.store(1, std::memory_order_release);
}

Vector DefMeshInfo::getCornerNormal(int face, int corner, int smooth) {
    if (corner < 0 || corner > 2)
        return Vector();
    if (smooth) {
        if (!hasFace(face))
            return Vector();
        ensureSmoothNormals();
        return smoothNormals[faces[3 * face + corner]];
    }
    // A face without readable normals answers like a mesh without normals: its face normal.
    if (!faceNormals || !hasFaceNormals(face))
        return getFaceNormal(face);
    return normals[faceNormals[3 * face + corner]];
}

Vector DefMeshInfo::getNormalDerivative(int face, const Vector& s, const QUtils::Matrix& nm) {
    if (!hasFace(face) || !faceNormals || !hasFaceNormals(face))
        return Vector();
    const int* v = faces + 3 * face;
    const Vector e1 = vertices[v[1]] - vertices[v[0]];
    const Vector e2 = vertices[v[2]] - vertices[v[0]];
    const Vector n = meshmath::crossRounded(e1, e2);
    // The division is in single precision: a face whose determinant rounds to 0 there is
    // degenerate, as is one whose quotients overflow.
    const float detF = float(meshmath::dotDouble(n, n));
    if (detF == 0.0f)
        return Vector();
    // Dual vectors of the edges: e1d . e1 = 1, e1d . e2 = 0, e2d . e2 = 1, e2d . e1 = 0.
    const Vector e1d = meshmath::crossRounded(e2, n) / detF;
    const Vector e2d = meshmath::crossRounded(n, e1) / detF;
    const float du = QUtils::dot(e1d, s);
    const float dv = QUtils::dot(e2d, s);
    Vector m[3];
    for (int k = 0; k < 3; ++k) {
        m[k] = nm * normals[faceNormals[3 * face + k]];
        const float len = m[k].length();
        if (len >= 1e-6f)
            m[k] = m[k] / len;
    }
    const Vector d = (m[1] - m[0]) * du + (m[2] - m[0]) * dv;
    return std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) ? d : Vector();
}
