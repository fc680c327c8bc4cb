// UV-border flags of a map channel's vertices: a vertex on an edge that only one UVW face uses
// lies on a UV border (a seam or the edge of the mapping) and has its flag cleared.
#include <utility>
#include <vector>

#include "geometry/mesh/MapChannel.h"
#include "geometry/mesh/MeshInfo.h"

namespace {

// Edges keyed by their unordered pair of vertices, counting the faces that use each. An edge
// met a second time is shared by two faces; any further face makes a new entry.
class EdgeTable {
public:
    explicit EdgeTable(int numVertices)
        : heads(size_t(numVertices), -1), tails(size_t(numVertices), -1), remembered(size_t(numVertices), -1) {}

    // Enters the three edges of face (corner k to corner k + 1). An edge whose ends are one
    // vertex d is remembered for the face's opposite vertex.
    void addFace(const int* v, int face) {
        for (int k = 0; k < 3; ++k) {
            const int a = v[k], b = v[(k + 1) % 3];
            enter(a, b, face, k);
            if (a == b)
                remembered[size_t(v[(k + 2) % 3])] = a;
        }
    }

    // For every vertex o with a remembered vertex, the first entry of (o, o) used by fewer
    // than two faces counts once more.
    void finish() {
        for (size_t o = 0; o < remembered.size(); ++o) {
            if (remembered[o] < 0)
                continue;
            for (int e = heads[o]; e >= 0; e = entries[size_t(e)].next) {
                Entry& entry = entries[size_t(e)];
                if (entry.b == int(o) && entry.uses < 2) {
                    ++entry.uses;
                    break;
                }
            }
        }
    }

    struct Entry {
        int a, b;       // a <= b
        int uses;
        int face, edge; // the face and edge that entered it first
        int next;       // next entry with the same smaller vertex, in order of entry
    };
    const std::vector<Entry>& all() const { return entries; }

private:
    void enter(int a, int b, int face, int edge) {
        if (b < a) std::swap(a, b);
        for (int e = heads[size_t(a)]; e >= 0; e = entries[size_t(e)].next) {
            Entry& entry = entries[size_t(e)];
            if (entry.b != b)
                continue;
            if (entry.uses == 1) {
                entry.uses = 2;
                return;
            }
            break;
        }
        const int index = int(entries.size());
        entries.push_back({a, b, 1, face, edge, -1});
        if (tails[size_t(a)] >= 0)
            entries[size_t(tails[size_t(a)])].next = index;
        else
            heads[size_t(a)] = index;
        tails[size_t(a)] = index;
    }

    std::vector<Entry> entries;
    std::vector<int> heads, tails;
    std::vector<int> remembered;
};

bool namesVertices(const int* v, int numVertices) {
    for (int k = 0; k < 3; ++k)
        if (v[k] < 0 || v[k] >= numVertices)
            return false;
    return true;
}

}  // namespace

void MapChannel::buildVertexFlags(MeshInfo* mesh) {
    vertexFlags.resize(numVertices, 0xFF);
    if (!faces)
        return;
    EdgeTable uvEdges(numVertices);
    for (int f = numFaces - 1; f >= 0; --f)
        if (hasFace(f))
            uvEdges.addFace(faces + 3 * f, f);
    uvEdges.finish();
    for (const EdgeTable::Entry& e : uvEdges.all()) {
        if (e.uses < 2) {
            vertexFlags.clear(e.a);
            vertexFlags.clear(e.b);
        }
    }
    if (!mesh->getSmoothUVBorders())
        return;
    // Where the UV border runs along the mesh's own border the surface ends anyway: those
    // vertices stay smooth.
    const int numMeshVertices = mesh->getNumVertices();
    const int* meshFaces = mesh->getFaces();
    EdgeTable meshEdges(numMeshVertices);
    for (int f = mesh->getNumFaces() - 1; f >= 0; --f)
        if (namesVertices(meshFaces + 3 * f, numMeshVertices))
            meshEdges.addFace(meshFaces + 3 * f, f);
    meshEdges.finish();
    for (const EdgeTable::Entry& e : meshEdges.all()) {
        if (e.uses != 1 || !hasFace(e.face))
            continue;
        vertexFlags.set(faces[3 * e.face + e.edge]);
        vertexFlags.set(faces[3 * e.face + (e.edge + 1) % 3]);
    }
}
