#include "geometry/nurbs/eval/NetSplit.h"

namespace QUtils {

namespace {

// Line i of the net: row i (a curve along v) for a split in v, column i (along u) for one in u.
void extractLine(const ControlNet& net, int i, bool inU, NurbsCurveData& out) {
    if (inU)
        extractNetColumn(net, i, out);
    else
        extractNetRow(net, i, out);
}

// Sizes a half for the split direction's new point count and gives it the half's knots there.
void allocateHalf(const ControlNet& net, const NurbsCurveData& line, bool inU, ControlNet& half) {
    if (inU) {
        half.allocate(net.pu, net.pv, line.n + 1, net.lastCol + 1, false, false);
        half.knotsU = line.knots;
    } else {
        half.allocate(net.pu, net.pv, net.lastRow + 1, line.n + 1, false, false);
        half.knotsV = line.knots;
    }
}

void storeLine(const NurbsCurveData& line, int i, bool inU, ControlNet& half) {
    if (inU) {
        for (int r = 0; r <= line.n; ++r)
            half.rows[r][i] = line.points[r];
    } else {
        half.rows[i] = line.points;
    }
}

// Every line across the split direction cut as a curve at t; the other direction's knots
// are kept.
void splitNet(const ControlNet& net, ControlNet& lower, ControlNet& upper, double t, bool inU) {
    NurbsCurveData whole, left, right;  // reused from line to line
    const int lineCount = (inU ? net.lastCol : net.lastRow) + 1;
    for (int i = 0; i < lineCount; ++i) {
        extractLine(net, i, inU, whole);
        splitCurveAt(whole, t, left, right);
        if (i == 0) {
            allocateHalf(net, left, inU, lower);
            allocateHalf(net, right, inU, upper);
        }
        storeLine(left, i, inU, lower);
        storeLine(right, i, inU, upper);
    }
    if (inU) {
        lower.knotsV = upper.knotsV = net.knotsV;
    } else {
        lower.knotsU = upper.knotsU = net.knotsU;
    }
}

}  // namespace

void splitNetInV(const ControlNet& net, ControlNet& lower, ControlNet& upper, double t) {
    splitNet(net, lower, upper, t, false);
}

void splitNetInU(const ControlNet& net, ControlNet& lower, ControlNet& upper, double t) {
    splitNet(net, lower, upper, t, true);
}

void splitNetInVAtMiddle(const ControlNet& net, ControlNet& lower, ControlNet& upper) {
    splitNetInV(net, lower, upper, (net.knotsV[net.pv] + net.knotsV[net.mv - net.pv]) / 2);
}

void splitNetInUAtMiddle(const ControlNet& net, ControlNet& lower, ControlNet& upper) {
    splitNetInU(net, lower, upper, (net.knotsU[net.pu] + net.knotsU[net.mu - net.pu]) / 2);
}

}  // namespace QUtils
