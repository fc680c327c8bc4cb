#include "materials/brdfs/sampled/FactorBRDFTable.h"

#include <cmath>

namespace QUtils {

namespace {

// p becomes M / p entry by entry, 0 where p is exactly 0 (those entries take no part).
void ratioInPlace(const FactorMatrix& m, FactorMatrix& p) {
    for (size_t i = 0; i < m.rows(); ++i) {
        const float* target = m.row(i);
        float* r = p.row(i);
        for (size_t j = 0; j < m.columns(); ++j) r[j] = r[j] == 0.0f ? 0.0f : target[j] / r[j];
    }
}

// H[j][s] *= sum over l of Q[l][s] W[l][j]; true when some factor moved by more than tolerance.
bool updateH(const FactorMatrix& q, const FactorMatrix& w, FactorMatrix& h, FactorMatrix& factors, float tolerance) {
    factors.resize(h.rows(), h.columns(), true);
    for (size_t l = 0; l < q.rows(); ++l) {
        const float* ratio = q.row(l);
        for (size_t j = 0; j < h.rows(); ++j) {
            const float weight = w.at(l, j);
            float* f = factors.row(j);
            for (size_t s = 0; s < h.columns(); ++s) f[s] += ratio[s] * weight;
        }
    }
    bool changed = false;
    for (size_t j = 0; j < h.rows(); ++j)
        for (size_t s = 0; s < h.columns(); ++s) {
            const float f = factors.at(j, s);
            h.at(j, s) *= f;
            if (!changed) changed = std::fabs(f - 1.0f) > tolerance;
        }
    return changed;
}

// W[n][m] *= (sum over q of Q[n][q] H[m][q]) / (sum of row m of H), skipping a row of H that
// sums to 0; true when some entry of W moved by more than tolerance.
bool updateW(const FactorMatrix& q, const FactorMatrix& h, FactorMatrix& w, float tolerance) {
    bool changed = false;
    for (size_t m = 0; m < h.rows(); ++m) {
        const float rowSum = h.rowSum(m);
        if (rowSum == 0.0f) continue;
        const float* hRow = h.row(m);
        for (size_t n = 0; n < w.rows(); ++n) {
            const float* ratio = q.row(n);
            float sum = 0.0f;
            for (size_t c = 0; c < q.columns(); ++c) sum += ratio[c] * hRow[c];
            const float before = w.at(n, m);
            const float after = before * (sum / rowSum);
            w.at(n, m) = after;
            if (!changed) changed = std::fabs(after - before) > tolerance;
        }
    }
    return changed;
}

}  // namespace

int factorBRDFTable(const FactorMatrix& m, int k, float tolerance, int maxIter, FactorMatrix& w, FactorMatrix& h,
                    FactorRandom& random) {
    const size_t terms = k > 0 ? size_t(k) : 0;
    w.resize(m.rows(), terms, false);
    h.resize(terms, m.columns(), false);
    w.fillRandom(random);
    h.fillRandom(random);
    if (terms == 0) return 1;

    FactorMatrix ratio, factors;
    int iteration = 1;
    bool changed = true;
    while (iteration < maxIter && changed) {
        FactorMatrix::product(w, h, ratio);
        ratioInPlace(m, ratio);
        changed = updateH(ratio, w, h, factors, tolerance);
        FactorMatrix::product(w, h, ratio);
        ratioInPlace(m, ratio);
        changed = updateW(ratio, h, w, tolerance) || changed;
        ++iteration;
    }
    return iteration;
}

}  // namespace QUtils
