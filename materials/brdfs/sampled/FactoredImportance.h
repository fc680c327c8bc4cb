// Importance sampling of reflection directions from a measured table. The table, resampled
// against its fitted lobe over A x B view directions (columns) and C x D half-vector bins
// (rows), is factorised into J view terms R (J x A B) times half-vector parts; each view term's
// C x D part is factorised again into K products of a function of u_h (U_t, C x K) and one of
// v_h (V_t, K x D). Sampling picks one of the J x K separable components by its mass for the
// view's column, draws u_h and v_h from the component's cumulative tables and maps them
// through the lobe warp.
//
// A build is prepared apart and takes the place of the previous one only once it is complete,
// so a refused or failed build leaves the previous representation in use. Between builds the
// representation is only read, from any number of render threads.
#pragma once

#include <vector>

#include "materials/brdfs/sampled/FactorMatrix.h"
#include "materials/brdfs/sampled/PhongLobeFit.h"

namespace QUtils {

class FactoredImportance {
public:
    // Limits on a build's sizes, which come from plug-in parameters: the resampled matrix holds
    // at most maxEntries values; its entries times J, and its rows times J x K, at most
    // maxWork (what one factorisation round costs); and J x K is at most maxComponents (the
    // component sums of a sample live on the stack).
    static constexpr size_t maxEntries = size_t(1) << 22;
    static constexpr size_t maxWork = size_t(1) << 24;
    static constexpr int maxComponents = 256;
    static constexpr int maxIterations = 150;

    enum class BuildResult {
        built,    // the new representation is in use
        black,    // in use, but the table gave no positive mean: the colour scale is 0
        refused   // sizes beyond the limits: nothing changed
    };

    explicit FactoredImportance(PhongLobeFit& fit) : source(fit) {}

    // Fits the lobe, resamples the table and factorises it. Counts of 0 or below leave the
    // factors empty (sampling then answers as before a build).
    BuildResult build(int a, int b, int c, int d, int j, int k);
    // A first build whose sizes are beyond the limits still gives the table its lobe and colour
    // scale: the counts are halved (each at least 1) until the build fits, without the factors
    // when the terms alone are beyond the limits. refused when a build is in use already.
    BuildResult buildFirstWithinLimits(int a, int b, int c, int d, int j, int k);

    // A light direction l for unit view v and numbers a (component), b (u_h) and c (v_h) in
    // 0..1, and its density p. Before a build, or with empty factors: l = v and p = 1.
    void sampleDirection(const Vector& v, float a, float b, float c, Vector& l, float& p) const;

    // The lobe fit of the last build; null before the first.
    const PhongLobeFit* lobe() const { return fitted; }
    float colorScale() const { return factors.colorScale; }
    // The table the lobe is fitted to.
    const SampledTable& table() const { return *source.table; }

    // The representation of the last build, for inspection.
    struct Factors {
        int a = 0, b = 0, c = 0, d = 0, jk = 0, j = 0, k = 0;
        FactorMatrix r;                 // J x A B
        std::vector<FactorMatrix> u;    // J of C x K
        std::vector<FactorMatrix> v;    // J of K x D
        FactorMatrix uTables, vTables;  // J K rows of C + 1 and D + 1 running sums
        std::vector<float> mass;        // J K
        float colorScale = 0.0f;
        bool sampleable() const { return jk > 0 && !r.empty() && !uTables.empty() && !vTables.empty(); }
    };
    const Factors& current() const { return factors; }

    float tolerance = 0.001f;

private:
    static bool withinLimits(int a, int b, int c, int d, int j, int k);
    // The resampled matrix of fit; returns the largest mean of a column's valid entries.
    static float resample(const PhongLobeFit& fit, const Factors& f, FactorMatrix& m);
    void factorise(const FactorMatrix& m, Factors& f) const;

    PhongLobeFit& source;
    const PhongLobeFit* fitted = nullptr;
    Factors factors;
};

}  // namespace QUtils
