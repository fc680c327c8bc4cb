// The homogeneous control net of a rational B-spline surface (or of one cell of it), its
// default knot vectors, and the extraction of its rows and columns as curves.
#pragma once

#include <vector>

#include "geometry/nurbs/eval/HomogeneousPoint.h"
#include "geometry/nurbs/eval/NurbsCurveData.h"

namespace QUtils {

// rows[r][c]: the row index r runs in u, the column index c in v, so a row is a curve along v
// and a column a curve along u. The domain is [knotsU[pu], knotsU[mu − pu]] in u and
// [knotsV[pv], knotsV[mv − pv]] in v. A fresh net has no rows and no knots.
struct ControlNet {
    std::vector<std::vector<HomogeneousPoint>> rows;  // lastRow + 1 rows of lastCol + 1 points
    int pu = 0;                                       // degree in u
    int pv = 0;                                       // degree in v
    int lastRow = -1;
    int lastCol = -1;
    int mu = -1;                  // last knot index in u, lastRow + pu + 1
    int mv = -1;                  // last knot index in v, lastCol + pv + 1
    std::vector<double> knotsU;   // mu + 1 values
    std::vector<double> knotsV;   // mv + 1 values

    // Sizes the net for the degrees and counts, dropping what it held; the points are zero.
    // Each knot vector gets the index rule when its flag is set, else the clamped uniform rule.
    void allocate(int uDegree, int vDegree, int rowCount, int columnCount, bool uIndexKnots, bool vIndexKnots);

    void getDomain(double& vStart, double& vEnd, double& uStart, double& uEnd) const;

    // What evaluation and splitting need: a degree of at least 1 and more control points than
    // the degree in each direction.
    bool isEvaluable() const;
};

// Index rule: knots[i] = i for i = 0 .. m.
void fillIndexKnots(double* knots, int m);

// Clamped uniform rule for last point index n and degree p (m = n + p + 1): 0 up to index p,
// then i − p, and n − p + 1 from index m − p (= n + 1) on.
void fillClampedKnots(double* knots, int n, int p);

// Row r as a curve along v (degree pv, knotsV); column c as a curve along u (degree pu, knotsU).
void extractNetRow(const ControlNet& net, int r, NurbsCurveData& out);
void extractNetColumn(const ControlNet& net, int c, NurbsCurveData& out);

}  // namespace QUtils
