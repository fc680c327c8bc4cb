#include "geometry/nurbs/eval/NetSplit.h"

namespace QUtils {

namespace {

// The curves of one split, reused from row to row (or column to column).
struct SplitCurves {
    NurbsCurveData whole, left, right;
};

}  // namespace

void splitNetInV(const ControlNet& net, ControlNet& lower, ControlNet& upper, double t) {
    SplitCurves curves;
    for (int r = 0; r <= net.lastRow; ++r) {
        extractNetRow(net, r, curves.whole);
        splitCurveAt(curves.whole, t, curves.left, curves.right);
        if (r == 0) {
            lower.allocate(net.pu, net.pv, net.lastRow + 1, curves.left.n + 1, false, false);
            upper.allocate(net.pu, net.pv, net.lastRow + 1, curves.right.n + 1, false, false);
            lower.knotsV = curves.left.knots;
            upper.knotsV = curves.right.knots;
        }
        lower.rows[r] = curves.left.points;
        upper.rows[r] = curves.right.points;
    }
    lower.knotsU = net.knotsU;
    upper.knotsU = net.knotsU;
}

void splitNetInU(const ControlNet& net, ControlNet& lower, ControlNet& upper, double t) {
    SplitCurves curves;
    for (int c = 0; c <= net.lastCol; ++c) {
        extractNetColumn(net, c, curves.whole);
        splitCurveAt(curves.whole, t, curves.left, curves.right);
        if (c == 0) {
            lower.allocate(net.pu, net.pv, curves.left.n + 1, net.lastCol + 1, false, false);
            upper.allocate(net.pu, net.pv, curves.right.n + 1, net.lastCol + 1, false, false);
            lower.knotsU = curves.left.knots;
            upper.knotsU = curves.right.knots;
        }
        for (int r = 0; r <= curves.left.n; ++r)
            lower.rows[r][c] = curves.left.points[r];
        for (int r = 0; r <= curves.right.n; ++r)
            upper.rows[r][c] = curves.right.points[r];
    }
    lower.knotsV = net.knotsV;
    upper.knotsV = net.knotsV;
}

void splitNetInVAtMiddle(const ControlNet& net, ControlNet& lower, ControlNet& upper) {
    splitNetInV(net, lower, upper, (net.knotsV[net.pv] + net.knotsV[net.mv - net.pv]) / 2);
}

void splitNetInUAtMiddle(const ControlNet& net, ControlNet& lower, ControlNet& upper) {
    splitNetInU(net, lower, upper, (net.knotsU[net.pu] + net.knotsU[net.mu - net.pu]) / 2);
}

}  // namespace QUtils
