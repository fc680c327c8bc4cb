// Corner one-rings of the control mesh, gathered for the patch of a triangle or quadrilateral.
#include "geometry/smoothed/ControlMesh.h"

namespace QUtils {

namespace {

void append(CornerRing& ring, int vertex, int edgeNeighbour) {
    RingEntry* entry = ring.append();
    entry->vertex = vertex;
    entry->edgeNeighbour = static_cast<unsigned char>(edgeNeighbour);
}

// The vertex diagonal to the far side of an invisible edge, seen from face f.
int farCorner(const ControlEdge& edge, int f) { return edge.face[0] == f ? edge.opposite[1] : edge.opposite[0]; }

// Walks around c from face f across start, appending each neighbour met; true when the walk
// comes back to start (closed fan).
bool walkAround(const ControlMesh& mesh, int c, int f, int start, CornerRing& ring) {
    int face = f, edge = start;
    // A fan never holds more faces than the mesh; the bound only stops walks on corrupt faces.
    for (int step = 0; step <= mesh.numFaces; ++step) {
        int g, next;
        if (!mesh.stepAround(c, face, edge, g, next)) return false;
        if (next == start) return true;
        const ControlFace& gf = mesh.faces[g];
        for (int k = 0; k < 3; ++k) {
            const ControlEdge& e = mesh.edges[gf.e[k]];
            if (gf.v[k] != c && gf.v[(k + 1) % 3] != c && !e.visible) append(ring, farCorner(e, g), 0);
        }
        const ControlEdge& found = mesh.edges[next];
        append(ring, found.a == c ? found.b : found.a, found.visible);
        face = g;
        edge = next;
    }
    return false;
}

void gatherCornerRing(const ControlMesh& mesh, int f, int k, CornerRing& ring, int& boundary) {
    const ControlFace& face = mesh.faces[f];
    const int c = face.v[(k + 1) % 3];
    const ControlEdge& in = mesh.edges[face.e[k]];
    const ControlEdge& out = mesh.edges[face.e[(k + 1) % 3]];
    const ControlEdge& third = mesh.edges[face.e[(k + 2) % 3]];
    ring.setCount(0);
    boundary = -1;
    if (in.visible) append(ring, face.v[k], 1);
    if (!walkAround(mesh, c, f, face.e[k], ring)) {
        boundary = ring.count();
        CornerRing other(cornerRingGrowthStep);
        walkAround(mesh, c, f, face.e[(k + 1) % 3], other);
        for (int i = other.count() - 1; i >= 0; --i) ring.append(other[i]);
        append(ring, face.v[(k + 2) % 3], out.visible);
    }
    if (in.visible && !third.visible) append(ring, farCorner(third, f), 0);
    if (!in.visible) append(ring, face.v[k], 0);
    append(ring, c, 0);
}

}  // namespace

void gatherCornerRings(const ControlMesh& mesh, int f, CornerRing* rings[3], int boundary[3]) {
    if (mesh.faces[f].e[0] < 0) {
        boundary[0] = kDegenerateBoundary;
        return;
    }
    for (int k = 0; k < 3; ++k) gatherCornerRing(mesh, f, k, *rings[k], boundary[k]);
}

void gatherPatchRings(const ControlMesh& mesh, int index, int corners, CornerRing* rings[], int boundary[]) {
    if (corners == 3) {
        if (mesh.isDegenerate(index)) {
            boundary[0] = kDegenerateBoundary;
            return;
        }
        gatherCornerRings(mesh, index, rings, boundary);
        return;
    }
    const ControlEdge& diagonal = mesh.edges[index];
    const int t0 = diagonal.face[0], t1 = diagonal.face[1];
    if (mesh.isDegenerate(t0) || mesh.isDegenerate(t1)) {
        boundary[0] = kDegenerateBoundary;
        return;
    }
    const int k0 = diagonal.slot[0], k1 = diagonal.slot[1];
    for (int i = 0; i < 3; ++i) gatherCornerRing(mesh, t0, (k0 + i) % 3, *rings[i], boundary[i]);
    gatherCornerRing(mesh, t1, (k1 + 1) % 3, *rings[3], boundary[3]);
}

}  // namespace QUtils
