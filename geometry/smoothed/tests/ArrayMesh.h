// A triangle mesh from plain arrays, as the control-mesh builder reads it.
#pragma once

#include <utility>
#include <vector>

#include "geometry/smoothed/ControlMesh.h"

namespace smoothtest {

// visible[3 f + k] says whether edge k of face f shows (every edge when empty).
class ArrayMesh : public QUtils::MeshInfoProvider {
public:
    ArrayMesh(std::vector<QUtils::Vector> v, std::vector<int> f, std::vector<int> vis = {})
        : vertices(std::move(v)), faces(std::move(f)), visible(std::move(vis)) {}
    int numVertices() override { return int(vertices.size()); }
    QUtils::Vector getVertex(int i) override { return vertices[size_t(i)]; }
    int numFaces() override { return int(faces.size() / 3); }
    int getFaceVertex(int f, int k) override { return faces[size_t(3 * f + k)]; }
    int isEdgeVisible(int f, int k) override { return visible.empty() ? 1 : visible[size_t(3 * f + k)]; }

    std::vector<QUtils::Vector> vertices;
    std::vector<int> faces;
    std::vector<int> visible;
};

}  // namespace smoothtest
