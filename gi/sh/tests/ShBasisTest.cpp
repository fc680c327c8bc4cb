/*
 * Checks the spherical harmonics basis against values found in other ways: a table from spherical
 * angles, closed forms of the low bands, the values along the pole and the orthonormality
 * integral. Those checks go through basisAt, which builds the recurrence tables, evaluates one
 * direction into band rows and returns them as one flat array. Function (l, m) stands at index l *
 * l + l + m there, so band 2 fills 4 to 8. The last test holds the table of many directions to the
 * same single evaluations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gi/sh/ShBasis.h"
#include "gi/sh/ShBasisTable.h"
#include "gi/sh/tests/ShBasisExpected.h"
#include "gi/sh/tests/ShQuadrature.h"

using namespace QUtils;

namespace {

// The basis of one direction, in coefficient order k.
std::vector<float> basisAt(float x, float y, float z, int order) {
    // The tables have to be built for at least the order evaluated, and before evalShBasis reads
    // them.
    ShRecurrenceTables tables;
    tables.build(order);
    ShBandRows rows(order);
    evalShBasis(x, y, z, tables, order, rows.bands());
    // The bands lie one after another in a single block, so one range copies them all; the copy is
    // needed because rows ends with this call.
    return std::vector<float>(rows.coefficients(), rows.coefficients() + shCoefficientCount(order));
}

}  // namespace

TEST(ShBasis, OrderZeroIsTheConstantWhateverTheDirection) {
    // The zero vector is no direction, but band 0 reads none of the components, so it must give
    // the same 1 / (2 sqrt(pi)) exactly.
    const float directions[][3] = {{0, 0, 1}, {1, 0, 0}, {0.48f, -0.6f, 0.64f}, {0, 0, 0}};
    for (const auto& d : directions) {
        const std::vector<float> y = basisAt(d[0], d[1], d[2], 0);
        ASSERT_EQ(y.size(), 1u);
        EXPECT_EQ(y[0], 0.28209478f);
    }
}

// Values from spherical angles and the associated Legendre functions (ShBasisExpected.py).
TEST(ShBasis, MatchesTheAngularFormulaUpToOrderSeven) {
    for (size_t d = 0; d < sizeof expectedDirections / sizeof expectedDirections[0]; ++d) {
        const float* dir = expectedDirections[d];
        const std::vector<float> y = basisAt(dir[0], dir[1], dir[2], expectedOrder);
        for (int k = 0; k < shCoefficientCount(expectedOrder); ++k)
            EXPECT_NEAR(y[k], expectedValues[d][k], 2e-6) << "direction " << d << ", k " << k;
    }
}

TEST(ShBasis, LowBandsEqualTheirClosedForms) {
    const float x = 0.48f, y = -0.6f, z = 0.64f;
    const std::vector<float> v = basisAt(x, y, z, 2);
    // Functions of odd m carry a minus sign. Here y is -0.6, so v[1] is +0.2931615.
    EXPECT_NEAR(v[1], -0.4886025 * y, 1e-6);
    EXPECT_NEAR(v[2], 0.4886025 * z, 1e-6);
    EXPECT_NEAR(v[3], -0.4886025 * x, 1e-6);
    EXPECT_NEAR(v[4], 1.0925484 * x * y, 1e-6);
    EXPECT_NEAR(v[5], -1.0925484 * y * z, 1e-6);
    EXPECT_NEAR(v[6], 0.3153916 * (3 * z * z - 1), 1e-6);
    EXPECT_NEAR(v[7], -1.0925484 * x * z, 1e-6);
    EXPECT_NEAR(v[8], 0.5462742 * (x * x - y * y), 1e-6);
}

TEST(ShBasis, AlongThePoleOnlyTheZonalFunctionsRemain) {
    const int order = 7;
    const std::vector<float> v = basisAt(0, 0, 1, order);
    for (int l = 0; l <= order; ++l)
        for (int m = -l; m <= l; ++m) {
            // Functions with m other than 0 contain a power of the distance from the z axis, which
            // is 0 here. For l = 1, m = 0 the value is sqrt(3 / (4 pi)) = 0.4886 at index 2.
            const double expected = m == 0 ? std::sqrt((2 * l + 1) / (4 * pi)) : 0.0;
            EXPECT_NEAR(v[l * l + l + m], expected, 2e-6) << "l " << l << " m " << m;
        }
}

// Gauss-Legendre in z times an equal-step rule in phi integrates every product of two functions
// up to order 7 (degree 14) exactly, so the Gram matrix is the identity up to float rounding.
TEST(ShBasis, IsOrthonormalUpToOrderSeven) {
    const int order = 7;
    const int n = shCoefficientCount(order);
    // Twelve nodes are exact up to degree 23, and 32 steps in phi up to frequency 31, both above
    // the 14 needed.
    const GaussLegendre rule(12, -1.0, 1.0);
    const int steps = 32;
    std::vector<double> gram(n * n, 0.0);
    for (size_t i = 0; i < rule.nodes.size(); ++i) {
        const double z = rule.nodes[i];
        const double s = std::sqrt(1.0 - z * z);
        for (int p = 0; p < steps; ++p) {
            const double phi = 2 * pi * (p + 0.5) / steps;
            const std::vector<float> v = basisAt(float(s * std::cos(phi)), float(s * std::sin(phi)), float(z), order);
            // The weights add up to 4 pi, the area of the sphere.
            const double w = rule.weights[i] * 2 * pi / steps;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) gram[a * n + b] += w * v[a] * v[b];
        }
    }
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) EXPECT_NEAR(gram[a * n + b], a == b ? 1.0 : 0.0, 2e-5) << a << ", " << b;
}

TEST(ShBasisTable, HoldsEachDirectionInCoefficientOrderInOneBlock) {
    const int order = 3;
    const int n = shCoefficientCount(order);
    const Vector directions[] = {{0, 0, 1}, {0.48f, -0.6f, 0.64f}, {-0.36f, 0.48f, -0.8f}};
    ShBasisTable table;
    EXPECT_EQ(table.count(), 0);
    table.allocate(3, order);
    table.evaluate(directions);
    ASSERT_EQ(table.count(), 3);
    EXPECT_EQ(table.order(), order);
    for (int i = 0; i < 3; ++i) {
        const std::vector<float> expected = basisAt(directions[i].x, directions[i].y, directions[i].z, order);
        const float* k = table.coefficients(i);
        // With 16 coefficients per direction, direction 2 starts 32 floats after direction 0.
        EXPECT_EQ(k, table.coefficients(0) + i * n);
        // A band pointer aims at m = 0, so it can be indexed with m from -l to l: band 2 points to
        // k + 6 and reaches k + 4 to k + 8.
        for (int l = 0; l <= order; ++l) EXPECT_EQ(table.direction(i)[l], k + l * l + l);
        for (int c = 0; c < n; ++c) EXPECT_EQ(k[c], expected[c]);
    }
    table.release();
    EXPECT_EQ(table.count(), 0);
}
