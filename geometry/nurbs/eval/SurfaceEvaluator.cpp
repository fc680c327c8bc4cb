#include "geometry/nurbs/eval/SurfaceEvaluator.h"

#include <algorithm>
#include <cmath>

#include "geometry/nurbs/eval/DeBoor.h"

namespace QUtils {

namespace {

void initIso(IsoCurve& iso, int degree, int lastPoint, const std::vector<double>& knots) {
    iso.p = degree;
    iso.n = lastPoint;
    iso.m = lastPoint + degree + 1;
    iso.knots = knots;
}

// (H.xyz − P·H.w) / W in single precision: the derivative of the projected surface from the
// homogeneous derivative H, the projected point P and the point's weight W.
Vector rationalDerivative(const HomogeneousPoint& h, const Vector& point, float weight) {
    const float hw = float(h.w);
    return Vector((float(h.x) - point.x * hw) / weight, (float(h.y) - point.y * hw) / weight,
                  (float(h.z) - point.z * hw) / weight);
}

}  // namespace

void SurfaceEvaluator::build(const ControlNet& net) {
    rows.clear();
    rowDerivatives.clear();
    columnDerivatives.clear();
    alongU = IsoCurve();
    alongV = IsoCurve();
    scratch.clear();
    if (!net.isEvaluable())
        return;

    rows.resize(net.lastRow + 1);
    rowDerivatives.resize(net.lastRow + 1);
    for (int r = 0; r <= net.lastRow; ++r) {
        extractNetRow(net, r, rows[r]);
        rows[r].derivative(rowDerivatives[r]);
    }
    columnDerivatives.resize(net.lastCol + 1);
    NurbsCurveData column;
    for (int c = 0; c <= net.lastCol; ++c) {
        extractNetColumn(net, c, column);
        column.derivative(columnDerivatives[c]);
    }
    initIso(alongU, net.pu, net.lastRow, net.knotsU);
    initIso(alongV, net.pv, net.lastCol, net.knotsV);
    scratchBlock = std::max(net.pu, net.pv) + 1;
    scratch.resize(2 * scratchBlock);
}

// All source curves share degree and knots, so their end rule or span is found once.
HomogeneousPoint SurfaceEvaluator::evalIso(const IsoCurve& iso, const std::vector<NurbsCurveData>& sources,
                                           double param, double x) {
    const NurbsCurveData& first = sources[0];
    const int sourceEnd = deboor::endPointIndex(first.knots.data(), first.m, first.n, param);
    const deboor::Span sourceSpan =
        sourceEnd >= 0 ? deboor::Span{0, 0} : deboor::findSpan(first.knots.data(), first.m, first.p, first.n, param);
    HomogeneousPoint* sourceScratch = scratch.data() + scratchBlock;
    auto controlPoint = [&](int k) {
        const NurbsCurveData& curve = sources[k];
        if (sourceEnd >= 0)
            return curve.points[sourceEnd];
        return deboor::evaluateInSpan(curve.knots.data(), curve.p, sourceSpan, param,
                                      [&curve](int i) { return curve.points[i]; }, sourceScratch);
    };

    const int end = deboor::endPointIndex(iso.knots.data(), iso.m, iso.n, x);
    if (end >= 0)
        return controlPoint(end);
    const deboor::Span span = deboor::findSpan(iso.knots.data(), iso.m, iso.p, iso.n, x);
    return deboor::evaluateInSpan(iso.knots.data(), iso.p, span, x, controlPoint, scratch.data());
}

HomogeneousPoint& SurfaceEvaluator::evalPoint(HomogeneousPoint& out, double u, double v) {
    out = rows.empty() ? HomogeneousPoint{0.0, 0.0, 0.0, 1.0} : evalIso(alongU, rows, v, u);
    return out;
}

void SurfaceEvaluator::evalHomogeneous(double u, double v, HomogeneousPoint& point, HomogeneousPoint& du,
                                       HomogeneousPoint& dv) {
    if (rows.empty()) {
        point = {0.0, 0.0, 0.0, 1.0};
        du = dv = {0.0, 0.0, 0.0, 0.0};
        return;
    }
    du = evalIso(alongV, columnDerivatives, u, v);
    point = evalIso(alongU, rows, v, u);
    dv = evalIso(alongU, rowDerivatives, v, u);
}

void SurfaceEvaluator::evalNormalAndDerivatives(double u, double v, Vector& normal, Vector& dPdu, Vector& dPdv) {
    HomogeneousPoint h, hu, hv;
    evalHomogeneous(u, v, h, hu, hv);
    Vector point;
    projectHomogeneous(h, point);
    const float weight = float(h.w);
    dPdu = rationalDerivative(hu, point, weight);
    dPdv = rationalDerivative(hv, point, weight);

    // Products in double precision from the single-precision components.
    const Vector n(float(double(dPdu.y) * dPdv.z - double(dPdu.z) * dPdv.y),
                   float(double(dPdu.z) * dPdv.x - double(dPdu.x) * dPdv.z),
                   float(double(dPdu.x) * dPdv.y - double(dPdu.y) * dPdv.x));
    const float lengthSqr = n.x * n.x + n.y * n.y + n.z * n.z;
    normal = lengthSqr > 0.0f ? n / std::sqrt(lengthSqr) : Vector();
}

}  // namespace QUtils
