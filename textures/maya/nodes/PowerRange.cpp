#include "textures/maya/nodes/PowerRange.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace mayanodes {

namespace {

bool isOddOrNoWhole(float n) { return std::fmod(n, 2.0f) != 0.0f; }

// The least and the greatest even whole number in [lo, hi]; false when there is none.
bool evenWholeEnds(float lo, float hi, float& first, float& last) {
    first = std::ceil(lo);
    if (isOddOrNoWhole(first)) first += 1.0f;
    last = std::floor(hi);
    if (isOddOrNoWhole(last)) last -= 1.0f;
    return first <= last;
}

// For a fixed negative base the fractional and odd exponents lie on the mirrored curve
// -|a|^e, monotonic in e, and the even ones on |a|^n, monotonic in n: the ends of the range and
// its outermost even numbers bound them.
void takeNegativeBase(Extent& extent, float a, float eLo, float eHi) {
    if (!(eLo < eHi)) return;
    extent.take(-mirroredPower(-a, eLo));
    extent.take(-mirroredPower(-a, eHi));
    float first, last;
    if (!evenWholeEnds(eLo, eHi, first, last)) return;
    extent.take(mirroredPower(a, first));
    extent.take(mirroredPower(a, last));
}

// The least and the greatest odd whole number in [lo, hi]; false when there is none. Floats of
// 2^24 and more in size are all even.
bool oddWholeEnds(float lo, float hi, float& first, float& last) {
    constexpr float largestOdd = 16777215.0f;
    first = std::ceil(std::max(lo, -largestOdd));
    if (std::fmod(first, 2.0f) == 0.0f) first += 1.0f;
    last = std::floor(std::min(hi, largestOdd));
    if (std::fmod(last, 2.0f) == 0.0f) last -= 1.0f;
    return first <= last;
}

// -0 takes -0^n (-0, or -inf below 0) at odd whole exponents and +0^e, which falls with e, at
// every other: the ends of the range and its outermost odd numbers bound them.
void takeNegativeZero(Extent& extent, float eLo, float eHi) {
    if (!(eLo < eHi)) return;
    extent.take(mirroredPower(0.0f, eLo));
    extent.take(mirroredPower(0.0f, eHi));
    float first, last;
    if (!oddWholeEnds(eLo, eHi, first, last)) return;
    extent.take(mirroredPower(-0.0f, first));
    extent.take(mirroredPower(-0.0f, last));
}

}  // namespace

Extent powerExtent(float aLo, float aHi, float eLo, float eHi) {
    Extent extent;
    if (std::isnan(aLo) || std::isnan(aHi) || std::isnan(eLo) || std::isnan(eHi)) {
        extent.take(std::numeric_limits<float>::quiet_NaN());
        return extent;
    }
    if (aLo > aHi) std::swap(aLo, aHi);
    if (eLo > eHi) std::swap(eLo, eHi);
    // For a fixed exponent the power is monotonic in the base on each side of 0, so the ends
    // and the bases closest to 0 on either side bound it: the negative float nearest 0, -0 and 0.
    float bases[5] = {aLo, aHi};
    int count = 2;
    if (aLo < 0.0f && aHi >= 0.0f) {
        bases[count++] = -std::numeric_limits<float>::denorm_min();
        bases[count++] = -0.0f;
    }
    if (aLo <= 0.0f && aHi > 0.0f) bases[count++] = 0.0f;
    for (int i = 0; i < count; ++i) {
        extent.take(mirroredPower(bases[i], eLo));
        extent.take(mirroredPower(bases[i], eHi));
        if (bases[i] < 0.0f) takeNegativeBase(extent, bases[i], eLo, eHi);
        else if (bases[i] == 0.0f && std::signbit(bases[i])) takeNegativeZero(extent, eLo, eHi);
    }
    return extent;
}

Extent gammaExtent(float cLo, float cHi, float gLo, float gHi) {
    Extent extent;
    if (std::isnan(gLo) || std::isnan(gHi)) {
        extent.take(std::numeric_limits<float>::quiet_NaN());
        return extent;
    }
    if (gLo > gHi) std::swap(gLo, gHi);
    // Gammas below the least one that counts give 0; 1 / g falls as g grows.
    constexpr float leastGamma = 1e-6f;
    if (gLo < leastGamma) extent.take(gammaCorrected(cLo, gLo));
    if (gHi < leastGamma) return extent;
    const Extent powers = powerExtent(cLo, cHi, 1.0f / gHi, 1.0f / std::max(gLo, leastGamma));
    if (powers.unbounded) return powers;
    extent.take(powers.lo);
    extent.take(powers.hi);
    return extent;
}

}  // namespace mayanodes
