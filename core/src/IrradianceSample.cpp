// Packed irradiance colours.
#include "qutils/IrradianceSample.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

// The largest exponent the byte e + 128 holds.
constexpr int maxExponent = 127;

uint32_t packChannel(float channel, float scale) {
    const float scaled = std::min(std::max(std::trunc(channel * scale), -127.0f), 127.0f);
    return uint32_t(uint8_t(int8_t(scaled)));
}

float unpackChannel(uint32_t word, int shift, int exponent) {
    return std::ldexp(float(int8_t(uint8_t(word >> shift))), exponent);
}

}  // namespace

uint32_t encodeIrradiance(const Color& c) {
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b)) return 0;
    const float m = std::max(std::fabs(c.r), std::max(std::fabs(c.g), std::fabs(c.b)));
    if (m < 1e-32f) return 0;
    int e = 0;
    const float f = std::frexp(m, &e);
    // From 2^127 on the exponent byte would wrap to a tiny value: it stays at 255 and the
    // mantissas are held at +-127, the largest colour a word holds.
    const float s = e > maxExponent ? std::ldexp(1.0f, 7 - maxExponent) : f * 128.0f / m;
    e = std::min(e, maxExponent);
    return packChannel(c.r, s) | packChannel(c.g, s) << 8 | packChannel(c.b, s) << 16 | uint32_t(e + 128) << 24;
}

Color decodeIrradiance(uint32_t word) {
    const int exponent = int(word >> 24) - 135;
    return Color(unpackChannel(word, 0, exponent), unpackChannel(word, 8, exponent),
                 unpackChannel(word, 16, exponent));
}

}  // namespace QUtils
