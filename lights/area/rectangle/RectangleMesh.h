// The unit square (0, 0, 0) - (1, 1, 0) as two triangles facing +Z, with one map channel over
// the same vertices: the mesh a rectangle light registers for the core's GPU path (placed by
// the rectangle's edge vectors).
#pragma once

#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshInfo.h"

namespace QUtils {

class RectangleMesh : public MeshInfoBase {
public:
    RectangleMesh();

    int getNumVertices() override { return 4; }
    int getNumFaces() override { return 2; }
    int getNumNormals() override { return 1; }
    Vector* getVertices() override { return vertices; }
    Vector* getNormals() override { return &normal; }
    int* getFaces() override { return faces; }
    int* getFaceNormals() override { return faceNormals; }
    int getNumMapChannels() override { return 1; }
    MapChannel* getMapChannel(int position) override { return position == 0 ? &channel : nullptr; }

    // The library's one instance.
    static RectangleMesh& instance();

private:
    Vector vertices[4];
    Vector normal;
    int faces[6];
    int faceNormals[6];
    MapChannel channel;
};

}  // namespace QUtils
