// Comparisons of colours and vectors within single-precision rounding.
#pragma once

#include <gtest/gtest.h>

#include "qutils/Types.h"

// Compares colours and vectors one component at a time with non-fatal checks, so a single call
// reports every component that is off and the test carries on.
inline void expectColorNear(const QUtils::AColor& actual, const QUtils::AColor& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.color.r, expected.color.r, tolerance);
    EXPECT_NEAR(actual.color.g, expected.color.g, tolerance);
    EXPECT_NEAR(actual.color.b, expected.color.b, tolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, tolerance);
}

// The tolerance is absolute: near 1000 adjacent floats lie about 6e-5 apart, so there the default
// accepts only equal values.
inline void expectVectorNear(const QUtils::Vector& actual, const QUtils::Vector& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
