// The side and fold margin a reflection policy gets from the shaded side.
#pragma once

#include <algorithm>
#include <cmath>

#include "materials/main/core/ShadingMath.h"

namespace QUtils {

// -1, 0 or +1: the sign of a.b (double precision).
inline float signOfDot(const Vector& a, const Vector& b) {
    const double d = preciseDot(a, b);
    return d > 0.0 ? 1.0f : (d < 0.0 ? -1.0f : 0.0f);
}

// min(|a.b|, limit): the fold margin, never wider than how far the direction stands off the
// plane.
inline float foldMargin(const Vector& a, const Vector& b, float limit) {
    return std::min(float(std::fabs(preciseDot(a, b))), limit);
}

}  // namespace QUtils
