// The face tree of a mesh: an SD-tree over the mesh's faces, which read their corners through
// the mesh info set as the tree's faceSource.
#pragma once

#include <cstdint>

#include "geometry/mesh/MeshInfo.h"
#include "geometry/mesh/SDTree.h"

// One mesh face, by its index into the mesh's face array (three vertex indices per face).
// The owner adds only faces whose vertex indices are valid.
struct MeshInfoFace {
    int32_t index = 0;

    void getCorners(void* faceSource, float corners[3][3]) const {
        MeshInfo* mesh = static_cast<MeshInfo*>(faceSource);
        const QUtils::Vector* vertices = mesh->getVertices();
        const int* face = mesh->getFaces() + 3 * static_cast<int64_t>(index);
        for (int i = 0; i < 3; ++i) {
            const QUtils::Vector& p = vertices[face[i]];
            corners[i][0] = p.x;
            corners[i][1] = p.y;
            corners[i][2] = p.z;
        }
    }

    // The vertex indices, then the vertices.
    static constexpr int prefetchStages = 2;
    void prefetchCorners(void* faceSource, int stage) const {
        MeshInfo* mesh = static_cast<MeshInfo*>(faceSource);
        const int* face = mesh->getFaces() + 3 * static_cast<int64_t>(index);
        if (stage == 0) {
            QUtils::prefetchLine(face);
            return;
        }
        const QUtils::Vector* vertices = mesh->getVertices();
        for (int i = 0; i < 3; ++i) QUtils::prefetchLine(vertices + face[i]);
    }

    void getCornerAndEdges(void* faceSource, float corner[3], float edge1[3], float edge2[3]) const {
        float corners[3][3];
        getCorners(faceSource, corners);
        for (int k = 0; k < 3; ++k) {
            corner[k] = corners[0][k];
            edge1[k] = corners[1][k] - corners[0][k];
            edge2[k] = corners[2][k] - corners[0][k];
        }
    }
};

class MeshInfoTree : public QUtils::SDTree<MeshInfoFace, 1000, 1000> {};
