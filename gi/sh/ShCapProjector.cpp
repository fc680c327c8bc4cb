/*
 * Turns a cap into SH coefficients by scaling the basis values at its axis with one factor per
 * band. init sizes the buffers and tables once; each project call then recomputes the factors and
 * overwrites the shared result rows.
 */
#include "gi/sh/ShCapProjector.h"

#include <cmath>

namespace QUtils {

namespace {

float clampedAngle(float angle) { return angle > ShCapProjector::minAngle ? angle : ShCapProjector::minAngle; }

}  // namespace

void ShCapProjector::init(int order, float angle) {
    if (capFactors || order < 0) return;
    bandOrder = order;
    capAngle = clampedAngle(angle);
    result.allocate(order);
    basisValues.allocate(order);
    tables.build(order);
    // One entry more than the bands need, because e[1] is written even for order 0.
    capFactors.reset(new float[order + 2]);
    computeCapFactors(capAngle);
}

// e_0 = 1, e_1 = (1 + c) / 2 and Bonnet's recurrence integrated over [c, 1], in single precision.
void ShCapProjector::computeCapFactors(float angle) {
    const float c = std::cos(angle);
    float* e = capFactors.get();
    e[0] = 1.0f;
    e[1] = (1.0f + c) * 0.5f;
    // For l = 1 the second term drops out and e_2 = c (1 + c) / 2; c = 0.5 gives e_1 = 0.75 and
    // e_2 = 0.375.
    for (int l = 1; l <= bandOrder - 1; ++l)
        e[l + 1] = (static_cast<float>(2 * l + 1) * c * e[l] - static_cast<float>(l - 1) * e[l - 1]) /
                   static_cast<float>(l + 2);
}

float* const* ShCapProjector::project(float x, float y, float z, float angle) {
    if (!capFactors) return nullptr;
    capAngle = clampedAngle(angle);
    computeCapFactors(capAngle);
    float* const* basis = basisValues.bands();
    float* const* out = result.bands();
    evalShBasis(x, y, z, tables, bandOrder, basis);
    for (int l = 0; l <= bandOrder; ++l)
        for (int m = -l; m <= l; ++m) out[l][m] = capFactors[l] * basis[l][m];
    return out;
}

void ShCapProjector::release() {
    if (!capFactors) return;
    result.release();
    basisValues.release();
    tables.release();
    capFactors.reset();
    bandOrder = 0;
    capAngle = 0.0f;
}

}  // namespace QUtils
