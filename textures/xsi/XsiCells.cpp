/*
 * Finds the squared distance from a point to the nearest jittered feature point. cellDistance2
 * scales the point to cell units, takes its home cell and walks the neighbour table, hashing each
 * cell's point when needed.
 */
#include "textures/xsi/XsiCells.h"

#include <cmath>

#include "textures/single/common/CellHash.h"

// Must stay sorted by m for the early exit. The corners two cells away diagonally are left out:
// their points lie at squared distance 2 or more, while the home cell's own is at most 2 away.
const XsiCellNeighbour xsiCellNeighbourOrder[xsiCellNeighbourCount] = {
    {0, 0, 0},   {-1, 0, 0},  {1, 0, 0},  {0, -1, 0}, {0, 1, 0},  {-1, 1, 0},  {-1, -1, 0},
    {1, -1, 0},  {1, 1, 0},   {-1, 2, 1}, {0, 2, 1},  {1, 2, 1},  {-1, -2, 1}, {0, -2, 1},
    {1, -2, 1},  {-2, 1, 1},  {-2, 0, 1}, {-2, -1, 1}, {2, 1, 1}, {2, 0, 1},   {2, -1, 1}};

XsiPoint xsiCellFeaturePoint(int32_t cx, int32_t cy) {
    const uint32_t r1 = CellHash::seed(cx, cy, 0);
    const uint32_t r2 = CellHash::next(r1);
    return {float(cx + CellHash::unit(r1)), float(cy + CellHash::unit(r2))};
}

XsiPoint xsiCellCoordinates(float u, float v, float s) {
    // The test also fails for NaN, which therefore gets the small divisor.
    const float divisor = double(s) > 1e-9 ? s : 1e-9f;
    return {u / divisor, v / divisor};
}

// floor, not truncation: -0.25 belongs to cell -1, not 0.
int32_t xsiCellIndex(float c) { return CellHash::cellIndex(std::floor(c)); }

float cellDistance2(float u, float v, float s) {
    const XsiPoint p = xsiCellCoordinates(u, v, s);
    const int32_t ix = xsiCellIndex(p.x), iy = xsiCellIndex(p.y);
    float best = 1e10f;
    for (int i = 0; i < xsiCellNeighbourCount; ++i) {
        const XsiPoint f = xsiCellFeaturePoint(ix + xsiCellNeighbourOrder[i].dx, iy + xsiCellNeighbourOrder[i].dy);
        const float dx = f.x - p.x, dy = f.y - p.y;
        const float d = dx * dx + dy * dy;
        if (d < best) best = d;
        // Stops once no later cell can be nearer: after the first nine cells a best of 0.7 ends
        // the search, as the next m is 1, while 1.3 goes on.
        if (i + 1 < xsiCellNeighbourCount && !(best > float(xsiCellNeighbourOrder[i + 1].m))) break;
    }
    return best;
}
