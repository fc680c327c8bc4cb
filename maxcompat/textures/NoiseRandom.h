// The 48-bit random generator of the procedural maps' frame begin. Every generator starts from
// the same state, so a map draws the same values on every frame and in every object.
#pragma once

#include <cstdint>

class NoiseRandom {
public:
    // State 1, then one step whose value is not used.
    NoiseRandom();
    // State seed (taken as a signed 64-bit integer, not reduced first), then one step whose value
    // is not used.
    explicit NoiseRandom(int64_t seed);
    // One step, then ((state >> 18) mod 2^30) / 2^30 rounded to single precision: 0 to 1, where
    // the rounding can give exactly 1.
    float draw();

private:
    void step();
    uint64_t state;
};
