// The GI renderer's per-worker pseudo-random numbers: a 48-bit linear congruential generator
// whose every step also feeds in the upper word of a sine of the previous state, so that
// sequences of different seeds decorrelate. The steps are exact integer operations (and the
// platform's double-precision sine): a seed gives the same floats on every run.
#pragma once

#include <cstdint>

namespace QUtils {

class GIRandom {
public:
    GIRandom() = default;
    explicit GIRandom(int seed) { setSeed(seed); }

    void setSeed(int seed);
    // A float in [0, 1).
    float draw();

    // The plain 48-bit step (no sine) that the sample tables are built with.
    static uint64_t lcgStep(uint64_t state) { return (multiplier * state + increment) & stateMask; }
    // Bits 18 to 47 of a 48-bit state as a float in [0, 1).
    static float unitFloat(uint64_t state);

private:
    static constexpr uint64_t multiplier = 0x5DEECE66Dull;
    static constexpr uint64_t increment = 0xB;
    static constexpr uint64_t stateMask = (1ull << 48) - 1;

    // One step from the 64-bit product t: the sine of t >> 16 (arithmetic), its upper word
    // added to t.
    void mix(uint64_t t);

    double lastSine = 0.0;
    uint64_t state = 0;  // 48 bits
};

}  // namespace QUtils
