/*
 * Turns the triangles read through a provider into vertices, faces and linked edge records that
 * patches can be gathered from. build runs its steps in a fixed order: positions are stored
 * relative to the transform's offset, corners are checked against numVertices, the sides of faces
 * are merged into edges, visibility is settled, and the fan of faces around a vertex is tested for
 * smoothness. Later steps read what earlier ones left in the members, so they cannot be reordered.
 * stepAround is the move across an edge that the fan walks are made of.
 */
#include "geometry/smoothed/ControlMesh.h"

#include <cstdio>
#include <vector>

#include "geometry/mesh/DeleteArray.h"
#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshInfo.h"
#include "platform/os/DebugOutput.h"

namespace QUtils {

int MeshInfoInfoProvider::numVertices() { return mesh->getNumVertices(); }
Vector MeshInfoInfoProvider::getVertex(int i) { return mesh->getVertices()[i]; }
int MeshInfoInfoProvider::numFaces() { return mesh->getNumFaces(); }
int MeshInfoInfoProvider::getFaceVertex(int f, int k) { return mesh->getFaces()[3 * f + k]; }
int MeshInfoInfoProvider::isEdgeVisible(int f, int k) { return mesh->isEdgeVisible(f, k); }

int MapChannelInfoProvider::numVertices() { return channel->numVertices; }
Vector MapChannelInfoProvider::getVertex(int i) { return channel->vertices[i]; }
int MapChannelInfoProvider::numFaces() { return channel->numFaces; }
int MapChannelInfoProvider::getFaceVertex(int f, int k) { return channel->faces[3 * f + k]; }
int MapChannelInfoProvider::isEdgeVisible(int f, int k) { return mesh->isEdgeVisible(f, k); }

namespace {

// Applies the matrix only. The offset is kept apart in origin, so coordinates stay small in single
// precision for a mesh far from the world origin.
Vector transformPoint(const TraceTransform& tm, const Vector& p) { return tm.m * p; }

// Edges met while walking the faces, before they become records: ends in first-meeting
// direction, the visible flag, and the chain of face references that met the edge.
struct PendingEdge {
    int a, b;
    unsigned char visible;
    int firstRef, lastRef, numRefs;
};

// Marks a face that buildFaces rejected until edge collection has passed it.
constexpr int kSkippedFace = -2;

// One side of one face: slot k runs from corner k to corner k + 1, and opposite is corner k + 2
// (mod 3). next links the sides that share an edge, with -1 at the end.
struct FaceRef {
    int face, slot, opposite, next;
};

}  // namespace

int64_t ControlMesh::build(const ControlMeshSource& source, Vector** endPositions, VertexSmoothBits* smoothBits) {
    free();
    MeshInfoProvider& mesh = *source.mesh;
    int64_t bytes = 0;

    const int n = mesh.numVertices();
    numVertices = n > 0 ? n : 0;
    vertices = new Vector[numVertices];
    for (int i = 0; i < numVertices; ++i) vertices[i] = transformPoint(source.transform, mesh.getVertex(i));
    origin = source.transform.offs.toVector();

    if (source.wantEndPositions && endPositions) {
        delete[] *endPositions;
        *endPositions = nullptr;
        Vector* end = new Vector[numVertices];
        const Vector nextOrigin = source.nextTransform.offs.toVector();
        // End positions are read against the start's origin, so the move between the offsets is
        // added: with offsets x = 1 and x = 4, a vertex at 0 in both samples ends at 3. nextMesh
        // is read with this mesh's vertex count and must have at least as many.
        for (int i = 0; i < numVertices; ++i)
            end[i] = transformPoint(source.nextTransform, source.nextMesh->getVertex(i)) + nextOrigin - origin;
        *endPositions = end;
        bytes += 12 * int64_t(numVertices);
    }

    buildFaces(mesh);
    collectEdges();
    applyVisibilityRules();
    if (smoothBits) {
        computeSmoothBits(*smoothBits);
        bytes += smoothBits->byteCount();
    }
    // The end positions and smooth bits are stored outside this object, so memoryUsed alone would
    // miss them.
    return bytes + memoryUsed();
}

void ControlMesh::buildFaces(MeshInfoProvider& mesh) {
    const int n = mesh.numFaces();
    numFaces = n > 0 ? n : 0;
    faces = new ControlFace[numFaces];
    int skipped = 0;
    for (int f = 0; f < numFaces; ++f) {
        ControlFace& face = faces[f];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            face.v[k] = mesh.getFaceVertex(f, k);
            face.e[k] = -1;
            face.vis[k] = mesh.isEdgeVisible(f, k) ? 1.0f : -1.0f;
            if (face.v[k] < 0 || face.v[k] >= numVertices) valid = false;
        }
        if (!valid) {
            for (int k = 0; k < 3; ++k) {
                face.v[k] = 0;
                face.vis[k] = 1.0f;
            }
            // Every face still has -1 in its edges at this point, so a rejected one needs another
            // value to be told apart.
            face.e[0] = kSkippedFace;  // until collectEdges passes it
            ++skipped;
        }
    }
    if (skipped) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "Smoothed mesh: %d face(s) with a vertex index outside the mesh (%d vertices) skipped\n",
                      skipped, numVertices);
        os::debugOutput(text);
    }
}

// Merges sides that join the same two vertices in either direction: 3 to 7 and 7 to 3 both look up
// lo 3, hi 7. The sides wait in pending first, because the number of records an edge needs depends
// on how many faces meet it.
void ControlMesh::collectEdges() {
    // Chained hash keyed by the lower vertex index.
    std::vector<int> head(numVertices, -1);
    std::vector<int> chainNext, chainHigh;
    std::vector<PendingEdge> pending;
    std::vector<FaceRef> refs;
    refs.reserve(size_t(numFaces) * 3);
    for (int f = 0; f < numFaces; ++f) {
        ControlFace& face = faces[f];
        if (face.e[0] == kSkippedFace) {
            // From here on a negative e[0] means a face without edges. Passing over it also keeps
            // its zeroed corners from making an edge from vertex 0 to itself.
            face.e[0] = -1;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const int p = face.v[k], q = face.v[(k + 1) % 3];
            const int lo = p < q ? p : q, hi = p < q ? q : p;
            int found = -1;
            for (int i = head[lo]; i >= 0; i = chainNext[i])
                if (chainHigh[i] == hi) {
                    found = i;
                    break;
                }
            if (found < 0) {
                found = int(pending.size());
                pending.push_back(PendingEdge{p, q, 0, -1, -1, 0});
                chainNext.push_back(head[lo]);
                chainHigh.push_back(hi);
                head[lo] = found;
            }
            PendingEdge& edge = pending[found];
            // One face marking the side visible is enough, whatever the others say.
            if (face.vis[k] > 0) edge.visible = 1;
            const int ref = int(refs.size());
            refs.push_back(FaceRef{f, k, face.v[(k + 2) % 3], -1});
            // Adding at the tail keeps an edge's faces in mesh order, so face[0] is the first that
            // met it.
            if (edge.lastRef >= 0)
                refs[edge.lastRef].next = ref;
            else
                edge.firstRef = ref;
            edge.lastRef = ref;
            ++edge.numRefs;
        }
    }

    int64_t count = 0;
    // A record has room for two faces, so an edge met by three or more gets one record per face: 2
    // faces add 1 record, 3 faces add 3.
    for (const PendingEdge& edge : pending) count += edge.numRefs <= 2 ? 1 : edge.numRefs;
    numEdges = int(count);
    edges = new ControlEdge[numEdges];
    int next = 0;
    for (const PendingEdge& edge : pending) {
        const bool manifold = edge.numRefs <= 2;
        for (int r = edge.firstRef; r >= 0; r = refs[r].next) {
            if (!manifold || r == edge.firstRef) {
                ControlEdge& rec = edges[next++];
                rec.a = edge.a;
                rec.b = edge.b;
                rec.visible = edge.visible;
                rec.numFaces = 0;
                rec.face[1] = rec.slot[1] = rec.opposite[1] = -1;
            }
            // next already points past the open record. The second face of a manifold edge lands
            // in the record its first face opened.
            ControlEdge& rec = edges[next - 1];
            const FaceRef& ref = refs[r];
            rec.face[rec.numFaces] = ref.face;
            rec.slot[rec.numFaces] = ref.slot;
            rec.opposite[rec.numFaces] = ref.opposite;
            ++rec.numFaces;
            faces[ref.face].e[ref.slot] = next - 1;
        }
    }
}

// Leaves each face at most one invisible edge, so a triangle can pair with only one neighbour.
// Flags are only ever raised, so later faces cannot undo this, but a face sees the changes made by
// those before it.
void ControlMesh::applyVisibilityRules() {
    for (int f = 0; f < numFaces; ++f) {
        const ControlFace& face = faces[f];
        if (face.e[0] < 0) continue;
        int invisible = 0;
        for (int k = 0; k < 3; ++k) invisible += edges[face.e[k]].visible ? 0 : 1;
        if (invisible >= 2)
            for (int k = 0; k < 3; ++k) edges[face.e[k]].visible = 1;
    }
    // Without a second face there is nothing to pair with; this also covers the split records of
    // edges with three or more faces.
    for (int i = 0; i < numEdges; ++i)
        if (edges[i].numFaces < 2) edges[i].visible = 1;
}

// Two sides of a triangle pass through a corner, so leaving out the crossed one gives the way on.
// Split records hold one face and end a walk just as a boundary does.
bool ControlMesh::stepAround(int c, int f, int edge, int& nextFace, int& nextEdge) const {
    const ControlEdge& crossed = edges[edge];
    if (crossed.numFaces != 2) return false;
    const int g = crossed.face[0] == f ? crossed.face[1] : crossed.face[0];
    const ControlFace& face = faces[g];
    for (int k = 0; k < 3; ++k) {
        const int e = face.e[k];
        if (e != edge && (face.v[k] == c || face.v[(k + 1) % 3] == c)) {
            nextFace = g;
            nextEdge = e;
            return true;
        }
    }
    return false;
}

// A vertex keeps its bit when a walk from one of its faces reaches every edge record ending there.
// Four faces closed around it give count 4 and valence 4; an open fan of two gives 3 and 3. Two
// fans touching only at the vertex leave edges unreached, so the bit is cleared. Vertices that no
// face uses keep what setAll gave them.
void ControlMesh::computeSmoothBits(VertexSmoothBits& bits) const {
    bits.resize(numVertices);
    bits.setAll();
    std::vector<int> valence(numVertices, 0);
    for (int i = 0; i < numEdges; ++i) {
        ++valence[edges[i].a];
        if (edges[i].b != edges[i].a) ++valence[edges[i].b];
    }
    std::vector<unsigned char> handled(numVertices, 0);
    // A fan never holds more faces than the mesh; the bound only stops walks on corrupt faces.
    const int maxSteps = numFaces + 1;
    // Adds the edges met after start to count; start itself is left to the caller, which is why
    // count begins at 1.
    auto walk = [&](int c, int f, int start, int& count) {
        int face = f, edge = start;
        for (int step = 0; step < maxSteps; ++step) {
            int g, e;
            if (!stepAround(c, face, edge, g, e)) return false;
            if (e == start) return true;
            ++count;
            face = g;
            edge = e;
        }
        return false;
    };
    for (int f = 0; f < numFaces; ++f) {
        const ControlFace& face = faces[f];
        if (face.e[0] < 0) continue;
        for (int k = 0; k < 3; ++k) {
            // This corner lies between sides k and k + 1, so both directions of the walk can start
            // from this face.
            const int c = face.v[(k + 1) % 3];
            if (handled[c]) continue;
            handled[c] = 1;
            int count = 1;
            if (!walk(c, f, face.e[k], count)) {
                // The first walk met an open end, so the fan is followed the other way too. The
                // increment adds this second starting edge, which the walk does not count.
                walk(c, f, face.e[(k + 1) % 3], count);
                ++count;
            }
            if (count != valence[c]) bits.clear(c);
        }
    }
}

// free leaves the counts as they are, so an array is counted only while its pointer is set.
int64_t ControlMesh::memoryUsed() const {
    int64_t bytes = 0;
    if (vertices) bytes += 12 * int64_t(numVertices);
    if (edges) bytes += int64_t(numEdges) * int64_t(sizeof(ControlEdge));
    return bytes;
}

void ControlMesh::free() {
    deleteArray(faces);
    deleteArray(vertices);
    deleteArray(edges);
}

}  // namespace QUtils
