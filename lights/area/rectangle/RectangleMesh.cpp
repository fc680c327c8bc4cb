#include "lights/area/rectangle/RectangleMesh.h"

namespace QUtils {

RectangleMesh::RectangleMesh()
    : vertices{Vector(0.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), Vector(1.0f, 1.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f)},
      normal(0.0f, 0.0f, 1.0f),
      faces{0, 1, 2, 0, 2, 3},
      faceNormals{0, 0, 0, 0, 0, 0} {
    // The channel shares the mesh's own arrays (no owner: nothing to free).
    channel.setVertices(RefArray<Vector>(vertices, nullptr, 4), 4);
    channel.setFaces(RefArray<int>(faces, nullptr, 6), 2);
}

RectangleMesh& RectangleMesh::instance() {
    static RectangleMesh mesh;
    return mesh;
}

}  // namespace QUtils
