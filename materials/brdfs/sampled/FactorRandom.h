// The random start of the factorisation: a linear congruential generator of range 0 to 32767,
// private to one build and seeded once for it, so that a build is repeatable and builds on
// different threads do not disturb each other.
#pragma once

#include <cstdint>

namespace QUtils {

class FactorRandom {
public:
    static constexpr int maxValue = 32767;
    explicit FactorRandom(uint32_t seed = 1) : state(seed) {}
    // The next value in 0 .. maxValue.
    int next() {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0x7FFFu);
    }

private:
    uint32_t state;
};

}  // namespace QUtils
