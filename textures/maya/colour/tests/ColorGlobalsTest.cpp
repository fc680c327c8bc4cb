// The colour-space globals as given (tables, matrices, the computed third rows and the Gram
// inverse) and the blackbody colours.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "textures/maya/colour/Blackbody.h"
#include "textures/maya/colour/ColorGlobals.h"

namespace {

using namespace QUtils;

// Matrix is indexed column first, so f[c][k] is column c, row k. Picking entry k out of the three
// columns gives a row in the written order, which lets the expected values below read like a
// printed matrix.
Vector row(const Matrix& m, int k) { return Vector(m.f[0][k], m.f[1][k], m.f[2][k]); }

void expectRow(const Matrix& m, int k, const Vector& expected, float tolerance) {
    const Vector r = row(m, k);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(r[c], expected[c], tolerance) << "row " << k << " column " << c;
}

TEST(ColorGlobals, MatricesAsGivenAndTheComputedThirdRows) {
    // A tolerance of zero makes EXPECT_NEAR demand exact equality, which suits rows stored as
    // constants. The third rows of the two inverses are computed at load, so they get 1e-6 for
    // float rounding.
    expectRow(cieRgbToXyz, 0, Vector(0.488718f, 0.31068f, 0.200602f), 0.0f);
    expectRow(cieRgbToXyz, 2, Vector(0.0f, 0.0102048f, 0.989795f), 0.0f);
    expectRow(xyzToCieRgb, 0, Vector(2.3706727f, -0.9000386f, -0.47063425f), 0.0f);
    expectRow(xyzToCieRgb, 1, Vector(-0.51388317f, 1.4253021f, 0.08858115f), 0.0f);
    expectRow(xyzToCieRgb, 2, Vector(0.0052981f, -0.0146949f, 1.0093969f), 1e-6f);
    expectRow(srgbToXyz, 1, Vector(0.212656f, 0.715158f, 0.0721856f), 0.0f);
    expectRow(xyzToSrgb, 0, Vector(3.2407086f, -1.5372592f, -0.49857038f), 0.0f);
    expectRow(xyzToSrgb, 1, Vector(-0.96925735f, 1.8759952f, 0.04155556f), 0.0f);
    expectRow(xyzToSrgb, 2, Vector(0.0556351f, -0.2039958f, 1.0570695f), 1e-6f);
    // Each pair is (nearly) inverse.
    const Matrix cie = xyzToCieRgb * cieRgbToXyz, srgb = xyzToSrgb * srgbToXyz;
    for (int k = 0; k < 3; ++k) {
        // The comparisons convert to 1 or 0, so this vector is row k of the identity: k = 1 gives
        // (0, 1, 0).
        expectRow(cie, k, Vector(k == 0, k == 1, k == 2), 2e-5f);
        expectRow(srgb, k, Vector(k == 0, k == 1, k == 2), 2e-5f);
    }
    EXPECT_EQ(identityTransform.m, Matrix(1.0f));
    EXPECT_EQ(identityTransform.offs, Vector(0.0f, 0.0f, 0.0f));
}

TEST(ColorGlobals, GramInverseInvertsTheTablesGramMatrix) {
    const float* cmf[3] = {cmfX, cmfY, cmfZ};
    double gram[3][3] = {};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < CMF_SAMPLES; ++i)
                gram[j][k] += double(cmf[j][i]) * cmf[k][i];
    // Entry (j, k) of inverse times Gram matrix must be 1 on the diagonal and 0 elsewhere. The
    // Gram matrix is rebuilt here from the tables in double, so changing a table without updating
    // the inverse shows up as a failure.
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            double sum = 0.0;
            for (int m = 0; m < 3; ++m)
                sum += double(row(cmfGramInverse, j)[m]) * gram[m][k];
            EXPECT_NEAR(sum, j == k ? 1.0 : 0.0, 1e-5) << j << " " << k;
        }
}

TEST(ColorGlobals, MatchingTablesTellingRowsMaximaAndSums) {
    EXPECT_EQ(cmfStart, 360.0f);
    EXPECT_EQ(cmfStep, 5.0f);
    // Maps a wavelength to its sample: 445 nm gives (445 - 360) / 5 = 17, and 710 nm gives 70, the
    // last index. Use multiples of 5 from 360 to 710; integer division would silently round others
    // down, and the index is not checked.
    auto at = [](const float* t, int nm) { return t[(nm - 360) / 5]; };
    struct {
        int nm;
        float x, y, z;
    } rows[] = {{360, 0.0f, 0.0f, 0.0f}, {370, 0.0f, 0.0f, 0.0f},   {385, 0.0f, 0.0f, 0.0f},
                {445, 0.39f, 0.07f, 2.03f}, {500, 0.0f, 0.46f, 0.22f}, {555, 0.62f, 1.0f, 0.0f},
                {560, at(cmfX, 560), 1.0f, 0.0f}, {595, 1.13f, 0.72f, 0.0f}, {650, 0.27f, 0.11f, 0.0f},
                {710, 0.0f, 0.0f, 0.0f}};
    for (const auto& r : rows) {
        EXPECT_FLOAT_EQ(at(cmfX, r.nm), r.x) << r.nm;
        EXPECT_FLOAT_EQ(at(cmfY, r.nm), r.y) << r.nm;
        EXPECT_FLOAT_EQ(at(cmfZ, r.nm), r.z) << r.nm;
    }
    struct {
        const float* table;
        float maximum, sum;
    } tables[] = {{cmfX, 1.13f, 23.28f}, {cmfY, 1.0f, 23.33f}, {cmfZ, 2.03f, 23.32f}};
    for (const auto& t : tables) {
        double sum = 0.0;
        float maximum = 0.0f;
        for (int i = 0; i < CMF_SAMPLES; ++i) {
            // Summing in double keeps the 71 additions from adding float rounding of their own, so
            // the 1e-4 tolerance mainly covers the entries' own representation error.
            sum += t.table[i];
            maximum = std::max(maximum, t.table[i]);
            EXPECT_FLOAT_EQ(std::round(t.table[i] * 100.0f) / 100.0f, t.table[i]);  // two decimals
        }
        EXPECT_FLOAT_EQ(maximum, t.maximum);
        EXPECT_NEAR(sum, t.sum, 1e-4);
    }
}

TEST(Blackbody, ComponentsAverageOne) {
    for (float T : {1000.0f, 1500.0f, 3000.0f, 5500.0f, 6500.0f, 12000.0f, 40000.0f}) {
        const Color c = blackbodyToRGB(T);
        // The mean is fixed at one here, whereas the temperature texture rescales the result to a
        // largest component of 1.
        EXPECT_NEAR((c.r + c.g + c.b) / 3.0f, 1.0f, 1e-6f) << T;
    }
    // Hotter is bluer.
    EXPECT_GT(blackbodyToRGB(3000.0f).r, blackbodyToRGB(6500.0f).r);
    // Since both colours have the same average, their components can be compared directly as
    // shares of the whole.
    EXPECT_LT(blackbodyToRGB(3000.0f).b, blackbodyToRGB(6500.0f).b);
}

}  // namespace
