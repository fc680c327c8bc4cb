// The mean of a colour's three channels, as intensity outputs give it.
#pragma once

#include <cmath>

#include "qutils/Types.h"

namespace QUtils {

// (r + g + b) / 3, and finite for every finite colour: channels whose sum passes the float
// range (a range reported as +-FLT_MAX, say) add their thirds instead. Every sum that fits
// gives the plain quotient, bit for bit.
inline float channelMean(const Color& c) {
    const float sum = c.r + c.g + c.b;
    if (std::isfinite(sum)) return sum / 3.0f;
    return c.r / 3.0f + c.g / 3.0f + c.b / 3.0f;
}

}  // namespace QUtils
