/*
 * Converts a hit colour to and from its compact form, losing precision mostly in the smaller
 * components.
 */
#include "gi/sh/ShIndexPair.h"

#include <cmath>

namespace QUtils {

void packShColor(const Color& c, ShIndexPair& pair) {
    const float m = std::fmax(std::fabs(c.r), std::fmax(std::fabs(c.g), std::fabs(c.b)));
    if (double(m) < 1e-32) {
        pair.red = pair.green = pair.blue = 0;
        pair.exponent = 0;
        return;
    }
    int e = 0;
    const float f = std::frexp(m, &e);
    // Because f is below 1, mantissas stay under 128 in magnitude: 3.0 = 0.75 * 2^2 gives 96,
    // exponent 130.
    const float s = f * 128.0f / m;
    pair.red = int8_t(int(c.r * s));
    pair.green = int8_t(int(c.g * s));
    pair.blue = int8_t(int(c.b * s));
    pair.exponent = uint8_t(e + 128);
}

Color unpackShColor(const ShIndexPair& pair) {
    // Undoes the bias of 128 and the mantissa factor 2^7.
    const float scale = std::ldexp(1.0f, int(pair.exponent) - 135);
    return Color(float(pair.red) * scale, float(pair.green) * scale, float(pair.blue) * scale);
}

}  // namespace QUtils
