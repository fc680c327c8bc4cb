// The face walk that every displaced mesh primitive's expansion shares: render IDs reserved on
// the first expansion, faces without area skipped, world corners through the sample transform
// and corner normals through the normal matrix (normalised when not tiny).
#pragma once

#include "geometry/displaced/DisplacedMeshPrimitive.h"

namespace QUtils {

namespace displacedfaces {

inline Vector unitOrSame(const Vector& v) {
    const float len = v.length();
    return len >= 1e-6f ? v / len : v;
}

inline bool hasArea(MeshInfo* mesh, int face) { return mesh->getFaceNormal(face).lengthSqr() > 1e-24f; }

// World corners and normals of a face of one sample.
inline void worldFace(MeshInfo* mesh, int face, const Transform& tm, const Matrix& nm, int smooth, Vector p[3],
                      Vector n[3]) {
    const Vector* vertices = mesh->getVertices();
    const int* corners = mesh->getFaces() + 3 * face;
    for (int k = 0; k < 3; ++k) {
        p[k] = tm.m * vertices[corners[k]] + tm.offs;
        n[k] = unitOrSame(nm * mesh->getCornerNormal(face, k, smooth));
    }
}

}  // namespace displacedfaces

template <class Make>
void StaticDisplacedMeshPrimitiveBase::forEachUsableFace(DynamicRaycaster* raycaster, Make make) {
    childCount = 0;
    const int faces = mesh->getNumFaces();
    if (firstID == -1) firstID = raycaster->reserveIds(faces);
    const Transform tm = instance->sampleTransforms[0].toTransform();
    const Matrix& nm = instance->sampleNormalMatrices[0];
    const int smooth = instance->settings.keep_continuity;
    for (int f = 0; f < faces; ++f) {
        if (!displacedfaces::hasArea(mesh, f)) continue;
        Vector p[3], n[3];
        displacedfaces::worldFace(mesh, f, tm, nm, smooth, p, n);
        make(f, p, n);
    }
}

template <class Make>
void MovingDisplacedMeshPrimitiveBase::forEachUsableFace(DynamicRaycaster* raycaster, Make make) {
    childCount = 0;
    const int faces = mesh->getNumFaces();
    if (firstID == -1) firstID = raycaster->reserveIds(faces);
    const Transform tm0 = instance->sampleTransforms[sample].toTransform();
    const Transform tm1 = instance->sampleTransforms[sample + 1].toTransform();
    const Matrix& nm0 = instance->sampleNormalMatrices[sample];
    const Matrix& nm1 = instance->sampleNormalMatrices[sample + 1];
    const int smooth = instance->settings.keep_continuity;
    for (int f = 0; f < faces; ++f) {
        if (!displacedfaces::hasArea(mesh, f)) continue;
        Vector p0[3], p1[3], n0[3], n1[3];
        displacedfaces::worldFace(mesh, f, tm0, nm0, smooth, p0, n0);
        displacedfaces::worldFace(next, f, tm1, nm1, smooth, p1, n1);
        make(f, p0, p1, n0, n1);
    }
}

}  // namespace QUtils
