/*
 * Sizes, evaluates, differentiates and splits a single NURBS curve on top of the shared de Boor
 * routines. Evaluation and splitting both locate the parameter with findSpan and then run the same
 * insertions; evaluation keeps only the final point, while the split also keeps the outer points
 * of each level.
 */
#include "geometry/nurbs/eval/NurbsCurveData.h"

#include <algorithm>

#include "geometry/nurbs/eval/DeBoor.h"

namespace QUtils {

void NurbsCurveData::resize(int degree, int count) {
    p = degree;
    n = count - 1;
    m = n + p + 1;
    points.resize(count);
    knots.resize(m + 1);
}

HomogeneousPoint NurbsCurveData::evaluate(double x, HomogeneousPoint* scratch) const {
    const int end = deboor::endPointIndex(knots.data(), m, n, x);
    if (end >= 0)
        return points[end];
    const deboor::Span span = deboor::findSpan(knots.data(), m, p, n, x);
    return deboor::evaluateInSpan(knots.data(), p, span, x, [this](int i) { return points[i]; }, scratch);
}

void NurbsCurveData::derivative(NurbsCurveData& out) const {
    // The sizes still satisfy m = n + p + 1: (n − 1) + (p − 1) + 1 = n + p − 1.
    out.p = p - 1;
    out.n = n - 1;
    out.m = n + p - 1;
    out.points.resize(n > 0 ? n : 0);
    for (int i = 0; i < n; ++i) {
        // For a cubic on knots 0,0,0,0,1,1,1,1 each of the three scales is 3 / (1 − 0) = 3.
        const double scale = p / (knots[i + p + 1] - knots[i + 1]);
        const HomogeneousPoint& a = points[i];
        const HomogeneousPoint& b = points[i + 1];
        out.points[i] = {scale * (b.x - a.x), scale * (b.y - a.y), scale * (b.z - a.z), scale * (b.w - a.w)};
    }
    out.knots.assign(knots.begin() + 1, knots.end() - 1);
}

void splitCurveAt(const NurbsCurveData& curve, double t, NurbsCurveData& left, NurbsCurveData& right) {
    const int p = curve.p;
    const int n = curve.n;
    const double* knots = curve.knots.data();
    const deboor::Span span = deboor::findSpan(knots, curve.m, p, n, t);
    const int k = span.k;
    const int s = span.s;
    const int top = p - s;

    // The same cubic cut at 0.5 has k = 3 and s = 0: left gets 4 points and knots 0,0,0,0 and four
    // times 0.5, right 4 points and 0.5 four times, then 1,1,1,1.
    left.resize(p, k - s + 1);
    std::copy(knots, knots + k - s + 1, left.knots.begin());
    std::fill(left.knots.begin() + (k - s + 1), left.knots.end(), t);
    right.resize(p, n - k + p + 1);
    std::fill(right.knots.begin(), right.knots.begin() + (p + 1), t);
    std::copy(knots + k + 1, knots + curve.m + 1, right.knots.begin() + (p + 1));

    // The insertions run in place in left's last top + 1 points: after them those hold the
    // first point of every level (left's new points); the last point of every level (right's
    // new points, in reverse) is taken as the level is made.
    std::copy(curve.points.begin(), curve.points.begin() + (k - s + 1), left.points.begin());
    // Control points from k − s on are untouched by the insertions; entries 0 .. top − 1 before
    // them are filled by the callback below.
    std::copy(curve.points.begin() + (k - s), curve.points.end(), right.points.begin() + top);
    HomogeneousPoint* level = left.points.data() + (k - p);
    deboor::insertInPlace(knots, p, span, t, level, [&](int r) { right.points[top - r] = level[top]; });
}

}  // namespace QUtils
