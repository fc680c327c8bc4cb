// The per-hair random sequences of fur: every hair draws from two streams seeded by its index h
// and its face f, so that a hair is the same wherever and whenever it is rebuilt, and adding
// hairs to a face leaves the others in place.
//
// Step: t = x * 0x5DEECE66D + 0xB (mod 2^64); h = the upper 32 bits of the double sin of
// (t >> 16 as a signed 64-bit value); x = (t + h) mod 2^48. Value: the top 30 bits of x times
// 2^-30, rounded to float (so 1.0 can occur). Bit-exact only with the platform's double sin.
#pragma once

#include <cstdint>

namespace QUtils {

class FurRandom {
public:
    // The seed (32-bit, wrapped) sign-extended to 64 bits.
    explicit FurRandom(int32_t seed) : x(uint64_t(int64_t(seed))) {}
    float next();

    // Stream A (root placement) and B (shape) of hair h on face f; the first value of each is
    // drawn and discarded here.
    static FurRandom streamA(int hair, int face);
    static FurRandom streamB(int hair, int face);

private:
    uint64_t x;
};

}  // namespace QUtils
