/*
 * Sizes a homogeneous control net, gives it default knots and copies single rows or columns out as
 * curves. The degrees and last indices set by allocate drive the domain and extraction functions,
 * which index without checks, so the net must be filled before they are called.
 */
#include "geometry/nurbs/eval/ControlNet.h"

namespace QUtils {

void fillIndexKnots(double* knots, int m) {
    for (int i = 0; i <= m; ++i)
        knots[i] = i;
}

// For n = 4 and p = 2, m is 7 and the knots are 0 0 0 1 2 3 3 3.
void fillClampedKnots(double* knots, int n, int p) {
    const int m = n + p + 1;
    for (int i = 0; i <= m; ++i) {
        if (i <= p)
            knots[i] = 0.0;
        else if (i < m - p)
            knots[i] = i - p;
        else
            knots[i] = n - p + 1;
    }
}

namespace {

void fillDefaultKnots(std::vector<double>& knots, int lastPoint, int degree, bool indexRule) {
    // The last knot index is lastPoint + degree + 1 and the fill loops include it, hence one more
    // entry.
    knots.resize(lastPoint + degree + 2);
    if (indexRule)
        fillIndexKnots(knots.data(), lastPoint + degree + 1);
    else
        fillClampedKnots(knots.data(), lastPoint, degree);
}

}  // namespace

void ControlNet::allocate(int uDegree, int vDegree, int rowCount, int columnCount, bool uIndexKnots,
                          bool vIndexKnots) {
    pu = uDegree;
    pv = vDegree;
    lastRow = rowCount - 1;
    lastCol = columnCount - 1;
    mu = pu + rowCount;
    mv = pv + columnCount;
    rows.assign(rowCount, std::vector<HomogeneousPoint>(columnCount, HomogeneousPoint{0.0, 0.0, 0.0, 0.0}));
    fillDefaultKnots(knotsU, lastRow, pu, uIndexKnots);
    fillDefaultKnots(knotsV, lastCol, pv, vIndexKnots);
}

// With 5 points and degree 2 the domain runs from knot 2 to knot 5: 0 to 3 for clamped knots, 2 to
// 5 under the index rule.
void ControlNet::getDomain(double& vStart, double& vEnd, double& uStart, double& uEnd) const {
    vStart = knotsV[pv];
    vEnd = knotsV[mv - pv];
    uStart = knotsU[pu];
    uEnd = knotsU[mu - pu];
}

bool ControlNet::isEvaluable() const {
    return pu >= 1 && pv >= 1 && lastRow >= pu && lastCol >= pv;
}

void extractNetRow(const ControlNet& net, int r, NurbsCurveData& out) {
    out.resize(net.pv, net.lastCol + 1);
    out.points.assign(net.rows[r].begin(), net.rows[r].end());
    out.knots.assign(net.knotsV.begin(), net.knotsV.end());
}

void extractNetColumn(const ControlNet& net, int c, NurbsCurveData& out) {
    out.resize(net.pu, net.lastRow + 1);
    // A column is spread over separate row vectors, so it is gathered point by point, into storage
    // that resize must have provided.
    for (int r = 0; r <= net.lastRow; ++r)
        out.points[r] = net.rows[r][c];
    out.knots.assign(net.knotsU.begin(), net.knotsU.end());
}

}  // namespace QUtils
