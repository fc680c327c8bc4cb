// Nets for the evaluation tests and benchmarks, and an independent reference: the surface
// from its basis functions (Cox-de Boor recursion) summed over the homogeneous net.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/nurbs/eval/ControlNet.h"

namespace nurbsevaltest {

using QUtils::ControlNet;
using QUtils::HomogeneousPoint;

// A clamped net of the given degrees and counts with random positions in [-1, 1]^3, random
// weights in [0.5, 2] and uneven interior knots on [0, span].
inline ControlNet randomNet(int pu, int pv, int rowCount, int columnCount, unsigned seed, double span = 1.0) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    ControlNet net;
    net.allocate(pu, pv, rowCount, columnCount, false, false);
    for (auto& row : net.rows)
        for (auto& point : row) {
            const double w = 0.5 + 1.5 * unit(random);
            point = {w * (2 * unit(random) - 1), w * (2 * unit(random) - 1), w * (2 * unit(random) - 1), w};
        }
    auto unevenKnots = [&](std::vector<double>& knots, int p) {
        const int m = int(knots.size()) - 1;
        std::vector<double> inner;
        for (int i = p + 1; i < m - p; ++i)
            inner.push_back(span * (0.05 + 0.9 * unit(random)));
        std::sort(inner.begin(), inner.end());
        for (int i = 0; i <= m; ++i)
            knots[i] = i <= p ? 0.0 : i < m - p ? inner[i - p - 1] : span;
    };
    unevenKnots(net.knotsU, pu);
    unevenKnots(net.knotsV, pv);
    return net;
}

// The span of x in [t[p], t[n + 1]]: the last i in [p, n] with t[i] <= x, where a knot
// within 1e-12 above x counts as x (the NURBS code's tolerance: it decides on which side of
// a knot a derivative that jumps there is taken).
inline int referenceSpan(const std::vector<double>& t, int p, int n, double x) {
    const int i = int(std::upper_bound(t.begin() + p, t.begin() + n + 1, x + 1e-12) - t.begin()) - 1;
    return std::min(std::max(i, p), n);
}

// The p + 1 basis functions of degree p that are non-zero in the span, N[span − p .. span].
inline void basisFunctions(const std::vector<double>& t, int span, int p, double x, double* basis) {
    double left[32], right[32];
    basis[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = x - t[span + 1 - j];
        right[j] = t[span + j] - x;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double temp = basis[r] / (right[r + 1] + left[j - r]);
            basis[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        basis[j] = saved;
    }
}

// Basis functions and their first derivatives N' = p/(t[i+p] − t[i])·N[i,p−1] − p/(t[i+p+1] − t[i+1])·N[i+1,p−1].
inline void basisWithDerivatives(const std::vector<double>& t, int span, int p, double x, double* basis,
                                 double* derivative) {
    basisFunctions(t, span, p, x, basis);
    double lower[32];
    basisFunctions(t, span, p - 1, x, lower);
    for (int r = 0; r <= p; ++r) {
        const int i = span - p + r;
        double d = 0.0;
        if (r >= 1)
            d += p * lower[r - 1] / (t[i + p] - t[i]);
        if (r < p)
            d -= p * lower[r] / (t[i + p + 1] - t[i + 1]);
        derivative[r] = d;
    }
}

struct ReferencePoint {
    HomogeneousPoint point, du, dv;
};

inline void accumulate(HomogeneousPoint& sum, const HomogeneousPoint& p, double factor) {
    sum.x += factor * p.x;
    sum.y += factor * p.y;
    sum.z += factor * p.z;
    sum.w += factor * p.w;
}

// The homogeneous point and partial derivatives at (u, v) inside the domain (degrees 1 to 31).
inline ReferencePoint referenceEvaluate(const ControlNet& net, double u, double v) {
    const int su = referenceSpan(net.knotsU, net.pu, net.lastRow, u);
    const int sv = referenceSpan(net.knotsV, net.pv, net.lastCol, v);
    double nu[32], dnu[32], nv[32], dnv[32];
    basisWithDerivatives(net.knotsU, su, net.pu, u, nu, dnu);
    basisWithDerivatives(net.knotsV, sv, net.pv, v, nv, dnv);
    ReferencePoint result{};
    for (int i = 0; i <= net.pu; ++i)
        for (int j = 0; j <= net.pv; ++j) {
            const HomogeneousPoint& p = net.rows[su - net.pu + i][sv - net.pv + j];
            accumulate(result.point, p, nu[i] * nv[j]);
            accumulate(result.du, p, dnu[i] * nv[j]);
            accumulate(result.dv, p, nu[i] * dnv[j]);
        }
    return result;
}

}  // namespace nurbsevaltest
