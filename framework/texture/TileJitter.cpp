#include "framework/texture/TileJitter.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Rotating the tile lattice by -23 degrees before hashing breaks up the regular rows that a
// plain hash of (x, y) would show.
const float jitterAngle = -0.40142572f;
const double jitterCos = double(std::cos(jitterAngle));
const double jitterSin = double(std::sin(jitterAngle));

// One step of a 48-bit linear congruential generator, stirred with the high word of a sine so
// that neighbouring seeds drift apart quickly.
uint64_t jitterStep(uint64_t state) {
    const uint64_t p = 0x5DEECE66DULL * state + 0xBULL;
    const double q = double(static_cast<int64_t>(p) >> 16);
    const double s = std::sin(q);
    uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    const uint64_t high = bits >> 32;
    return (p + high) & ((1ULL << 48) - 1);
}

}  // namespace

double tileJitterCos() { return jitterCos; }
double tileJitterSin() { return jitterSin; }

TileJitter getTileJitter(int tileX, int tileY) {
    const double a = double(tileX) * jitterCos - double(tileY) * jitterSin;
    const double t = a - std::floor(a);
    const int32_t seed = static_cast<int32_t>(std::floor(std::sin(t * 713.1415522098541) * 16777215.0));
    const uint64_t z1 = jitterStep(static_cast<uint32_t>(seed) & 0xFFFFFFu);
    const uint64_t z2 = jitterStep(z1);
    const uint64_t z3 = jitterStep(z2);
    const double scale = 1.0 / 1073741824.0;  // 2^-30
    TileJitter j;
    j.r1 = float(double(z2 >> 18) * scale);
    j.r2 = float(double(z3 >> 18) * scale);
    return j;
}
