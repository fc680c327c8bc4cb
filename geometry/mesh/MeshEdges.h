// Edge data of a mesh for rounded-edge normals: one record per edge with the (at most two)
// faces on it, each face's three edge records, the records touching each vertex, and which
// edges are smooth (both faces share the normal along them, so they need no rounding).
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/mesh/BitSet.h"

struct EdgeRecord {
    int32_t v0, v1;                // end vertices, in the order of the face that made the record
    int32_t face0, face1;          // face1 = -1 while the edge has one face
    int32_t edge0, edge1;          // the edge's number k in each face (corner k to k+1), or -1
    int32_t opposite0, opposite1;  // each face's third vertex, or -1
    int32_t faceCount;             // 1 or 2
};

struct MeshEdges {
    std::vector<EdgeRecord> records;
    std::vector<int32_t> faceEdges;  // 3f+k: the record of face f's edge k; -1 for a missing face
    // Records touching vertex v: vertexEdges[vertexStart[v] .. vertexStart[v + 1]).
    std::vector<int32_t> vertexStart;
    std::vector<int32_t> vertexEdges;
    int longestList = 0;
    BitSet smoothEdges;  // one bit per record
};

void releaseEdges(MeshEdges* edges);
