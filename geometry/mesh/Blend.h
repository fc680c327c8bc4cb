// The value a fraction f of the way from a to b, as motion intervals blend their two ends.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

inline Vector blend(const Vector& a, const Vector& b, float f) { return a * (1.0f - f) + b * f; }
inline float blend(float a, float b, float f) { return a * (1.0f - f) + b * f; }

}  // namespace QUtils
