// The surface of a GeomStaticNURBS at one motion-sample time: its control-vertex grid, weights
// and given knot lists, read from the plug-in's parameters at that time. The knot vectors follow
// from these lists together with the surface's degrees and direction types when a control net
// is made of the keyframe.
#pragma once

#include <vector>

#include "qutils/Types.h"

namespace QUtils {
class QuilParameterList;
}

struct NurbsKeyframeData {
    double time = 0.0;  // exactly as requested
    // Rows run over u, the position within a row over v. Vectors are weighted coordinates.
    std::vector<std::vector<QUtils::Vector>> cvs;
    std::vector<std::vector<double>> weights;
    // Leading knot values given for each direction; may be empty.
    std::vector<double> uKnots;
    std::vector<double> vKnots;

    // Fills the record from "cvs", "weights", "uKnots" and "vKnots" (lists of lists for the
    // grid) at time; a parameter the list lacks reads as empty. A grid whose rows or weights do
    // not match the first row of cvs prints "Mistake in NURBS.\n" on standard output and is left
    // empty; the knots are read all the same.
    void read(double time, QUtils::QuilParameterList* params);
};
