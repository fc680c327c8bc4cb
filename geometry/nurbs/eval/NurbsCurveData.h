// One NURBS curve with homogeneous control points: evaluation, derivative curve and the
// knot-insertion split.
#pragma once

#include <vector>

#include "geometry/nurbs/eval/HomogeneousPoint.h"

namespace QUtils {

struct NurbsCurveData {
    std::vector<HomogeneousPoint> points;  // n + 1 points
    int n = 0;                             // last point index
    int m = 0;                             // last knot index, n + p + 1
    int p = 0;                             // degree
    std::vector<double> knots;             // m + 1 values, non-decreasing

    // Sizes the curve for degree p and count points (contents left as they were or zero).
    void resize(int degree, int count);

    // The curve point at x (curves need n >= p). At or beyond the first or last knot (within
    // 1e-12) the result is the first or last control point itself; otherwise de Boor's
    // algorithm, which uses scratch (p + 1 points) and allocates nothing.
    HomogeneousPoint evaluate(double x, HomogeneousPoint* scratch) const;

    // Makes out the derivative curve: degree p − 1, points p·(P[i+1] − P[i]) / (t[i+p+1] − t[i+1]),
    // the knots without the first and the last one. A curve of one point gives no points.
    void derivative(NurbsCurveData& out) const;
};

// Cuts the curve (n >= p >= 0) at t by inserting t until it has multiplicity p + 1: left
// covers [knots[p], t], right [t, knots[m − p]], both share the curve point at t. A t within
// 1e-12 of a knot counts that knot once. left and right are rebuilt; curve is unchanged and
// must be neither of them.
void splitCurveAt(const NurbsCurveData& curve, double t, NurbsCurveData& left, NurbsCurveData& right);

}  // namespace QUtils
