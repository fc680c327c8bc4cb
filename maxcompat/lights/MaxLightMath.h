// Small matrix helpers of the package-compatible lights' projections.
#pragma once

#include "qutils/Types.h"

namespace maxlights {

constexpr float PI_F = 3.14159265f;

// The matrix whose rows are r0, r1, r2 (Matrix keeps columns).
inline QUtils::Matrix matrixFromRows(const QUtils::Vector& r0, const QUtils::Vector& r1, const QUtils::Vector& r2) {
    return QUtils::Matrix(QUtils::Vector(r0.x, r1.x, r2.x), QUtils::Vector(r0.y, r1.y, r2.y),
                          QUtils::Vector(r0.z, r1.z, r2.z));
}

}  // namespace maxlights
