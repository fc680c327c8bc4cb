/*
 * Advances a 48-bit state using the bits of a sine and scales its top bits to a float; each stream
 * starts from a seed mixed from hair and face.
 */
#include "geometry/hair/FurRandom.h"

#include <cmath>
#include <cstring>

namespace QUtils {

namespace {

int32_t wrappedSeed(int hair, int multiplier, int face) {
    // Unsigned arithmetic wraps where a signed product could overflow, which is undefined. Hair 3
    // on face 5 with multiplier 82093 gives 246284.
    return int32_t(uint32_t(hair) * uint32_t(multiplier) + uint32_t(face));
}

}  // namespace

float FurRandom::next() {
    const uint64_t t = x * 0x5DEECE66DULL + 0xBULL;
    const double v = double(int64_t(t) >> 16);
    const double s = std::sin(v);
    uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    x = (t + (bits >> 32)) & ((uint64_t(1) << 48) - 1);
    return float(double(x >> 18) * (1.0 / 1073741824.0));
}

FurRandom FurRandom::streamA(int hair, int face) {
    FurRandom r(wrappedSeed(hair, 82093, face));
    r.next();
    return r;
}

FurRandom FurRandom::streamB(int hair, int face) {
    FurRandom r(wrappedSeed(hair, 84903249, face));
    r.next();
    return r;
}

}  // namespace QUtils
