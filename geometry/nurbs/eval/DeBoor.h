// De Boor's algorithm as the curve evaluation, the iso-curves of the surface evaluator and the
// knot-insertion split share it. Internal to the evaluation code.
#pragma once

#include "geometry/nurbs/eval/HomogeneousPoint.h"

namespace QUtils {
namespace deboor {

// Knot comparisons of the NURBS code: values closer than this count as equal.
constexpr double knotTolerance = 1e-12;

// The end rules of an evaluation at x: 0 when x lies at or before the first knot (the result
// is the first control point), n when it lies at or after the last knot (the last control
// point), -1 when de Boor's algorithm runs.
inline int endPointIndex(const double* knots, int m, int n, double x) {
    if (knots[0] >= x - knotTolerance)
        return 0;
    if (x >= knots[m] - knotTolerance)
        return n;
    return -1;
}

// k: the largest knot index below m with knots[k] <= x + tolerance; s = 1 when x lies on
// knots[k] within the tolerance (one insertion fewer is needed there).
struct Span {
    int k;
    int s;
};

// Needs n >= p >= 0. Knots that are not in order, a knot repeated at the end of the domain
// or x outside the domain could place k where de Boor's algorithm would read past the
// control points or knots; k is kept within [p, n + s], which leaves every valid span as it
// is (at a repeated end knot it gives the limit from inside the domain).
inline Span findSpan(const double* knots, int m, int p, int n, double x) {
    int lo = 0;
    if (m > 1) {
        int hi = m;
        while (hi != lo + 1) {
            const int mid = (lo + hi) / 2;
            if (knots[mid] > x + knotTolerance)
                hi = mid;
            else
                lo = mid;
        }
    }
    const double offset = knots[lo] - x;
    // A curve of degree 0 has nothing to insert at a knot: it takes the point of the span.
    Span span{lo, (p > 0 && offset > -knotTolerance && offset < knotTolerance) ? 1 : 0};
    if (span.k > n + span.s)
        span.k = n + span.s;
    if (span.k < p)
        span = Span{p, 0};
    return span;
}

// The blend factor at level r for entry a (knot index j = k − p + a):
// (x − t[j]) / (t[j + p − r + 1] − t[j]).
inline double blendFactor(const double* knots, int p, Span span, double x, int r, int a) {
    const int j = span.k - p + a;
    return (x - knots[j]) / (knots[j + p - r + 1] - knots[j]);
}

// The insertions of x into the span, in place: level holds control points k − p .. k − s on
// entry; level r replaces entries r .. p − s (alpha(r, a) gives the factors, asked for in
// that order), after which afterLevel(r) runs. On return entry a holds the first point of
// level a and entry p − s the curve point at x.
template <class Alpha, class AfterLevel>
inline void runLevels(int p, Span span, HomogeneousPoint* level, Alpha&& alpha, AfterLevel&& afterLevel) {
    const int top = p - span.s;
    // Unrolled in full where top is a constant (runLevelsUnrolled); a variable top only loops.
#pragma GCC unroll 8
    for (int r = 1; r <= top; ++r) {
        // Descending, so that level[a − 1] still holds the previous level.
#pragma GCC unroll 8
        for (int a = top; a >= r; --a)
            level[a] = lerp(level[a - 1], level[a], alpha(r, a));
        afterLevel(r);
    }
}

// The factors of every level in the order runLevels asks for them, (p − s)(p − s + 1) / 2 of
// them: curves that share knots, degree and x share them too.
inline void computeBlendFactors(const double* knots, int p, Span span, double x, double* factors) {
    const int top = p - span.s;
    // Unrolled in full where p and s are constants (computeBlendFactorsUnrolled).
#pragma GCC unroll 8
    for (int r = 1; r <= top; ++r)
#pragma GCC unroll 8
        for (int a = top; a >= r; --a)
            *factors++ = blendFactor(knots, p, span, x, r, a);
}

// The same with the degree and the multiplicity s as constants for the degrees of most
// surfaces, so that the loops unroll.
inline void computeBlendFactorsUnrolled(const double* knots, int p, Span span, double x, double* factors) {
    const int k = span.k;
    if (p == 3 && span.s == 0)
        computeBlendFactors(knots, 3, Span{k, 0}, x, factors);
    else if (p == 3)
        computeBlendFactors(knots, 3, Span{k, 1}, x, factors);
    else if (p == 2 && span.s == 0)
        computeBlendFactors(knots, 2, Span{k, 0}, x, factors);
    else if (p == 2)
        computeBlendFactors(knots, 2, Span{k, 1}, x, factors);
    else
        computeBlendFactors(knots, p, span, x, factors);
}

// The insertions with the factors computed as they are needed.
template <class AfterLevel>
inline void insertInPlace(const double* knots, int p, Span span, double x, HomogeneousPoint* level,
                          AfterLevel&& afterLevel) {
    runLevels(p, span, level, [&](int r, int a) { return blendFactor(knots, p, span, x, r, a); }, afterLevel);
}

// The curve point in the span, computed in scratch (p + 1 points). pointAt(i) gives control
// point i; only k − p .. k − s are asked for.
template <class PointAt, class Alpha>
inline HomogeneousPoint evaluateLevels(int p, Span span, PointAt&& pointAt, Alpha&& alpha, HomogeneousPoint* scratch) {
    const int top = p - span.s;
    for (int a = 0; a <= top; ++a)
        scratch[a] = pointAt(span.k - p + a);
    runLevels(p, span, scratch, alpha, [](int) {});
    return scratch[top];
}

template <class PointAt>
inline HomogeneousPoint evaluateInSpan(const double* knots, int p, Span span, double x, PointAt&& pointAt,
                                       HomogeneousPoint* scratch) {
    return evaluateLevels(p, span, pointAt, [&](int r, int a) { return blendFactor(knots, p, span, x, r, a); }, scratch);
}

// As evaluateInSpan, with the factors of computeBlendFactors.
template <class PointAt>
inline HomogeneousPoint evaluateWithFactors(int p, Span span, const double* factors, PointAt&& pointAt,
                                            HomogeneousPoint* scratch) {
    return evaluateLevels(p, span, pointAt, [&factors](int, int) { return *factors++; }, scratch);
}

// The levels of Top = p − s on a copy held in registers: the compiler unrolls them and need not
// reload factors after each store, as it must when the level lives in scratch memory.
template <int Top>
inline HomogeneousPoint runLevelsUnrolled(const HomogeneousPoint* points, const double* factors) {
    HomogeneousPoint level[Top + 1];
    for (int a = 0; a <= Top; ++a)
        level[a] = points[a];
    runLevels(Top, Span{Top, 0}, level, [&factors](int, int) { return *factors++; }, [](int) {});
    return level[Top];
}

// As evaluateWithFactors on control points k − p .. k − s stored in a row from points on, with
// top = p − s; the same steps, unrolled for the degrees of most surfaces. scratch (top + 1
// points) may be points itself.
inline HomogeneousPoint evaluateRowWithFactors(int top, const double* factors, const HomogeneousPoint* points,
                                               HomogeneousPoint* scratch) {
    switch (top) {
    case 0:
        return points[0];
    case 1:
        return runLevelsUnrolled<1>(points, factors);
    case 2:
        return runLevelsUnrolled<2>(points, factors);
    case 3:
        return runLevelsUnrolled<3>(points, factors);
    default:
        for (int a = 0; a <= top; ++a)
            scratch[a] = points[a];
        runLevels(top, Span{top, 0}, scratch, [&factors](int, int) { return *factors++; }, [](int) {});
        return scratch[top];
    }
}

}  // namespace deboor
}  // namespace QUtils
