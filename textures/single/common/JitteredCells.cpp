/*
 * Finds the two jittered points nearest to a position by visiting cubes in the order of
 * CellNeighbourOrder, then turns their distances and identities into spot strengths. Each point is
 * recomputed from its cube's hash, so nothing is stored between calls.
 */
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
        // A new nearest point pushes the old one into second place, which keeps f1 <= f2. A NaN
        // distance fails both tests.
        if (d < r.f1) {
            r.f2 = r.f1;
            r.id2 = r.id1;
            r.f1 = d;
            r.id1 = s2;
        } else if (d < r.f2) {
            r.f2 = d;
            r.id2 = s2;
        }
        // Stops once no later cube can improve the second distance: with f2 = 0.8 and a next bound
        // of 1 the search ends. The index test comes first to keep the read inside the table.
        if (i + 1 >= cellNeighbourCount || !(r.f2 > float(CellNeighbourOrder[i + 1].bound))) break;
    }
    return r;
}

float identityValue(uint32_t identity) { return float(CellHash::unit(CellHash::next(identity))); }

CellSpots cellSpots(const Vector& q, float randomness, float density, float spottyness) {
    const NearestCellPoints cells = nearestJitteredPoints(q, randomness);
    const float d1 = 2.0f * cells.f1, d2 = 2.0f * cells.f2;
    CellSpots s;
    s.a1 = identityValue(cells.id1);
    s.a2 = identityValue(cells.id2);
    const float k1 = spottyness * 2.0f * (s.a1 - 0.75f) + 1.0f, k2 = spottyness * 2.0f * (s.a2 - 0.75f) + 1.0f;
    s.reaches1 = d1 < density;
    s.reaches2 = s.reaches1 && d2 < density;
    // A density of 0 or less never reaches, which keeps it out of the division.
    s.strength1 = s.reaches1 ? k1 * (1.0f - std::sqrt(d1 / density)) : 0.0f;
    s.strength2 = s.reaches2 ? (1.0f - std::sqrt(d2 / density)) * k2 : 0.0f;
    return s;
}
