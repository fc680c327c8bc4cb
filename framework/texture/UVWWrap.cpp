/*
 * Folds one coordinate into its period and decides whether crop and coverage admit it. Coverage
 * within 1e-6 of 1 counts as full and skips the division.
 */
#include "framework/texture/UVWWrap.h"

#include <cmath>

namespace {

inline bool inRange(float x, float lo, float hi) { return x >= lo && x <= hi; }

// A coverage of 0 covers no point: the point is invalid and its coordinate, which would be
// 0 / 0 or infinite, is 0 for those who read it without the flag (the uvw_coords output).
inline float finiteOrZero(float covered) { return std::isfinite(covered) ? covered : 0.0f; }

float wrapIntegerBoundary(float x, int wrap, int crop, float coverage, bool fullCoverage, bool& valid) {
    // Tests the coordinate before wrapping, so with crop on 1.2 is invalid although it would wrap
    // to 0.2.
    if (crop && !inRange(x, 0.0f, 1.0f)) valid = false;
    if (fullCoverage) {
        if (wrap == 2) {
            float m = 2.0f * (x - std::floor(x));
            return m > 1.0f ? 2.0f - m : m;
        }
        return wrap == 1 ? x - std::floor(x) : x;
    }
    // Partial coverage repeats in every period, whatever wrap says. At coverage 0.5, 0.3 becomes
    // 0.6 and is valid; 0.7 becomes 1.4 and is not.
    const float covered = (x - std::floor(x)) / coverage;
    if (!inRange(covered, 0.0f, 1.0f)) valid = false;
    return finiteOrZero(covered);
}

float wrapHalfBoundary(float x, int wrap, int crop, float coverage, bool fullCoverage, bool& valid) {
    if (crop && !inRange(x, -0.5f, 0.5f)) valid = false;
    if (fullCoverage) return wrap != 0 ? (x + 0.5f) - std::floor(x + 0.5f) - 0.5f : x;
    const float covered = (x + 0.5f - std::floor(x + 0.5f)) / coverage - 0.5f;
    if (!inRange(covered, -0.5f, 0.5f)) valid = false;
    return finiteOrZero(covered);
}

}  // namespace

float wrapCropComponent(float x, int wrap, int crop, float coverage, int wrapMode, bool& valid) {
    const bool fullCoverage = std::fabs(coverage - 1.0f) < 1e-6f;
    if (wrapMode != 0) return wrapIntegerBoundary(x, wrap, crop, coverage, fullCoverage, valid);
    return wrapHalfBoundary(x, wrap, crop, coverage, fullCoverage, valid);
}

float mirrorCentred(float x) {
    // Reduces x to 0..2, then folds the upper half back: 1.25 gives 0.75, and -0.3 becomes 1.7,
    // then 0.3.
    const float m = 2.0f * (x / 2.0f - std::floor(x / 2.0f));
    return m > 1.0f ? 2.0f - m : m;
}
