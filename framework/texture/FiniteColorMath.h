// Colour arithmetic that stays finite for finite inputs where plain float arithmetic would
// overflow or have no real answer, shared by the textures whose inputs or ranges reach the ends
// of the float range.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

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

// A double held within the float range, as a float: values past it saturate at the largest
// float (a NaN stays one).
inline float saturatedFloat(double x) {
    const double largest = std::numeric_limits<float>::max();
    return float(std::clamp(x, -largest, largest));
}

// powf, except where a negative base has no real power (a fractional exponent): there the curve
// is mirrored about 0, -|base|^exponent, so negative colours stay finite and keep their order. A
// power past the float range, 0 to a negative exponent among them, saturates at the largest
// float.
inline float mirroredPower(float base, float exponent) {
    const float power = base < 0.0f && std::trunc(exponent) != exponent ? -std::pow(-base, exponent) : std::pow(base, exponent);
    return std::isinf(power) ? std::copysign(std::numeric_limits<float>::max(), power) : power;
}

}  // namespace QUtils
