// Per-edge subdivision counts of the control mesh.
#include <algorithm>
#include <vector>

#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/smoothed/ControlMesh.h"

namespace QUtils {

namespace {

Vector worldPoint(const TraceTransform& tm, const Vector& p) {
    return tm.transformPoint(TracePoint(p.x, p.y, p.z)).toVector();
}

// Raises every edge of every face to the largest count among the face's visible edges, all
// face maxima taken first.
void smoothCounts(const ControlMesh& mesh, int* counts, std::vector<int>& faceMax) {
    for (int f = 0; f < mesh.numFaces; ++f) {
        const ControlFace& face = mesh.faces[f];
        int largest = 0;
        if (face.e[0] >= 0)
            for (int k = 0; k < 3; ++k)
                if (mesh.edges[face.e[k]].visible) largest = std::max(largest, counts[face.e[k]]);
        faceMax[f] = largest;
    }
    for (int f = 0; f < mesh.numFaces; ++f) {
        const ControlFace& face = mesh.faces[f];
        if (face.e[0] < 0) continue;
        for (int k = 0; k < 3; ++k) counts[face.e[k]] = std::max(counts[face.e[k]], faceMax[f]);
    }
}

}  // namespace

int* computeEdgeSubdivisions(const ControlMesh& mesh, const TraceTransform& transform, QuilRenderer* renderer,
                             int viewDependent, float edgeLength, int maxSubdivs) {
    int* counts = new int[mesh.numEdges];
    for (int i = 0; i < mesh.numEdges; ++i) {
        const ControlEdge& edge = mesh.edges[i];
        const float rate = BaseDisplacedMeshInstance::computeEdgeRate(
            worldPoint(transform, mesh.vertices[edge.a]), worldPoint(transform, mesh.vertices[edge.b]), renderer,
            viewDependent, edgeLength, maxSubdivs);
        // Also catches a NaN rate.
        counts[i] = rate >= 1.0f ? int(rate) : 1;
    }
    std::vector<int> faceMax(mesh.numFaces);
    smoothCounts(mesh, counts, faceMax);
    smoothCounts(mesh, counts, faceMax);
    return counts;
}

}  // namespace QUtils
