// Parameter values as the materials read them. A value that is not finite passes every range test
// of the shading code (each comparison with NaN is false) and comes out as a NaN direction or
// colour, so it is replaced where it is read, by the parameter's default. Within the renderer's
// range (framework/plugin/SampleCount.h says what it is) every answer is finite.
#pragma once

#include <algorithm>
#include <cmath>

namespace QUtils {

// The value, or the parameter's default when the value is NaN or infinite.
inline float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// A value that must be above 0 (an index of refraction, a scale): the fallback in place of one that
// is not, or is not finite.
inline float positiveOr(float value, float fallback) { return value > 0.0f && std::isfinite(value) ? value : fallback; }

// A softening width at grazing angles: 0 (no softening) for a negative or non-finite value.
inline float softeningWidth(float value) { return std::max(finiteOr(value, 0.0f), 0.0f); }

}  // namespace QUtils
