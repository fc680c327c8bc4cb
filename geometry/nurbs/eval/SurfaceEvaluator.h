// Points, partial derivatives and normals of a rational B-spline surface: de Boor's algorithm
// applied as a tensor product on the homogeneous net, with the derivative curves of the rows
// and columns made once when the evaluator is built. One evaluator per render thread: an
// evaluation writes the evaluator's scratch points, takes no lock and allocates nothing.
#pragma once

#include <vector>

#include "geometry/nurbs/eval/ControlNet.h"
#include "geometry/nurbs/eval/HomogeneousPoint.h"
#include "geometry/nurbs/eval/NurbsCurveData.h"
#include "qutils/Types.h"

namespace QUtils {

// A curve of the surface at a fixed parameter of the other direction: control point k is curve
// k of a source array (rows, row or column derivatives) evaluated at that parameter, made only
// when the span needs it. The source curves of one array share degree and knots, so the span
// and blend factors at the parameter are found once for all of them.
struct IsoCurve {
    int p = 0;                  // degree
    int n = -1;                 // last control-point index
    int m = -1;                 // last knot index, n + p + 1
    std::vector<double> knots;  // m + 1 values
};

class SurfaceEvaluator {
public:
    // Copies what evaluation needs of the net. A net that is not ControlNet::isEvaluable
    // leaves the evaluator empty: it then gives the origin, zero derivatives and a zero normal.
    void build(const ControlNet& net);

    // The homogeneous point S(u, v), written to out; (u, v) within the net's domain.
    HomogeneousPoint& evalPoint(HomogeneousPoint& out, double u, double v);

    // The homogeneous point and its partial derivatives, in double precision.
    void evalHomogeneous(double u, double v, HomogeneousPoint& point, HomogeneousPoint& du, HomogeneousPoint& dv);

    // The unit normal dPdu × dPdv and the derivatives of the Euclidean surface, in single
    // precision. Where the cross product is zero (a pole or a collapsed edge) the normal is the
    // zero vector, so that the caller can fall back to a normal of its own.
    void evalNormalAndDerivatives(double u, double v, Vector& normal, Vector& dPdu, Vector& dPdv);

private:
    std::vector<NurbsCurveData> rows;               // along v, one per row
    std::vector<NurbsCurveData> rowDerivatives;     // d/dv of each row
    std::vector<NurbsCurveData> columnDerivatives;  // d/du of each column
    IsoCurve alongU;                                // degree pu, knotsU: points and d/dv
    IsoCurve alongV;                                // degree pv, knotsV: d/du
    // Scratch of one evaluation: two blocks of maxDegree + 1 points (the iso-curve and its
    // source curves), four blocks of blend factors (one per knot vector and parameter).
    std::vector<HomogeneousPoint> points;
    std::vector<double> factors;
    int pointBlock = 0;
    int factorBlock = 0;
};

}  // namespace QUtils
