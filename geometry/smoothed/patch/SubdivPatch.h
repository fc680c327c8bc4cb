// A subdivision patch: turns one control face (N = 4 a quadrilateral, N = 3 a triangle) and
// the one-rings of its corners into a regular grid of limit-surface points with two tangents
// each, refined level by level in place between the two buffers of each grid entry.
//
// The patch numbers its corners and sides one step behind the face: patch vertex i is face
// corner i - 1 (mod N) and patch edge i is face edge i - 1, running from vertex i - 1 to
// vertex i. Grid positions outside the face hold the neighbouring faces' points that the
// stencils along the border need.
#pragma once

#include <cstddef>
#include <new>

#include "geometry/smoothed/RingEntry.h"
#include "geometry/smoothed/VertexSmoothBits.h"
#include "geometry/smoothed/patch/SubdivEdge.h"
#include "geometry/smoothed/patch/SubdivPatchInterface.h"
#include "geometry/smoothed/patch/SubdivPatchInterior.h"
#include "geometry/smoothed/patch/SubdivVertex.h"
#include "geometry/smoothed/patch/TangentTables.h"

namespace QUtils {

template <class T, int N>
class SubdivPatch : public SubdivPatchInterface {
public:
    struct GridEntry {
        T point[2];
    };
    struct TangentEntry {
        T u;
        T v;
    };

    ~SubdivPatch() override {
        ::operator delete(ownLimitData);
        ::operator delete(gridData);
        ::operator delete(tangentData);
    }

    void subdivide() override {
        allocateGrid();
        const bool keepsOwnLimits = allocateOwnLimits();
        spacing = gridSize - 1;
        setupEdges(spacing);
        planCornerCopies();
        const bool controlPointsRead = firstLevelReadsGrid();
        for (int i = 0; i < N; ++i) {
            vertices[i].captureLimitPoint(curBuffer);
            if (controlPointsRead) copyVertex(i);
            edges[i].buildRing();
        }
        flipBuffers();
        for (int level = 1; spacing > 1; ++level) {
            spacing /= 2;
            setLevelSpacing(2 * spacing);
            if (level == 1)
                firstLevelStep();
            else
                forEachElement([](auto& element) { element.subdivideStep(); });
            for (int i = 0; i < N; ++i) copyVertex(i);
            if (keepsOwnLimits) captureOwnLimits(level);
            flipBuffers();
        }
        setLevelSpacing(1);
        forEachElement([](auto& element) { element.computeLimitPositions(); });
    }

    void computeTangents() override {
        allocateTangentGrid();
        hasTangents = true;
        forEachElement([](auto& element) { element.computeTangents(); });
    }

    void emitTriangles(TriangleCallback& callback) override {
        int index = 0;
        for (int r = 1; r < gridSize; ++r)
            for (int c = 1; c <= (N == 4 ? gridSize - 1 : r); ++c) {
                emitTriangle(callback, 0, GridPos{r, c}, index++);
                if (N == 4 || c < r) emitTriangle(callback, 1, GridPos{r, c}, index++);
            }
    }

    // Leaf operations: grid shapes, edge placement, cell triangles and parametric coordinates.
    virtual void allocateGrid() = 0;
    virtual void allocateTangentGrid() = 0;
    virtual void setupEdges(int spacing) = 0;
    virtual void setLevelSpacing(int spacing) = 0;
    virtual void getCellTriangle(int t, GridPos cell, GridPos corners[3]) const = 0;
    virtual void getGridUVW(GridPos p, Vector& uvw) const = 0;

    // Both grids keep rows of rowStride entries, so a step across the grid is one offset.
    QUIL_SUBDIV_RULE int offset(GridPos p) const { return p.row * rowStride + p.col; }
    QUIL_SUBDIV_RULE T& point(GridPos p, int buffer) { return gridData[offset(p)].point[buffer]; }
    QUIL_SUBDIV_RULE TangentEntry& tangent(GridPos p) { return tangentData[offset(p)]; }
    // The points of one buffer as a T array: grid entry i's at [i * pointStride].
    QUIL_SUBDIV_RULE T* pointsOf(int buffer) { return gridData[0].point + buffer; }
    static constexpr int pointStride = 2;

    // Zeroes the tangents of p, then adds each neighbour (of the last level) weighted by the
    // cos table to tangentU and by the sin table to tangentV: 6 neighbours or 8.
    // Inlined into the interiors' loops, where count and the tables are constants.
    QUIL_SUBDIV_RULE void accumulateTangents(GridPos p, const GridPos* offsets, int count);

    SubdivVertex<T, N> vertices[N];
    SubdivEdge<T, N> edges[N];
    SubdivPatchInterior<T, N>* interior;
    GridEntry* gridData;
    TangentEntry* tangentData;
    int rowStride;
    int curBuffer;
    int maxLevel;
    int gridSize;
    int spacing;
    T* ownLimitData;
    bool hasTangents;

protected:
    // The storage (grids, rings, limit points) stays with the patch when it is set up for
    // another face, and grows only when that face needs more.
    SubdivPatch()
        : interior(nullptr), gridData(nullptr), tangentData(nullptr), rowStride(0), curBuffer(0), maxLevel(0), gridSize(0),
          spacing(0), ownLimitData(nullptr), hasTangents(false), gridCapacity(0), tangentCapacity(0), ownLimitCapacity(0) {}

    // Makes this the patch of one face. positions: control-vertex positions (relative to the
    // mesh origin); levels, rings and boundaryIndices: one per face edge or corner, in the
    // face's order; endPositions: the positions at the end of the motion interval (required
    // over VectorPair, else unused); smoothBits: null when every vertex is smooth. Nothing
    // passed in is referenced later.
    // shared: where the corners may read their rings refined once for the mesh (null: every
    // corner refines its own).
    void configure(const Vector* positions, const int* levels, const CornerRing* rings, const int* boundaryIndices,
                   const Vector* endPositions, const VertexSmoothBits* smoothBits, const SharedPatchCorners* shared);

    // The leaf's part of the construction: corner positions and the interior element.
    void placeCorners(const GridPos* corners, SubdivPatchInterior<T, N>* leafInterior) {
        for (int i = 0; i < N; ++i) vertices[i].corner = corners[i];
        interior = leafInterior;
        interior->patch = this;
    }

    // Where edge i lies in the grid: its start corner, its step and its outer row's start,
    // each also as a grid offset (the grid is allocated).
    void placeEdge(int i, GridPos edgeAnchor, GridPos direction, GridPos outerAnchor) {
        edges[i].edgeAnchor = edgeAnchor;
        edges[i].direction = direction;
        edges[i].edgeOffset = offset(edgeAnchor);
        edges[i].directionOffset = offset(direction);
        edges[i].outerOffset = offset(outerAnchor);
    }
    // The start of edge i's inner row at the current spacing.
    void placeInnerRow(int i, GridPos innerAnchor) { edges[i].innerOffset = offset(innerAnchor); }

    // Each edge's flags from its end vertex: on the mesh boundary, or a quadrilateral across.
    void setEdgeFlags() {
        for (SubdivEdge<T, N>& e : edges) {
            const SubdivVertex<T, N>& end = *e.endVertex;
            e.isBoundary = end.boundaryIndex == 1;
            e.quadAcross = end.boundaryIndex != 1 && end.edgeFlag(1) == 0;
        }
    }

    // Hands the grid's points to the callback row by row, with the parametric coordinates
    // uvw(row, column) of the leaf's face, from the point's row and column over n - 1 (a call
    // the compiler sees into, not one per point through the table). These are multiples of
    // the power-of-two step, which the column's sum of steps gives exactly.
    // The patch's fields are read once: the callback may write anywhere, so the compiler would
    // read them again after every call.
    template <class UVW>
    void emitVerticesWith(VertexCallback& callback, UVW uvw) {
        TangentEntry scratch;
        const int n = gridSize, stride = rowStride, buffer = curBuffer;
        const GridEntry* points = gridData;
        const TangentEntry* tangents = hasTangents ? tangentData : nullptr;
        const float step = 1.0f / static_cast<float>(n - 1);
        int index = 0;
        for (int r = 1; r <= n; ++r) {
            const int row = r * stride;
            const float rowParameter = static_cast<float>(r - 1) * step;
            float columnParameter = 0.0f;
            for (int c = 1; c <= (N == 4 ? n : r); ++c) {
                const TangentEntry& t = tangents ? tangents[row + c] : scratch;
                callback.addVertex(points[row + c].point[buffer], t.u, t.v, uvw(rowParameter, columnParameter), index++);
                columnParameter += step;
            }
        }
    }

    // Grids of numRows rows of stride entries (rows of a triangle use only their start).
    void allocateGrids(int numRows, int stride) {
        rowStride = stride;
        growBlock(gridData, gridCapacity, size_t(numRows) * size_t(stride));
    }
    // The tangent grid, laid out as the point grid.
    void allocateTangentGrids(int numRows) { growBlock(tangentData, tangentCapacity, size_t(numRows) * size_t(rowStride)); }

private:
    // Storage for the limit points of the edges whose own level lies below the largest; whether
    // there are any.
    bool allocateOwnLimits() {
        size_t count = 0;
        for (const SubdivEdge<T, N>& e : edges)
            if (e.level < maxLevel) count += e.numOwnPoints();
        growBlock(ownLimitData, ownLimitCapacity, count);
        T* next = ownLimitData;
        for (SubdivEdge<T, N>& e : edges) {
            e.ownLimits = e.level < maxLevel ? next : nullptr;
            if (e.level < maxLevel) next += e.numOwnPoints();
        }
        return count > 0;
    }

    // After the step that computed the given level: the edges whose own level it is.
    void captureOwnLimits(int level) {
        bool placed = false;
        for (SubdivEdge<T, N>& e : edges) {
            if (e.level != level || level == maxLevel) continue;
            if (!placed) setLevelSpacing(spacing);
            placed = true;
            e.captureOwnLimits(curBuffer);
        }
    }

    bool useSharedRing(SubdivVertex<T, N>& vertex, const SharedPatchCorners* shared, int c, const CornerRing& ring,
                       int boundaryIndex, const VertexSmoothBits* smoothBits);
    // Where copyVertex writes a corner's ring entries: grid offsets and ring indices, fixed
    // for the patch (the outer point before the corner moves with the spacing). Entry -1: the
    // edge lies on the mesh boundary and has no outer row.
    struct CornerCopy {
        int corner;
        int cornerEntry;
        int prevOuterEnd;
        int prevOuterStep;
        int prevEntry;
        int nextOuter;
        int nextEntry;
    };
    CornerCopy cornerCopies[N];

    void planCornerCopies();
    void copyVertex(int i) {
        const CornerCopy& copy = cornerCopies[i];
        const T* ring = vertices[i].currentRing();
        gridData[copy.corner].point[curBuffer] = ring[copy.cornerEntry];
        if (copy.prevEntry >= 0) gridData[copy.prevOuterEnd - spacing * copy.prevOuterStep].point[curBuffer] = ring[copy.prevEntry];
        if (copy.nextEntry >= 0) gridData[copy.nextOuter].point[curBuffer] = ring[copy.nextEntry];
    }
    void emitTriangle(TriangleCallback& callback, int t, GridPos cell, int index);

    // Whether the control points belong in the grid: only the first level's steps read them,
    // and of a triangle's (when it refines at all) only the edges with a quadrilateral's
    // centre across.
    bool firstLevelReadsGrid() const {
        if (N == 4 || maxLevel == 0) return true;
        for (const SubdivEdge<T, N>& e : edges)
            if (e.refinesOuterRowAtFirstLevel()) return true;
        return false;
    }

    // The first level's step. An edge's middle point is also entry 0 of its end corner's new
    // ring (the corner's edge point towards the edge's start), made by the same rule from the
    // same points, added in the same pairs: the same bits, copied from there. Only an edge
    // with the centre of a quadrilateral across to refine in its outer row takes its step.
    void firstLevelStep() {
        for (SubdivVertex<T, N>& v : vertices) v.subdivideStep();
        for (SubdivEdge<T, N>& e : edges) {
            if (e.refinesOuterRowAtFirstLevel()) {
                e.subdivideStep();
                continue;
            }
            const SubdivVertex<T, N>& end = *e.endVertex;
            gridData[e.edgeOffset + spacing * e.directionOffset].point[curBuffer] = end.currentRing()[end.ringIndex(0)];
        }
        if (N == 4) interior->subdivideStep();  // a triangle has no inner point at this level
    }

    void flipBuffers() {
        curBuffer = 1 - curBuffer;
        for (SubdivVertex<T, N>& v : vertices) v.curBuffer = 1 - v.curBuffer;
    }

    // Corners, sides, then the interior. The corner and side classes are final, so their
    // operations are called directly, not through the virtual table.
    template <class Operation>
    void forEachElement(Operation operation) {
        for (SubdivVertex<T, N>& v : vertices) operation(v);
        for (SubdivEdge<T, N>& e : edges) operation(e);
        operation(*interior);
    }

    // Uninitialised room for count entries in block, kept when it is large enough already.
    template <class Entry>
    static void growBlock(Entry*& block, size_t& capacity, size_t count) {
        if (count <= capacity) return;
        ::operator delete(block);
        block = nullptr;
        capacity = 0;
        block = static_cast<Entry*>(::operator new(sizeof(Entry) * count));
        capacity = count;
    }

    size_t gridCapacity;
    size_t tangentCapacity;
    size_t ownLimitCapacity;
};

template <class T, int N>
void SubdivPatch<T, N>::configure(const Vector* positions, const int* levels, const CornerRing* rings,
                                  const int* boundaryIndices, const Vector* endPositions, const VertexSmoothBits* smoothBits,
                                  const SharedPatchCorners* shared) {
    curBuffer = 0;
    maxLevel = 0;
    spacing = 0;
    hasTangents = false;
    for (int i = 0; i < N; ++i) {
        edges[i].patch = this;
        edges[i].level = levels[(i + N - 1) % N];
        if (edges[i].level > maxLevel) maxLevel = edges[i].level;
    }
    gridSize = (1 << maxLevel) + 1;
    for (int i = 0; i < N; ++i) {
        edges[i].startVertex = &vertices[(i + N - 1) % N];
        edges[i].endVertex = &vertices[i];
    }
    for (int i = 0; i < N; ++i) {
        SubdivVertex<T, N>& vertex = vertices[i];
        vertex.patch = this;
        vertex.prevEdge = &edges[i];
        vertex.nextEdge = &edges[(i + 1) % N];
        const int c = (i + N - 1) % N;
        if (!useSharedRing(vertex, shared, c, rings[c], boundaryIndices[c], smoothBits))
            vertex.load(rings[c], boundaryIndices[c], positions, endPositions, smoothBits);
    }
}

// The corner reads the mesh's shared ring when one is built over T to at least this patch's
// level.
template <class T, int N>
bool SubdivPatch<T, N>::useSharedRing(SubdivVertex<T, N>& vertex, const SharedPatchCorners* shared, int c,
                                      const CornerRing& ring, int boundaryIndex, const VertexSmoothBits* smoothBits) {
    if (!shared || !shared->rings) return false;
    SharedRingPoints<T> points;
    const SharedCorner& corner = shared->corners[c];
    if (!shared->rings->find(corner.ring, points) || points.maxLevel < maxLevel) return false;
    const int centre = ring[ring.count() - 1].vertex;
    vertex.useShared(points, corner.rotation, boundaryIndex, !smoothBits || smoothBits->isSet(centre));
    return true;
}

// At every level each corner writes its ring's centre and the outer-row ends next to it from
// its ring: the outer point of the previous edge next to the corner (straight across it when
// a quadrilateral lies across), and the first outer point of the next edge.
template <class T, int N>
void SubdivPatch<T, N>::planCornerCopies() {
    for (int i = 0; i < N; ++i) {
        const SubdivVertex<T, N>& vertex = vertices[i];
        CornerCopy& copy = cornerCopies[i];
        const int v = vertex.valence;
        copy.corner = offset(vertex.corner);
        copy.cornerEntry = vertex.ringIndex(v);
        const SubdivEdge<T, N>& prev = *vertex.prevEdge;
        const int q = prev.quadAcross;
        copy.prevOuterEnd = prev.outerOffset + (gridSize - 1) * prev.directionOffset;
        copy.prevOuterStep = (1 - q) * prev.directionOffset;
        copy.prevEntry = prev.isBoundary ? -1 : vertex.ringIndex(1 + q);
        const SubdivEdge<T, N>& next = *vertex.nextEdge;
        copy.nextOuter = next.outerOffset;
        copy.nextEntry = next.isBoundary ? -1 : vertex.ringIndex((N == 4 ? v - 3 : v - 2) - next.quadAcross);
    }
}

template <class T, int N>
void SubdivPatch<T, N>::emitTriangle(TriangleCallback& callback, int t, GridPos cell, int index) {
    GridPos corners[3];
    getCellTriangle(t, cell, corners);
    T points[3], tangentsU[3], tangentsV[3];
    Vector uvws[3];
    for (int k = 0; k < 3; ++k) {
        points[k] = point(corners[k], curBuffer);
        if (hasTangents) {
            tangentsU[k] = tangent(corners[k]).u;
            tangentsV[k] = tangent(corners[k]).v;
        }
        getGridUVW(corners[k], uvws[k]);
    }
    callback.addTriangle(points, tangentsU, tangentsV, uvws, index);
}

template <class T, int N>
void SubdivPatch<T, N>::accumulateTangents(GridPos p, const GridPos* offsets, int count) {
    const float* cosTable = count == 6 ? subdiv::tangentC6 : subdiv::tangentC8;
    const float* sinTable = count == 6 ? subdiv::tangentS6 : subdiv::tangentS8;
    TangentEntry& out = tangent(p);
    typename subdiv::Packed<T>::Type u, v;
    const int read = 1 - curBuffer;
    for (int k = 0; k < count; ++k) {
        const auto q = subdiv::pack(point(p + offsets[k], read));
        u += q * cosTable[k];
        v += q * sinTable[k];
    }
    subdiv::unpack(u, out.u);
    subdiv::unpack(v, out.v);
}

}  // namespace QUtils
