// Comparisons of homogeneous points for the evaluation tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geometry/nurbs/eval/HomogeneousPoint.h"

namespace nurbsevaltest {

inline bool samePoint(const QUtils::HomogeneousPoint& a, const QUtils::HomogeneousPoint& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// |a − b| within tolerance times the larger of 1 and |b|, per coordinate.
inline void expectClose(const QUtils::HomogeneousPoint& a, const QUtils::HomogeneousPoint& b, double tolerance) {
    const double ref[4] = {b.x, b.y, b.z, b.w};
    const double got[4] = {a.x, a.y, a.z, a.w};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], ref[i], tolerance * std::max(1.0, std::fabs(ref[i]))) << "coordinate " << i;
}

}  // namespace nurbsevaltest
