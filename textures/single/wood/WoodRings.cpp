/*
 * Builds the ring radii of the wood pattern and answers two lookups on it: where a distance falls
 * within its ring, and how near a point is to a grain dot. The radii come from a running sum of
 * randomly scaled steps, and the generator restarts for each build, so equal parameters give equal
 * rings. The grain search keeps no state; it hashes cell coordinates into dot positions whenever
 * it is asked.
 */
#include "textures/single/wood/WoodRings.h"

#include <cmath>
#include <cstring>

#include "textures/single/common/CellHash.h"

WoodRingRandom::WoodRingRandom() : state(1) { next(); }

float WoodRingRandom::next() {
    const uint64_t x = 0x5DEECE66Dull * state + 0xBull;
    const double y = std::sin(double(int64_t(x) >> 16));
    uint64_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    // The high half of the sine's bit pattern is mixed into the state, so the sequence depends on
    // the exact result of std::sin.
    state = (x + (bits >> 32)) & ((uint64_t(1) << 48) - 1);
    return float(double(state >> 18) * (1.0 / 1073741824.0));
}

int ringCountFor(float layerSize, bool* capped) {
    *capped = false;
    if (!(layerSize > 0.0f)) return 0;
    const float count = std::floor(10.0f / layerSize);
    // Compared as a float before the conversion, because converting a value too large for int is
    // undefined: a layer size of 1e-12 gives 1e13.
    if (count >= float(maxRingCount)) {
        *capped = true;
        return maxRingCount;
    }
    return int(count);
}

void buildRingRadii(float* radii, int count, float layerSize, float age, float randomness) {
    WoodRingRandom random;
    // Negative for small layers: 0.05 and age 20 give -0.453125. With the first random value
    // 0.86755 and randomness 0.5 the factor is 1.61755, so radii[0] is -0.73295. The radii fall
    // until the growing step turns positive.
    const float first = float(double(layerSize) - 0.5 - 0.5 / (8.0 * double(age)));
    float r = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float s = first + float(i) * (layerSize * layerSize) * (age + 1.0f);
        const float a = random.next();
        const float f = (1.0f - randomness) * 0.5f + 0.5f + 2.0f * randomness * a;
        r = r + s * f;
        radii[i] = r;
    }
}

float ringPosition(const float* radii, int n, float d) {
    if (n < 2) return 1.0f;
    // The last ring has no outer limit, so a distance beyond it gives a position above 1.
    if (d >= radii[n - 2]) return (d - radii[n - 2]) / (radii[n - 1] - radii[n - 2]);
    float inner = 0.0f;
    for (int i = 0; i < n; ++i) {
        // Negative radii never satisfy d < radii[i] for a distance of 0 or more, so the scan
        // passes over the falling start of the array.
        if (inner <= d && d < radii[i]) return (d - inner) / (radii[i] - inner);
        inner = radii[i];
    }
    return 1.0f;
}

namespace {

struct GrainNeighbour {
    int dx, dy;
    float bound;
};

// The 5 x 5 block without its corners. Each bound is the least squared distance from the centre
// cell to that neighbour, and the entries must stay sorted by it for the early exit to hold.
const GrainNeighbour grainNeighbourOrder[21] = {
    {0, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, -1, 0},
    {1, -1, 0}, {1, 1, 0}, {-1, 2, 1}, {0, 2, 1}, {1, 2, 1}, {-1, -2, 1}, {0, -2, 1},
    {1, -2, 1}, {-2, 1, 1}, {-2, 0, 1}, {-2, -1, 1}, {2, 1, 1}, {2, 0, 1}, {2, -1, 1},
};

uint32_t grainHash(int32_t xi, int32_t yi) {
    const uint32_t x = uint32_t(xi), y = uint32_t(yi);
    const uint32_t h = ((x ^ y ^ (x << 3) ^ (y >> 2)) * 131779u - y + 1299689u) * 19394489u;
    return h ^ (h << 1);
}

}  // namespace

float nearestGrainDistance(float x, float y) {
    const int32_t cx = CellHash::cellIndex(std::floor(x)), cy = CellHash::cellIndex(std::floor(y));
    float best = 1e10f;
    for (int i = 0; i < 21; ++i) {
        const int32_t gx = cx + grainNeighbourOrder[i].dx, gy = cy + grainNeighbourOrder[i].dy;
        const uint32_t s1 = CellHash::next(grainHash(gx, gy)), s2 = CellHash::next(s1);
        const float px = float(gx) + float(CellHash::unit(s1)), py = float(gy) + float(CellHash::unit(s2));
        const float d = (px - x) * (px - x) + (py - y) * (py - y);
        if (d < best) best = d;
        // Stops once no later cell can be nearer: a best of 0.3 after the nine cells with bound 0
        // ends the search at the first bound of 1.
        if (i + 1 >= 21 || !(best > grainNeighbourOrder[i + 1].bound)) break;
    }
    return best;
}
