/*
 * Holds the per-face arrays of a tessellated sphere, sized in the constructor and then filled with
 * one normal per addFace call. The channel points into these arrays, so they must not be resized,
 * nor the object moved, while it is in use.
 */
#include "lights/area/sphere/oclSphereLightMesh.h"

#include <cstddef>

namespace QUtils {

oclSphereLightMesh::oclSphereLightMesh(int n)
    : n(n),
      faceCount(2 * n * n),
      textureVertices{Vector(0.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), Vector(1.0f, 1.0f, 0.0f)} {
    const size_t count = size_t(faceCount);
    normals.resize(count);
    faces.resize(3 * count);
    normalIndices.resize(3 * count);
    for (size_t k = 0; k < count; ++k)
        for (size_t c = 0; c < 3; ++c) {
            // Face k has corners 0, 1 and 2, and normal k at each of them.
            faces[3 * k + c] = int(c);
            normalIndices[3 * k + c] = int(k);
        }
    // The channel shares the mesh's own arrays (no owner: nothing to free).
    channel.setVertices(RefArray<Vector>(textureVertices, nullptr, 3), 3);
    channel.setFaces(RefArray<int>(faces.data(), nullptr, 3 * faceCount), faceCount);
}

void oclSphereLightMesh::addFace(const Vector& normal) {
    if (added < faceCount)
        normals[size_t(added++)] = normal;
}

}  // namespace QUtils
