// Patch of a triangular face. Its grid has n = 2^L + 1 rows of the face's own points (row r
// holding columns 1..r) plus the outer points: rows 0..n+1 with columns 0..r+1, each row n + 3
// entries from the last (a step in any direction is then one offset, as in a quadrilateral's).
// Corners 0..2 at (1, 1), (n, 1) and (n, n).
#pragma once

#include <algorithm>
#include <cmath>

#include "geometry/smoothed/patch/SubdivPatch.h"
#include "geometry/smoothed/patch/TriSubdivPatchInterior.h"

namespace QUtils {

template <class T>
class TriSubdivPatch : public SubdivPatch<T, 3> {
    typedef SubdivPatch<T, 3> Base;

public:
    TriSubdivPatch(const Vector* positions, const int* levels, const CornerRing* rings, const int* boundaryIndices,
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
        const GridPos corners[3] = {{1, 1}, {n, 1}, {n, n}};
        this->placeCorners(corners, &ownInterior);
    }

    void allocateGrid() override {
        const int n = this->gridSize;
        this->allocateGrids(n + 2, n + 3);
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
        this->placeEdge(0, GridPos{n, n}, GridPos{-1, -1}, GridPos{n - 1, n});
        this->placeEdge(1, GridPos{1, 1}, GridPos{1, 0}, GridPos{1, 0});
        this->placeEdge(2, GridPos{n, 1}, GridPos{0, 1}, GridPos{n + 1, 2});
        setLevelSpacing(spacing);
    }

    void setLevelSpacing(int d) override {
        const int n = this->gridSize;
        this->placeInnerRow(0, GridPos{n, n - d});
        this->placeInnerRow(1, GridPos{d + 1, d + 1});
        this->placeInnerRow(2, GridPos{n - d, 1});
    }

    void getCellTriangle(int t, GridPos cell, GridPos corners[3]) const override { cellTriangle(t, cell, corners); }
    void getGridUVW(GridPos p, Vector& uvw) const override { uvw = gridUVW(this->gridSize - 1, p); }
    void emitVertices(VertexCallback& callback) override {
        this->emitVerticesWith(callback, uvwAt);
    }

    // Vertices that emitVertices hands out at a level: (m + 1)(m + 2)/2 with m = 2^level.
    static int getNumVertices(int level) {
        const int m = 1 << level;
        return (m + 1) * (m + 2) / 2;
    }

    // Vertex indices (emitVertices numbering) of the corners of a triangle (emitTriangles
    // numbering). Row r of cells starts at triangle (r - 1)^2; the level is not needed.
    static void getTriangleVertexIndices(int /*level*/, int triangle, int indices[3]) {
        GridPos corners[3];
        triangleCorners(triangle, corners);
        for (int k = 0; k < 3; ++k) indices[k] = corners[k].row * (corners[k].row - 1) / 2 + corners[k].col - 1;
    }

    // The triangle that contains a parametric point within [0, 1], the point's barycentric
    // coordinates in it and its corners' vertex indices. In the last cell of a row the point
    // always falls into the upward triangle; a coordinate of 1 falls into the last cell.
    static void findTriangleAtUVW(int level, const Vector& uvw, int& triangle, Vector& barycentric, int indices[3]) {
        const int m = 1 << level;
        float a = (1.0f - uvw.x) * static_cast<float>(m) + 1.0f;
        float b = uvw.z * static_cast<float>(m) + 1.0f;
        const int i = std::min(static_cast<int>(std::floor(a)), m);
        const int j = std::min(static_cast<int>(std::floor(b)), i);
        a -= static_cast<float>(i);
        b -= static_cast<float>(j);
        if (j == i) b = std::min(a, b);
        triangle = (i - 1) * (i - 1) + 2 * (j - 1);
        if (b <= a) {
            barycentric = Vector(1.0f - a, a - b, b);
        } else {
            barycentric = Vector(1.0f - b, a, b - a);
            ++triangle;
        }
        getTriangleVertexIndices(level, triangle, indices);
    }

    static void getTriangleUVWs(int level, int triangle, Vector uvws[3]) {
        GridPos corners[3];
        triangleCorners(triangle, corners);
        for (int k = 0; k < 3; ++k) uvws[k] = gridUVW(1 << level, corners[k]);
    }

private:
    TriSubdivPatchInterior<T> ownInterior;

    static void cellTriangle(int t, GridPos cell, GridPos corners[3]) {
        const int r = cell.row, c = cell.col;
        corners[0] = GridPos{r, c};
        if (t == 0) {
            corners[1] = GridPos{r + 1, c};
            corners[2] = GridPos{r + 1, c + 1};
        } else {
            corners[1] = GridPos{r + 1, c + 1};
            corners[2] = GridPos{r, c + 1};
        }
    }

    // Row r = 1 for triangle 0, else the smallest r >= 2 with r^2 above the index.
    static void triangleCorners(int triangle, GridPos corners[3]) {
        int r = 1;
        if (triangle > 0) {
            r = std::max(2, static_cast<int>(std::sqrt(static_cast<double>(triangle))));
            while (r * r <= triangle) ++r;
            while (r > 2 && (r - 1) * (r - 1) > triangle) --r;
        }
        const int j = triangle - (r - 1) * (r - 1);
        cellTriangle(j % 2, GridPos{r, j / 2 + 1}, corners);
    }

    // m is a power of two: its reciprocal is exact, and so is each product, as the quotient.
    static Vector gridUVW(int m, GridPos p) {
        const float step = 1.0f / static_cast<float>(m);
        return uvwAt(static_cast<float>(p.row - 1) * step, static_cast<float>(p.col - 1) * step);
    }
    // From (r - 1)/m and (c - 1)/m: their difference, (r - c)/m, is exact.
    static Vector uvwAt(float row, float column) { return Vector(1.0f - row, row - column, column); }
};

}  // namespace QUtils
