// Per-edge subdivision counts of the control mesh.
#include <algorithm>
#include <vector>

#include "framework/plugin/Allocation.h"
#include "framework/plugin/WarnOnce.h"
#include "geometry/displaced/BaseDisplacedMeshInstance.h"
#include "geometry/displaced/DisplacedTriangle3d.h"
#include "geometry/smoothed/ControlMesh.h"

namespace QUtils {

namespace {

Vector worldPoint(const TraceTransform& tm, const Vector& p) {
    return tm.transformPoint(TracePoint(p.x, p.y, p.z)).toVector();
}

// An edge is cut into no more pieces than a displaced grid has across (max_subdivs may allow
// 2^31, and a patch of level 12 alone needs about 0.8 GB); a capped count is reported once to
// the debug output.
int edgeCount(float rate) {
    if (!(rate >= 1.0f)) return 1;  // also a NaN rate
    if (rate < float(kMaxGridResolution + 1)) return int(rate);
    static WarnOnce logged;
    if (logged.first())
        debugPrintf("Smoothed mesh edge subdivisions for edge rate %g capped at %i\n", double(rate), kMaxGridResolution);
    return kMaxGridResolution;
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
        counts[i] = edgeCount(rate);
    }
    std::vector<int> faceMax(mesh.numFaces);
    smoothCounts(mesh, counts, faceMax);
    smoothCounts(mesh, counts, faceMax);
    return counts;
}

}  // namespace QUtils
