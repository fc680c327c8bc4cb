// Small helpers of the measured-BRDF code: the circle constant the tables are written with, and
// the conversion of a table coordinate to an index that stays in range whatever the input.
#pragma once

#include <cmath>

namespace QUtils {
namespace sampled {

constexpr float pi = 3.1415927f;
constexpr float halfPi = 1.5707964f;
constexpr float twoPi = 6.2831855f;

// floor(t) held to 0 .. n - 1 (n at least 1); NaN gives 0.
inline int heldIndex(float t, int n) {
    if (!(t >= 0.0f)) return 0;
    if (t >= float(n - 1)) return n - 1;
    return int(t);
}

}  // namespace sampled
}  // namespace QUtils
