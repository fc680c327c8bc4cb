#include "gi/engine/GIRandom.h"

#include <cmath>
#include <cstring>

namespace QUtils {

void GIRandom::mix(uint64_t t) {
    lastSine = std::sin(double(int64_t(t) >> 16));
    uint64_t bits;
    std::memcpy(&bits, &lastSine, sizeof bits);
    state = (t + (bits >> 32)) & stateMask;
}

void GIRandom::setSeed(int seed) { mix(multiplier * uint64_t(int64_t(seed)) + increment); }

float GIRandom::draw() {
    mix(multiplier * state + increment);
    return unitFloat(state);
}

float GIRandom::unitFloat(uint64_t state) {
    // The 30-bit fraction rounds to 1.0f from 2^30 - 32 up: keep those below 1, as callers
    // compare the number against probabilities and scale it to indices.
    const float u = float(double((state >> 18) & ((1u << 30) - 1)) * (1.0 / 1073741824.0));
    return u < 1.0f ? u : 0x1.fffffep-1f;
}

}  // namespace QUtils
