// The search behind the distortion fit: a Nelder–Mead simplex over the six polynomial
// coefficients, deterministic (its random vertices restart with every search) and of a fixed
// number of iterations, so that a frame's fit does not depend on what ran before.
#pragma once

#include "cameras/lens/MeasuredCameraDistortion.h"

namespace QUtils {

// The error that a coefficient set leaves, as the search evaluates it.
class DistortionObjective {
public:
    virtual double error(const double k[LENS_COEFFICIENTS]) = 0;

protected:
    ~DistortionObjective() = default;
};

constexpr int distortionSearchIterations = 220;

// Searches from start (vertex 0; the other six are drawn around the identity) and writes the
// centroid of the last iteration's six best vertices to result. Errors that are not numbers
// rank last and lead to a shrink.
void searchDistortionSimplex(DistortionObjective& objective, const double start[LENS_COEFFICIENTS],
                             double result[LENS_COEFFICIENTS]);

}  // namespace QUtils
