/*
 * Splits the basis evaluation into a table build that holds every square root and a per-direction
 * step that only multiplies and adds. Bands must be filled upward, since band l reads bands l - 1
 * and l - 2 of the same output.
 */
#include "gi/sh/ShBasis.h"

#include <cmath>

namespace QUtils {

void ShRecurrenceTables::build(int order) {
    a.allocate(order);
    b.allocate(order);
    if (order < 0) return;
    a.at(0, 0) = shY00;
    if (order < 1) return;
    a.at(1, 0) = static_cast<float>(static_cast<double>(shY00) * 1.7320508075688772);
    // This entry and each a(l, l) below are negative, so every step up in |m| flips the sign: the
    // Condon-Shortley phase enters here.
    a.at(1, 1) = -a.at(1, 0);
    for (int l = 2; l <= order; ++l) {
        const double dl = l;
        const double l2 = dl * dl;
        a.at(l, l) = static_cast<float>(-std::sqrt((2.0 * dl + 1.0) / (2.0 * dl)));
        a.at(l, 0) = static_cast<float>(std::sqrt(4.0 * l2 - 1.0) / dl);
        b.at(l, 0) = static_cast<float>((1.0 / dl - 1.0) * std::sqrt((2.0 * dl + 1.0) / (2.0 * dl - 3.0)));
        for (int j = 1; j <= l - 1; ++j) {
            const double j2 = static_cast<double>(j) * j;
            a.at(l, j) = static_cast<float>(std::sqrt((4.0 * l2 - 1.0) / (l2 - j2)));
            // For j = l - 1 the factor (l - 1)^2 - j^2 is zero, so b vanishes and evalShBasis can
            // leave that term out.
            b.at(l, j) = static_cast<float>(-std::sqrt((2.0 * dl + 1.0) * ((dl - 1.0) * (dl - 1.0) - j2) /
                                                       ((2.0 * dl - 3.0) * (l2 - j2))));
        }
    }
}

void ShRecurrenceTables::release() {
    a.release();
    b.release();
}

void evalShBasis(float x, float y, float z, const float* const* A, const float* const* B, int order,
                 float* const* Y) {
    Y[0][0] = A[0][0];
    if (order < 1) return;
    Y[1][0] = A[1][0] * z;
    Y[1][-1] = A[1][1] * y;
    Y[1][1] = A[1][1] * x;
    for (int l = 2; l <= order; ++l) {
        const float* a = A[l];
        const float* b = B[l];
        const float* prev = Y[l - 1];
        const float* prev2 = Y[l - 2];
        float* row = Y[l];
        const int k = l - 1;
        // The two outermost functions of a band come from the outermost pair of the band below
        // (a rotation by phi), the next pair from it alone, the rest from the two bands below.
        row[l] = (prev[k] * x - prev[-k] * y) * a[l];
        row[-l] = (prev[k] * y + prev[-k] * x) * a[l];
        row[k] = a[k] * z * prev[k];
        row[-k] = a[k] * z * prev[-k];
        row[0] = a[0] * z * prev[0] + b[0] * prev2[0];
        // Stops at l - 2, the last m that band l - 2 has; for l = 2 the loop is empty.
        for (int j = 1; j <= l - 2; ++j) {
            row[j] = a[j] * z * prev[j] + b[j] * prev2[j];
            row[-j] = a[j] * z * prev[-j] + b[j] * prev2[-j];
        }
    }
}

}  // namespace QUtils
