#include "maxcompat/textures/NoiseRandom.h"

#include <cmath>
#include <cstring>

NoiseRandom::NoiseRandom() : state(1) { step(); }

NoiseRandom::NoiseRandom(int64_t seed) : state(uint64_t(seed)) { step(); }

// t = state * 0x5DEECE66D + 11 (mod 2^64); the high word of the double sin(t >> 16, read as a
// signed integer) is added and the sum kept to 48 bits.
void NoiseRandom::step() {
    const uint64_t t = state * 0x5DEECE66Dull + 11u;
    const int64_t u = int64_t(t) >> 16;
    const double s = std::sin(double(u));
    uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    state = (t + (bits >> 32)) & ((uint64_t(1) << 48) - 1);
}

float NoiseRandom::draw() {
    step();
    const uint64_t r = (state >> 18) & ((uint64_t(1) << 30) - 1);
    return float(double(r) * (1.0 / 1073741824.0));
}
