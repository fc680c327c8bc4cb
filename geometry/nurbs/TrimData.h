// Trimming data of a NURBS surface, in its parameter plane (first coordinate v, second u).
// TrimCurveData is one trimming curve; TrimRegionData one trim region: an outer boundary and any
// number of inner boundaries, each a list of curves in order. The records own copies of their
// data, so a surface's trims stay valid however the trimming plug-ins they came from change.
#pragma once

#include <vector>

#include "qutils/Types.h"

struct TrimCurveData {
    // Homogeneous control vertices: x / z is the v coordinate, y / z the u coordinate.
    std::vector<QUtils::Vector> cvs;
    std::vector<double> knots;
    int degree = 0;
    // Island or hole, as the curve plug-in's "boundary" marks it; false for packed trims.
    bool boundary = false;
};

typedef std::vector<TrimCurveData> TrimCurveList;

struct TrimRegionData {
    TrimCurveList outerCurves;
    std::vector<TrimCurveList> innerLoops;
};

typedef std::vector<TrimRegionData> TrimRegionList;
