// The jittered feature points of the XSI cell textures (cell, flagstone): one point per unit
// cell of the plane, from the cell textures' cube hash in the plane z = 0, and the order in
// which a nearest-point search visits the cells around the home cell.
#pragma once

#include <cstdint>

struct XsiCellNeighbour {
    int dx, dy;
    int m;  // lower bound of the squared distance to a point of this cell and all after it
};
constexpr int xsiCellNeighbourCount = 21;
extern const XsiCellNeighbour xsiCellNeighbourOrder[xsiCellNeighbourCount];

struct XsiPoint {
    float x, y;
};

// The feature point of cell (cx, cy).
XsiPoint xsiCellFeaturePoint(int32_t cx, int32_t cy);

// (u, v) in cell units: divided by the cell size s, or by 1e-9 when s is not above it.
XsiPoint xsiCellCoordinates(float u, float v, float s);

// The home cell of a point in cell units.
int32_t xsiCellIndex(float c);

// Squared distance, in cell units, from (u, v) to the nearest feature point of cells of size s.
float cellDistance2(float u, float v, float s);
