// Patch of a quadrilateral face. Its grid has n = 2^L + 1 points per side plus one ring of
// outer points: (n + 2) x (n + 2) entries, the face's own points in rows and columns 1..n,
// corners 0..3 at (1, 1), (n, 1), (n, n) and (1, n).
#pragma once

#include <algorithm>
#include <cmath>

#include "geometry/smoothed/patch/QuadSubdivPatchInterior.h"
#include "geometry/smoothed/patch/SubdivPatch.h"

namespace QUtils {

template <class T>
class QuadSubdivPatch : public SubdivPatch<T, 4> {
    typedef SubdivPatch<T, 4> Base;

public:
    QuadSubdivPatch(const Vector* positions, const int* levels, const CornerRing* rings, const int* boundaryIndices,
                   const Vector* endPositions, const VertexSmoothBits* smoothBits,
                   const SharedPatchCorners* shared = nullptr) {
        setUp(positions, levels, rings, boundaryIndices, endPositions, smoothBits, shared);
    }

    // Makes this the patch of another face (the arguments as the constructor's), keeping the
    // storage of the last one.
    void setUp(const Vector* positions, const int* levels, const CornerRing* rings, const int* boundaryIndices,
               const Vector* endPositions, const VertexSmoothBits* smoothBits, const SharedPatchCorners* shared = nullptr) {
        this->configure(positions, levels, rings, boundaryIndices, endPositions, smoothBits, shared);
        const int n = this->gridSize;
        const GridPos corners[4] = {{1, 1}, {n, 1}, {n, n}, {1, n}};
        this->placeCorners(corners, &ownInterior);
    }

    void allocateGrid() override {
        const int n = this->gridSize;
        this->allocateGrids(n + 2, n + 2);
    }
    void allocateTangentGrid() override {
        const int n = this->gridSize;
        this->allocateTangentGrids(n + 2);
    }

    // Each edge's fields are set one by one: built as arrays and copied, the two halves of a
    // position stored apart and read back whole stall the store buffer at every level.
    void setupEdges(int spacing) override {
        this->setEdgeFlags();
        const int n = this->gridSize;
        this->placeEdge(0, GridPos{1, n}, GridPos{0, -1}, GridPos{0, n});
        this->placeEdge(1, GridPos{1, 1}, GridPos{1, 0}, GridPos{1, 0});
        this->placeEdge(2, GridPos{n, 1}, GridPos{0, 1}, GridPos{n + 1, 1});
        this->placeEdge(3, GridPos{n, n}, GridPos{-1, 0}, GridPos{n, n + 1});
        setLevelSpacing(spacing);
    }

    void setLevelSpacing(int d) override {
        const int n = this->gridSize;
        this->placeInnerRow(0, GridPos{d + 1, n});
        this->placeInnerRow(1, GridPos{1, d + 1});
        this->placeInnerRow(2, GridPos{n - d, 1});
        this->placeInnerRow(3, GridPos{n, n - d});
    }

    void getCellTriangle(int t, GridPos cell, GridPos corners[3]) const override { cellTriangle(t, cell, corners); }
    void getGridUVW(GridPos p, Vector& uvw) const override { uvw = gridUVW(this->gridSize - 1, p); }
    void emitVertices(VertexCallback& callback) override {
        this->emitVerticesWith(callback, uvwAt);
    }

    // Vertices that emitVertices hands out at a level: (2^level + 1)^2.
    static int getNumVertices(int level) {
        const int m = 1 << level;
        return (m + 1) * (m + 1);
    }

    // Vertex indices (emitVertices numbering) of the corners of a triangle (emitTriangles
    // numbering).
    static void getTriangleVertexIndices(int level, int triangle, int indices[3]) {
        const int m = 1 << level;
        const int cell = triangle >> 1;
        GridPos corners[3];
        cellTriangle(triangle & 1, GridPos{cell / m + 1, cell % m + 1}, corners);
        for (int k = 0; k < 3; ++k) indices[k] = (corners[k].row - 1) * (m + 1) + (corners[k].col - 1);
    }

    // The triangle that contains a parametric point within [0, 1], the point's barycentric
    // coordinates in it and its corners' vertex indices. A point on a cell's diagonal belongs
    // to the cell's first triangle; a coordinate of 1 falls into the last cell.
    static void findTriangleAtUVW(int level, const Vector& uvw, int& triangle, Vector& barycentric, int indices[3]) {
        const int m = 1 << level;
        float a = uvw.y * static_cast<float>(m) + 1.0f;
        float b = uvw.z * static_cast<float>(m) + 1.0f;
        const int i = std::min(static_cast<int>(std::floor(a)), m);
        const int j = std::min(static_cast<int>(std::floor(b)), m);
        a -= static_cast<float>(i);
        b -= static_cast<float>(j);
        triangle = 2 * ((i - 1) * m + (j - 1));
        if (a + b <= 1.0f) {
            barycentric = Vector(1.0f - a - b, a, b);
        } else {
            barycentric = Vector(a + b - 1.0f, 1.0f - a, 1.0f - b);
            ++triangle;
        }
        getTriangleVertexIndices(level, triangle, indices);
    }

    static void getTriangleUVWs(int level, int triangle, Vector uvws[3]) {
        const int m = 1 << level;
        const int cell = triangle >> 1;
        GridPos corners[3];
        cellTriangle(triangle & 1, GridPos{cell / m + 1, cell % m + 1}, corners);
        for (int k = 0; k < 3; ++k) uvws[k] = gridUVW(m, corners[k]);
    }

private:
    QuadSubdivPatchInterior<T> ownInterior;

    static void cellTriangle(int t, GridPos cell, GridPos corners[3]) {
        const int r = cell.row, c = cell.col;
        if (t == 0) {
            corners[0] = GridPos{r, c};
            corners[1] = GridPos{r + 1, c};
            corners[2] = GridPos{r, c + 1};
        } else {
            corners[0] = GridPos{r + 1, c + 1};
            corners[1] = GridPos{r, c + 1};
            corners[2] = GridPos{r + 1, c};
        }
    }

    // m is a power of two: its reciprocal is exact, and so is each product, as the quotient.
    static Vector gridUVW(int m, GridPos p) {
        const float step = 1.0f / static_cast<float>(m);
        return uvwAt(static_cast<float>(p.row - 1) * step, static_cast<float>(p.col - 1) * step);
    }
    // From (r - 1)/m and (c - 1)/m.
    static Vector uvwAt(float row, float column) { return Vector(0.0f, row, column); }
};

}  // namespace QUtils
