// Flatness measures of the domain subdivision. The trim tessellation needs, beyond the error of
// a point against a chord, the mapping of parameter points onto the surface.
#pragma once

#include "qutils/Types.h"

namespace QUtils {

class FlatnessEvaluator {
public:
    // Error of the point c between the chord ends a and b.
    virtual double flatnessError(const Vector& a, const Vector& b, const Vector& c) = 0;
    // The errors of c and d between the same chord ends, as flatnessError gives them; a measure
    // may override it to work out what the two share once.
    virtual void flatnessErrors(const Vector& a, const Vector& b, const Vector& c, const Vector& d, double& errorC,
                                double& errorD);
    virtual ~FlatnessEvaluator();
};

class TrimsFlatnessEvaluatorInterface : public FlatnessEvaluator {
public:
    // The surface point at the homogeneous parameter point p = (x, y, w): v = x / w, u = y / w.
    virtual void surfacePoint(Vector& out, const Vector& p) = 0;
};

}  // namespace QUtils
