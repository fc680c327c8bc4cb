// The cube hash and random generator of the cell textures (cellular, granite, leather), and the
// order in which their searches visit the cubes around the home cube.
#pragma once

#include <cstdint>

namespace CellHash {

constexpr uint32_t multiplier = 1217u;
constexpr uint32_t increment = 179424671u;

// Hash of the integer cube (x, y, z); all arithmetic on 32-bit unsigned values, wrapping.
inline uint32_t cube(int32_t xi, int32_t yi, int32_t zi) {
    const uint32_t x = uint32_t(xi), y = uint32_t(yi), z = uint32_t(zi);
    uint32_t h = ((3u * z - y) + 1299689u + (x ^ y ^ (y >> 2) ^ (x << 3)) * 131779u) * 19394489u;
    return h ^ ((z ^ h) << 1);
}

// One generator step; the cube's seed is the first step from its hash.
inline uint32_t next(uint32_t s) { return s * multiplier + increment; }
inline uint32_t seed(int32_t x, int32_t y, int32_t z) { return next(cube(x, y, z)); }

// A generator state as a value in [0, 1).
inline double unit(uint32_t s) { return double(s) * (1.0 / 4294967296.0); }

// A cell index for a floored coordinate: the coordinate is held within +-2^30 (NaN gives 0) so
// that the conversion and the neighbour offsets never overflow.
inline int32_t cellIndex(double floored) {
    if (!(floored == floored)) return 0;
    const double limit = 1073741824.0;
    return int32_t(floored < -limit ? -limit : (floored > limit ? limit : floored));
}

}  // namespace CellHash

// The 343 cubes with offsets in -3..3 on each axis, nearest first: sorted by the bound (the
// smallest squared distance from any point of the home cube to that cube: the sum over the
// axes of max(0, |d| - 1)^2), then by dx^2 + dy^2 + dz^2, then by dx, dy, dz. A search can
// stop before an entry whose bound is not below the distance it still has to beat.
struct CellNeighbour {
    int dx, dy, dz;
    int bound;
};
constexpr int cellNeighbourCount = 343;
extern const CellNeighbour* const CellNeighbourOrder;
