/*
 * Turns a measured table into a distribution from which light directions can be drawn. A build
 * checks the sizes, fits the lobe, fills a matrix with table values divided by the lobe density,
 * and splits that matrix into separable terms with running sums. Sampling then reads those sums
 * for the view's column, picks a component and a half-vector position, and warps the position back
 * to a light direction. The factors and the lobe exponent belong together, since the warp used in
 * sampling has to be the one the matrix was resampled with.
 */
#include "materials/brdfs/sampled/FactoredImportance.h"

#include <algorithm>
#include <cmath>

#include "materials/brdfs/sampled/FactorBRDFTable.h"
#include "materials/brdfs/sampled/SampledMath.h"

namespace QUtils {

namespace {

using sampled::heldIndex;

// The bin of running sums row[0..n] (row[0] = 0, row[n] the total) that holds t x total, and
// the position within 0..n. A total below 1e-6 spreads t evenly; t at or past the total gives
// the last bin's upper edge.
int sampleRunningSums(const float* row, int n, float t, float& position) {
    const float total = row[n];
    const float y = t * total;
    if (!(y < total)) {
        // Reached when t is 1 or more, or when the total is 0. With a total of 0, t = 0.3 and n =
        // 32 the position is 9.6 and the bin 9.
        if (!(total >= 1e-6f)) {
            const int bin = heldIndex(std::floor(t * float(n)), n);
            position = std::max(0.0f, std::min(t * float(n), float(n)));
            return bin;
        }
        const float width = row[n] - row[n - 1];
        position = float(n - 1) + (width > 0.0f ? (y - row[n - 1]) / width : 1.0f);
        return n - 1;
    }
    // row[lo] <= y < row[hi]
    int lo = 0, hi = n;
    // Taking the upper half on equality steps over empty bins: for sums 0, 1, 1, 4 and t = 0.25, y
    // is 1 and the search ends in bin 2, not in the empty bin 1.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (row[mid] <= y) lo = mid;
        else hi = mid;
    }
    const float width = row[lo + 1] - row[lo];
    position = float(lo) + (width > 0.0f ? (y - row[lo]) / width : 0.0f);
    return lo;
}

}  // namespace

bool FactoredImportance::withinLimits(int a, int b, int c, int d, int j, int k) {
    if (a <= 0 || b <= 0 || c <= 0 || d <= 0) return true;  // nothing is resampled
    const size_t rows = size_t(c) * size_t(d), columns = size_t(a) * size_t(b);
    // Rows and columns are bounded one by one before they are multiplied, so the product cannot
    // overflow a 64-bit size_t. Four counts of 32 give 2^20 entries and pass; four of 64 give 2^24
    // and are refused.
    if (rows > maxEntries || columns > maxEntries || rows * columns > maxEntries) return false;
    if (j <= 0 || k <= 0) return true;  // nothing is factorised
    if (size_t(j) * size_t(k) > size_t(maxComponents)) return false;
    return rows * columns * size_t(j) <= maxWork && rows * size_t(j) * size_t(k) <= maxWork;
}

float FactoredImportance::resample(const PhongLobeFit& fit, const Factors& f, FactorMatrix& m) {
    m.resize(size_t(f.c) * size_t(f.d), size_t(f.a) * size_t(f.b), true);
    float largestMean = 0.0f;
    for (int i = 0; i < f.a; ++i) {
        const float uo = (float(i) + 0.5f) / float(f.a);
        for (int j = 0; j < f.b; ++j) {
            const float vo = (float(j) + 0.5f) / float(f.b);
            // sampleDirection computes its column with the same formula, so the two must change
            // together.
            const size_t column = size_t(i) * size_t(f.b) + size_t(j);
            float sum = 0.0f;
            int valid = 0;
            for (int k = 0; k < f.d; ++k) {
                const float vh = (float(k) + 0.5f) / float(f.d);
                for (int l = 0; l < f.c; ++l) {
                    const float uh = (float(l) + 0.5f) / float(f.c);
                    Color value;
                    const bool ok = fit.resampledValue(uh, vh, uo, vo, value);
                    // A factorisation needs non-negative entries; negative pixels count as 0.
                    const float entry = std::max(0.0f, value.maxComponent());
                    // The u_h bin l runs fastest within a row index, and factorise relies on this
                    // order when it unpacks a term.
                    m.at(size_t(k) * size_t(f.c) + size_t(l), column) = std::isfinite(entry) ? entry : 0.0f;
                    if (ok) {
                        sum += entry;
                        ++valid;
                    }
                }
            }
            // Bins without a valid value hold 0 in the matrix but are left out of this mean, so
            // light directions below the horizon do not lower it.
            if (valid > 0) largestMean = std::max(largestMean, sum / float(valid));
        }
    }
    return largestMean;
}

void FactoredImportance::factorise(const FactorMatrix& m, Factors& f) const {
    // One generator serves the first factorisation and then each term's in turn, so the order of
    // these calls is part of what makes a build repeatable.
    FactorRandom random(1);
    FactorMatrix w, p;
    factorBRDFTable(m, f.j, tolerance, maxIterations, w, f.r, random);
    f.u.resize(size_t(f.j));
    f.v.resize(size_t(f.j));
    f.uTables.resize(size_t(f.jk), size_t(f.c) + 1, true);
    f.vTables.resize(size_t(f.jk), size_t(f.d) + 1, true);
    f.mass.assign(size_t(f.jk), 0.0f);
    for (int t = 0; t < f.j; ++t) {
        p.resize(size_t(f.c), size_t(f.d), false);
        // Column t of W becomes a C x D matrix: with C = 32, u_h bin 5 and v_h bin 2 come from row
        // 2 x 32 + 5 = 69.
        for (int row = 0; row < f.c; ++row)
            for (int q = 0; q < f.d; ++q) p.at(size_t(row), size_t(q)) = w.at(size_t(q) * size_t(f.c) + size_t(row), size_t(t));
        FactorMatrix& u = f.u[size_t(t)];
        FactorMatrix& v = f.v[size_t(t)];
        factorBRDFTable(p, f.k, tolerance, maxIterations, u, v, random);
        for (int s = 0; s < f.k; ++s) {
            const size_t index = size_t(t) * size_t(f.k) + size_t(s);
            float* uRow = f.uTables.row(index);
            float* vRow = f.vTables.row(index);
            // Entry 0 of each row is the 0 left by the zero fill above, which the running sums
            // start from.
            for (int row = 0; row < f.c; ++row) uRow[row + 1] = uRow[row] + u.at(size_t(row), size_t(s));
            for (int q = 0; q < f.d; ++q) vRow[q + 1] = vRow[q] + v.at(size_t(s), size_t(q));
            float sum = 0.0f;
            for (int row = 0; row < f.c; ++row)
                for (int q = 0; q < f.d; ++q) sum += u.at(size_t(row), size_t(s)) * v.at(size_t(s), size_t(q));
            // Up to rounding this is the component's u total times its v total. It does not depend
            // on the view; sampleDirection multiplies it by the view's entry of R.
            f.mass[index] = sum;
        }
    }
}

FactoredImportance::BuildResult FactoredImportance::build(int a, int b, int c, int d, int j, int k) {
    if (!withinLimits(a, b, c, d, j, k)) return BuildResult::refused;
    // The fit works on a copy, so the exponent in use stays untouched until the swap. It has to
    // come before resample, which warps and divides by the fitted lobe.
    PhongLobeFit fit(*source.table);
    fit.fitExponent();

    Factors staged;
    staged.a = a;
    staged.b = b;
    staged.c = c;
    staged.d = d;
    staged.j = j;
    staged.k = k;
    const bool resampled = a > 0 && b > 0 && c > 0 && d > 0;
    staged.jk = resampled && j > 0 && k > 0 ? j * k : 0;
    float largestMean = 0.0f;
    if (resampled) {
        FactorMatrix m;
        largestMean = resample(fit, staged, m);
        if (staged.jk > 0) factorise(m, staged);
    }
    // A table without any positive value reflects nothing.
    staged.colorScale = largestMean > 0.0f ? 1.0f / largestMean : 0.0f;

    // The work that allocates is done by now, so the factors and their exponent change over
    // together. The previous factors are freed with staged.
    std::swap(factors, staged);
    source.exponent = fit.exponent;
    fitted = &source;
    return largestMean > 0.0f ? BuildResult::built : BuildResult::black;
}

FactoredImportance::BuildResult FactoredImportance::buildFirstWithinLimits(int a, int b, int c, int d, int j, int k) {
    if (fitted) return BuildResult::refused;
    const auto half = [](int n) { return n > 1 ? n / 2 : n; };
    // Terms of 0 limit this test to the matrix size: four counts of 64 are halved once, to 32.
    // Counts of 0 or below pass at once, and counts of 1 always fit, so the loop ends.
    while (!withinLimits(a, b, c, d, 0, 0)) {
        a = half(a);
        b = half(b);
        c = half(c);
        d = half(d);
    }
    if (!withinLimits(a, b, c, d, j, k)) j = k = 0;
    return build(a, b, c, d, j, k);
}

void FactoredImportance::sampleDirection(const Vector& view, float a, float b, float c, Vector& l, float& p) const {
    const Factors& f = factors;
    if (!fitted || !f.sampleable()) {
        l = view;
        p = 1.0f;
        return;
    }
    const float uo = view.z;
    float vo = std::atan2(view.y, view.x) / sampled::twoPi;
    // atan2 / 2 pi lies in -0.5 to 0.5; a view towards -y gives -0.25, which becomes 0.75.
    if (vo < 0.0f) vo += 1.0f;
    const size_t column = size_t(heldIndex(std::floor(uo * float(f.a)), f.a)) * size_t(f.b) +
                          size_t(heldIndex(std::floor(vo * float(f.b)), f.b));

    // The fixed size is enough because withinLimits refuses a J x K above maxComponents.
    float sums[maxComponents + 1];
    sums[0] = 0.0f;
    for (int t = 0; t < f.j; ++t) {
        const float viewWeight = f.r.at(size_t(t), column);
        for (int s = 0; s < f.k; ++s) {
            const int index = t * f.k + s;
            sums[index + 1] = sums[index] + viewWeight * f.mass[size_t(index)];
        }
    }
    float unused;
    const int component = sampleRunningSums(sums, f.jk, a, unused);

    float uPosition, vPosition;
    const int uBin = sampleRunningSums(f.uTables.row(size_t(component)), f.c, b, uPosition);
    const int vBin = sampleRunningSums(f.vTables.row(size_t(component)), f.d, c, vPosition);
    const float uh = uPosition / float(f.c), vh = vPosition / float(f.d);

    // The mixture's density at the drawn bins, over the unit square.
    const float total = sums[f.jk];
    // The sum runs over the components, not just the drawn one, since several can reach the same
    // bins. It stays 0 when the view's column has no weight, and p is then 0.
    double density = 0.0;
    if (total > 0.0f) {
        for (int t = 0; t < f.j; ++t)
            for (int s = 0; s < f.k; ++s) {
                const int index = t * f.k + s;
                const float uTotal = f.uTables.at(size_t(index), size_t(f.c));
                const float vTotal = f.vTables.at(size_t(index), size_t(f.d));
                // A component with an empty factor would divide by 0; its mass is 0 too, so it
                // adds nothing.
                if (!(uTotal > 0.0f) || !(vTotal > 0.0f)) continue;
                const float weight = f.r.at(size_t(t), column) * f.mass[size_t(index)];
                // Bin count times the bin's share of the total is the density along one axis: with
                // C = 32, a bin holding 1/16 of the u total gives 2.
                density += double(f.c) * f.u[size_t(t)].at(size_t(uBin), size_t(s)) / uTotal * double(f.d) *
                           f.v[size_t(t)].at(size_t(s), size_t(vBin)) / vTotal * weight / total;
            }
    }

    Vector rebuiltView;
    double lDotH = 0.0;
    l = fitted->warpedLight(uh, vh, uo, vo, rebuiltView, lDotH);
    // The density over the unit square times that of the warp gives the density over directions,
    // relative to the uniform hemisphere.
    p = float(density) * fitted->lobeDensity(uh, lDotH);
}

}  // namespace QUtils
