// The random sequence that scatters a particle's copies: seeded with the particle's id, so a
// particle's copies sit in the same places in every frame and on every machine. A 48-bit
// linear congruential state stirred with the bits of sin of the state.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

class ParticleRandom {
public:
    explicit ParticleRandom(int id) : state(uint64_t(int64_t(id))) { next(); }

    // A value in [0, 1).
    double next() {
        state = state * 0x5DEECE66DULL + 0xBULL;
        const double x = double(int64_t(state) >> 16);
        const double y = std::sin(x);
        uint64_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        state = (state + (bits >> 32)) & ((uint64_t(1) << 48) - 1);
        return double((state >> 18) & ((uint64_t(1) << 30) - 1)) * (1.0 / 1073741824.0);
    }

private:
    uint64_t state;
};
