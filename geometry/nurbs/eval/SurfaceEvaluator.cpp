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

// A knot vector located at x: the end rule's point index (or -1) and else the span with the
// blend factors of its levels.
struct Located {
    int end;
    deboor::Span span;
    const double* factors;
};

Located locate(const double* knots, int m, int p, int n, double x, double* factors) {
    Located at{deboor::endPointIndex(knots, m, n, x), deboor::Span{0, 0}, factors};
    if (at.end < 0) {
        at.span = deboor::findSpan(knots, m, p, n, x);
        deboor::computeBlendFactorsUnrolled(knots, p, at.span, x, factors);
    }
    return at;
}

Located locate(const IsoCurve& iso, double x, double* factors) {
    return locate(iso.knots.data(), iso.m, iso.p, iso.n, x, factors);
}

Located locate(const std::vector<NurbsCurveData>& curves, double x, double* factors) {
    const NurbsCurveData& c = curves[0];
    return locate(c.knots.data(), c.m, c.p, c.n, x, factors);
}

HomogeneousPoint pointAt(const NurbsCurveData& curve, const Located& at, HomogeneousPoint* scratch) {
    if (at.end >= 0)
        return curve.points[at.end];
    return deboor::evaluateRowWithFactors(curve.p - at.span.s, at.factors,
                                          curve.points.data() + (at.span.k - curve.p), scratch);
}

// The points of count sources from first on at their location, into out. The sources share
// degree and knots, so the levels they take are chosen once for all of them.
void pointsAt(const NurbsCurveData* first, int count, const Located& at, HomogeneousPoint* out,
              HomogeneousPoint* scratch) {
    const int top = at.end >= 0 ? -1 : first[0].p - at.span.s;
    auto fromSpan = [&](const NurbsCurveData& curve) { return curve.points.data() + (at.span.k - curve.p); };
    switch (top) {
    case 3:
        for (int a = 0; a < count; ++a) out[a] = deboor::runLevelsUnrolled<3>(fromSpan(first[a]), at.factors);
        return;
    case 2:
        for (int a = 0; a < count; ++a) out[a] = deboor::runLevelsUnrolled<2>(fromSpan(first[a]), at.factors);
        return;
    default:
        for (int a = 0; a < count; ++a) out[a] = pointAt(first[a], at, scratch);
    }
}

// The iso-curve of degree p located at its parameter, over the sources located at theirs.
HomogeneousPoint pointAt(int p, const Located& at, const std::vector<NurbsCurveData>& sources, const Located& sourceAt,
                         HomogeneousPoint* scratch, HomogeneousPoint* sourceScratch) {
    if (at.end >= 0)
        return pointAt(sources[at.end], sourceAt, sourceScratch);
    const int top = p - at.span.s;
    pointsAt(sources.data() + (at.span.k - p), top + 1, sourceAt, scratch, sourceScratch);
    return deboor::evaluateRowWithFactors(top, at.factors, scratch, scratch);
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
    points.clear();
    factors.clear();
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
    const int maxDegree = std::max(net.pu, net.pv);
    pointBlock = maxDegree + 1;
    factorBlock = maxDegree * (maxDegree + 1) / 2;
    points.resize(2 * pointBlock);
    factors.resize(4 * factorBlock);
}

HomogeneousPoint& SurfaceEvaluator::evalPoint(HomogeneousPoint& out, double u, double v) {
    if (rows.empty()) {
        out = {0.0, 0.0, 0.0, 1.0};
        return out;
    }
    // The rows have the knots and degree of alongV.
    const Located atU = locate(alongU, u, factors.data());
    const Located atV = locate(alongV, v, factors.data() + factorBlock);
    out = pointAt(alongU.p, atU, rows, atV, points.data(), points.data() + pointBlock);
    return out;
}

void SurfaceEvaluator::evalHomogeneous(double u, double v, HomogeneousPoint& point, HomogeneousPoint& du,
                                       HomogeneousPoint& dv) {
    if (rows.empty()) {
        point = {0.0, 0.0, 0.0, 1.0};
        du = dv = {0.0, 0.0, 0.0, 0.0};
        return;
    }
    // The rows have the knots and degree of alongV: one location at v serves both.
    double* f = factors.data();
    const Located atU = locate(alongU, u, f);
    const Located atV = locate(alongV, v, f + factorBlock);
    const Located columnDerivativesAtU = locate(columnDerivatives, u, f + 2 * factorBlock);
    const Located rowDerivativesAtV = locate(rowDerivatives, v, f + 3 * factorBlock);
    HomogeneousPoint* scratch = points.data();
    HomogeneousPoint* sourceScratch = scratch + pointBlock;
    du = pointAt(alongV.p, atV, columnDerivatives, columnDerivativesAtU, scratch, sourceScratch);
    point = pointAt(alongU.p, atU, rows, atV, scratch, sourceScratch);
    dv = pointAt(alongU.p, atU, rowDerivatives, rowDerivativesAtV, scratch, sourceScratch);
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
