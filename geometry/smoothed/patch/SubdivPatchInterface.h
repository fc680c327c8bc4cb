// The abstract subdivision patch, its grid addresses and its output interfaces.
#pragma once

#include "geometry/smoothed/patch/VectorPair.h"
#include "qutils/Types.h"

namespace QUtils {

// A grid point: row and column.
struct GridPos {
    int row;
    int col;
};

inline GridPos operator+(GridPos a, GridPos b) { return GridPos{a.row + b.row, a.col + b.col}; }
inline GridPos operator*(int k, GridPos a) { return GridPos{k * a.row, k * a.col}; }
inline bool operator==(GridPos a, GridPos b) { return a.row == b.row && a.col == b.col; }

// Receives the patch's points one by one. A patch over Vector calls the Vector form, a patch
// over VectorPair the pair form.
class VertexCallback {
public:
    virtual void addVertex(const VectorPair& p, const VectorPair& tangentU, const VectorPair& tangentV, const Vector& uvw,
                           int vertexIndex) = 0;
    virtual void addVertex(const Vector& p, const Vector& tangentU, const Vector& tangentV, const Vector& uvw,
                           int vertexIndex) = 0;

protected:
    ~VertexCallback() {}
};

// Receives the patch's triangles one by one (three corners each).
class TriangleCallback {
public:
    virtual void addTriangle(const VectorPair* p, const VectorPair* tangentU, const VectorPair* tangentV, const Vector* uvw,
                             int triangleIndex) = 0;
    virtual void addTriangle(const Vector* p, const Vector* tangentU, const Vector* tangentV, const Vector* uvw,
                             int triangleIndex) = 0;

protected:
    ~TriangleCallback() {}
};

// Order of use: subdivide once; computeTangents; then any number of emit calls. Before
// computeTangents the emitted tangents are scratch values.
class SubdivPatchInterface {
public:
    virtual ~SubdivPatchInterface() {}
    virtual void subdivide() = 0;
    virtual void computeTangents() = 0;
    virtual void emitTriangles(TriangleCallback& callback) = 0;
    virtual void emitVertices(VertexCallback& callback) = 0;
};

}  // namespace QUtils
