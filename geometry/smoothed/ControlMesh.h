// Topology of the control mesh of a smoothed mesh: triangles paired into quadrilaterals across
// invisible edges, edge records with their incident faces, smooth-vertex bits, per-edge
// subdivision counts and the corner one-rings that patches are built from.
//
// Positions are single precision relative to `origin`; vertices[i] + origin is the world point.
#pragma once

#include <cstdint>

#include "qutils/Types.h"
#include "geometry/smoothed/RingEntry.h"
#include "geometry/smoothed/VertexSmoothBits.h"

class MeshInfo;
class MapChannel;

namespace QUtils {

class QuilRenderer;

// The triangle mesh as the builder reads it. Slot order is fixed.
class MeshInfoProvider {
public:
    virtual int numVertices() = 0;                    // 0
    virtual Vector getVertex(int i) = 0;              // 1
    virtual int numFaces() = 0;                       // 2
    virtual int getFaceVertex(int f, int k) = 0;      // 3
    // Non-zero when edge k (corner k to corner (k + 1) mod 3) of face f is visible.
    virtual int isEdgeVisible(int f, int k) = 0;      // 4
    virtual ~MeshInfoProvider() {}
};

// A mesh's positions, faces and edge visibility. Holds pointers only.
class MeshInfoInfoProvider : public MeshInfoProvider {
public:
    explicit MeshInfoInfoProvider(MeshInfo* mesh) : mesh(mesh) {}
    int numVertices() override;
    Vector getVertex(int i) override;
    int numFaces() override;
    int getFaceVertex(int f, int k) override;
    int isEdgeVisible(int f, int k) override;

private:
    MeshInfo* mesh;
};

// A map channel's UVW vertices and faces with the mesh's edge visibility (channel face i is
// mesh face i). Holds pointers only.
class MapChannelInfoProvider : public MeshInfoProvider {
public:
    MapChannelInfoProvider(MapChannel* channel, MeshInfo* mesh) : channel(channel), mesh(mesh) {}
    int numVertices() override;
    Vector getVertex(int i) override;
    int numFaces() override;
    int getFaceVertex(int f, int k) override;
    int isEdgeVisible(int f, int k) override;

private:
    MapChannel* channel;
    MeshInfo* mesh;
};

// One mesh triangle. e[k] is the edge from v[k] to v[(k + 1) mod 3]; vis[k] is +1 when the mesh
// marks that edge visible, -1 when not. A face the builder skipped (a vertex index outside the
// mesh) has v = {0, 0, 0} and e = {-1, -1, -1}: it is degenerate and touches no edge.
struct ControlFace {
    int v[3];
    int e[3];
    float vis[3];
};

// One edge, from a to b in the direction of the first face that met it. Only the first
// numFaces entries of face, slot and opposite are meaningful.
struct ControlEdge {
    int a, b;
    unsigned char visible;
    int numFaces;
    int face[2];
    int slot[2];      // faces[face[i]].e[slot[i]] is this edge
    int opposite[2];  // the vertex of face[i] opposite this edge
};

// What one build reads: the transforms and meshes of a motion sample and of the next one.
struct ControlMeshSource {
    TraceTransform transform;
    TraceTransform nextTransform;
    MeshInfoProvider* mesh = nullptr;
    MeshInfoProvider* nextMesh = nullptr;
    int wantEndPositions = 0;
};

class ControlMesh {
public:
    ControlMesh() {}
    ~ControlMesh() { free(); }
    ControlMesh(const ControlMesh&) = delete;
    ControlMesh& operator=(const ControlMesh&) = delete;

    // Builds vertices, faces and edges; with endPositions (and source.wantEndPositions) the
    // positions at the end of the interval relative to origin (the previous array is freed,
    // the caller owns the new one: delete[]); with smoothBits one bit per vertex, set where the
    // faces around the vertex form a single fan. Faces with a vertex index outside the mesh
    // are skipped (logged once per build). Returns the bytes used.
    int64_t build(const ControlMeshSource& source, Vector** endPositions, VertexSmoothBits* smoothBits);
    // Vertex and edge arrays; the face array is not counted.
    int64_t memoryUsed() const;
    void free();

    // Across edge from face f around vertex c: the other face of the edge and that face's
    // other edge through c. False when the edge does not have exactly two faces.
    bool stepAround(int c, int f, int edge, int& nextFace, int& nextEdge) const;
    bool isDegenerate(int f) const {
        const ControlFace& face = faces[f];
        return face.e[0] < 0 || (face.v[0] == face.v[1] && face.v[1] == face.v[2]);
    }

    int numFaces = 0;
    ControlFace* faces = nullptr;
    int numVertices = 0;
    Vector* vertices = nullptr;
    int numEdges = 0;
    ControlEdge* edges = nullptr;
    Vector origin;

private:
    void buildFaces(MeshInfoProvider& mesh);
    void collectEdges();
    void applyVisibilityRules();
    void computeSmoothBits(VertexSmoothBits& bits) const;
};

// Subdivisions per edge (caller frees with delete[]): the integer part of the edge rate of the
// edge's world end points (transform applied to the control positions), at least 1 and at most
// kMaxGridResolution, then raised twice to the largest count among each face's visible edges.
int* computeEdgeSubdivisions(const ControlMesh& mesh, const TraceTransform& transform, QuilRenderer* renderer,
                             int viewDependent, float edgeLength, int maxSubdivs);

// The corner rings of face f: ring k belongs to v[(k + 1) mod 3]. A boundary index is -1 for
// a closed ring, else the position after the ring's gap.
void gatherCornerRings(const ControlMesh& mesh, int f, CornerRing* rings[3], int boundary[3]);

// The corner rings of a patch: a triangle (corners 3, index a face) or the quadrilateral of an
// invisible edge (corners 4, index that edge). A degenerate face sets boundary[0] to -100 and
// gathers nothing.
void gatherPatchRings(const ControlMesh& mesh, int index, int corners, CornerRing* rings[], int boundary[]);

constexpr int kDegenerateBoundary = -100;

}  // namespace QUtils
