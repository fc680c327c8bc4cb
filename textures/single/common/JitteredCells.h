// The cell search of the granite and leather textures: one feature point per unit cube,
// jittered around the cube's centre, and the two points nearest to a point.
#pragma once

#include <cstdint>

#include "qutils/Types.h"

struct NearestCellPoints {
    float f1, f2;          // squared distances, f1 <= f2
    uint32_t id1, id2;     // identities of the nearest and the second point
};

// q is the point in cell units. The cube (x, y, z) holds the point
// (x + 0.5 + (r0 - 0.5) * randomness, ...) from its seed and the next two generator states,
// the last of which is the point's identity.
NearestCellPoints nearestJitteredPoints(const QUtils::Vector& q, float randomness);

// The point's own random value in [0, 1): the generator step after its identity.
float identityValue(uint32_t identity);

// The spots that the two nearest points raise (granite and leather): a point at twice its
// squared distance D with random value a raises k * (1 - sqrt(D / density)), where
// k = spottyness * 2 * (a - 0.75) + 1; a spot reaches the point only while D < density (the
// second never reaches without the first).
struct CellSpots {
    float a1, a2;  // the nearest and the second point's random values
    bool reaches1, reaches2;
    float strength1, strength2;  // 0 where the spot does not reach
};
CellSpots cellSpots(const QUtils::Vector& q, float randomness, float density, float spottyness);
