// Vector comparison for the mesh tests: each component within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include "qutils/Types.h"

namespace meshtest {

inline void expectNear(const QUtils::Vector& a, const QUtils::Vector& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace meshtest
