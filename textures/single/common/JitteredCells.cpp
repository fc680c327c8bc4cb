#include "textures/single/common/JitteredCells.h"

#include <cmath>

#include "textures/single/common/CellHash.h"

using namespace QUtils;

NearestCellPoints nearestJitteredPoints(const Vector& q, float randomness) {
    const int32_t hx = CellHash::cellIndex(std::floor(q.x));
    const int32_t hy = CellHash::cellIndex(std::floor(q.y));
    const int32_t hz = CellHash::cellIndex(std::floor(q.z));
    NearestCellPoints r{1e10f, 1e10f, 0u, 0u};
    for (int i = 0; i < cellNeighbourCount; ++i) {
        const CellNeighbour& n = CellNeighbourOrder[i];
        const int32_t x = hx + n.dx, y = hy + n.dy, z = hz + n.dz;
        const uint32_t s0 = CellHash::seed(x, y, z), s1 = CellHash::next(s0), s2 = CellHash::next(s1);
        const float px = float(x) + 0.5f + (float(CellHash::unit(s0)) - 0.5f) * randomness;
        const float py = float(y) + 0.5f + (float(CellHash::unit(s1)) - 0.5f) * randomness;
        const float pz = float(z) + 0.5f + (float(CellHash::unit(s2)) - 0.5f) * randomness;
        const float d = ((px - q.x) * (px - q.x) + (py - q.y) * (py - q.y)) + (pz - q.z) * (pz - q.z);
        if (d < r.f1) {
            r.f2 = r.f1;
            r.id2 = r.id1;
            r.f1 = d;
            r.id1 = s2;
        } else if (d < r.f2) {
            r.f2 = d;
            r.id2 = s2;
        }
        if (i + 1 >= cellNeighbourCount || !(r.f2 > float(CellNeighbourOrder[i + 1].bound))) break;
    }
    return r;
}

float identityValue(uint32_t identity) { return float(CellHash::unit(CellHash::next(identity))); }
