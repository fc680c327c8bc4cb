// The random sequence that scatters a particle's copies: seeded with the particle's id, so a
// particle's copies sit in the same places in every frame and on every machine. A 48-bit
// linear congruential state stirred with the upper 32 bits of sin of the state.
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
        state = (state + sinHighBits(int64_t(state) >> 16)) & ((uint64_t(1) << 48) - 1);
        return double((state >> 18) & ((uint64_t(1) << 30) - 1)) * (1.0 / 1073741824.0);
    }

    // The upper 32 bits of the C library's sin(n), as its double holds them. The arguments here
    // reach 2^47, where the library reduces them by a slow exact method; instead n * 2/pi is
    // reduced exactly in integers (2/pi to 128 bits, error below 2^-80), sin or cos of the
    // remainder (at most pi/4) is summed as a series, and the library is asked only when the
    // result is too near zero or too near a change of its upper 32 bits for the series' error
    // (a few units in the last place, under 2^6 of them near 2^-16) to be certain not to reach
    // them: about one call in 30,000.
    static uint32_t sinHighBits(int64_t n) {
        const uint64_t m = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
        if (m < (uint64_t(1) << 20)) return libraryHighBits(n);  // quick there, and sin(0)
        constexpr uint64_t kTwoOverPiHigh = 0xa2f9836e4e441529ULL, kTwoOverPiLow = 0xfc2757d1f534ddc0ULL;
        const unsigned __int128 low = static_cast<unsigned __int128>(m) * kTwoOverPiLow;
        const unsigned __int128 high = static_cast<unsigned __int128>(m) * kTwoOverPiHigh;
        const uint64_t lowCarry = uint64_t(low >> 64);
        const uint64_t fraction = lowCarry + uint64_t(high);  // of m * 2/pi, times 2^64
        unsigned quadrant = unsigned(uint64_t(high >> 64) + (fraction < lowCarry ? 1 : 0));
        constexpr double kStep = 1.5707963267948966 * 0x1p-64;  // pi/2 per 2^64
        double r;
        if (fraction >> 63) {  // nearer the next quadrant: measured back from it
            ++quadrant;
            r = -double(uint64_t(0) - fraction) * kStep;
        } else {
            r = double(fraction) * kStep;
        }
        const double r2 = r * r;
        double y = (quadrant & 1) ? cosSeries(r2) : r * sinSeriesOverR(r2);
        if (quadrant & 2) y = -y;
        if (n < 0) y = -y;
        uint64_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        const uint32_t lowBits = uint32_t(bits);
        constexpr uint32_t kMargin = 1u << 16;
        if (std::fabs(y) < 0x1p-16 || lowBits < kMargin || lowBits > ~kMargin) return libraryHighBits(n);
        return uint32_t(bits >> 32);
    }

private:
    static uint32_t libraryHighBits(int64_t n) {
        const double y = std::sin(double(n));
        uint64_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        return uint32_t(bits >> 32);
    }
    // Taylor series to the term in r^16 (sin / r) and r^18 (cos): for |r| <= pi/4 the first
    // term left out is below 2^-60.
    static double sinSeriesOverR(double r2) {
        double s = 1.0 / 355687428096000.0;  // 1/17!
        s = s * r2 - 1.0 / 1307674368000.0;
        s = s * r2 + 1.0 / 6227020800.0;
        s = s * r2 - 1.0 / 39916800.0;
        s = s * r2 + 1.0 / 362880.0;
        s = s * r2 - 1.0 / 5040.0;
        s = s * r2 + 1.0 / 120.0;
        s = s * r2 - 1.0 / 6.0;
        return s * r2 + 1.0;
    }
    static double cosSeries(double r2) {
        double c = -1.0 / 6402373705728000.0;  // -1/18!
        c = c * r2 + 1.0 / 20922789888000.0;
        c = c * r2 - 1.0 / 87178291200.0;
        c = c * r2 + 1.0 / 479001600.0;
        c = c * r2 - 1.0 / 3628800.0;
        c = c * r2 + 1.0 / 40320.0;
        c = c * r2 - 1.0 / 720.0;
        c = c * r2 + 1.0 / 24.0;
        c = c * r2 - 0.5;
        return c * r2 + 1.0;
    }

    uint64_t state;
};
