// The mesh description a static sphere light hands the core for its GPU path: per face a flat
// normal (appended as the triangles are made), and faces that all index three texture
// vertices, which the single map channel shares.
#pragma once

#include <vector>

#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshInfo.h"

namespace QUtils {

class oclSphereLightMesh : public MeshInfoBase {
public:
    // Room for the 2 n^2 triangles of an n x n tessellation.
    explicit oclSphereLightMesh(int n);

    // The counts are those of the arrays held: three vertices, one normal per face.
    int getNumVertices() override { return 3; }
    int getNumFaces() override { return faceCount; }
    int getNumNormals() override { return faceCount; }
    Vector* getVertices() override { return textureVertices; }
    Vector* getNormals() override { return normals.data(); }
    int* getFaces() override { return faces.data(); }
    int* getFaceNormals() override { return normalIndices.data(); }
    int getNumMapChannels() override { return 0; }
    MapChannel* getMapChannel(int) override { return &channel; }

    // Sets the next face's normal; ignored once every face has one.
    void addFace(const Vector& normal);
    int facesAdded() const { return added; }
    int segments() const { return n; }

private:
    int n;
    int faceCount;
    Vector textureVertices[3];
    std::vector<Vector> normals;
    std::vector<int> faces;
    std::vector<int> normalIndices;
    MapChannel channel;
    int added = 0;
};

}  // namespace QUtils
