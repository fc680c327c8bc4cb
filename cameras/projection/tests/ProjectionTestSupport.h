// What the projection camera tests share: π and a direction check.
#pragma once

#include <gtest/gtest.h>

#include "qutils/Types.h"

namespace projectiontest {

const double pi = 3.14159265358979;

// got is the unit vector along want.
inline void expectDir(const QUtils::Vector& got, const QUtils::Vector& want, float tolerance = 1e-6f) {
    const QUtils::Vector w = QUtils::normalize(want);
    EXPECT_NEAR(got.x, w.x, tolerance);
    EXPECT_NEAR(got.y, w.y, tolerance);
    EXPECT_NEAR(got.z, w.z, tolerance);
}

}  // namespace projectiontest
