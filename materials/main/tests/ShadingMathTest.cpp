// The main material's math routines: Fresnel reflectance against the Fresnel equations,
// refraction directions, frames, inversion, the light-sample weight and the dispersion colours.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "materials/main/core/Dispersion.h"
#include "materials/main/core/ShadingMath.h"
#include "textures/maya/colour/ColorGlobals.h"

namespace {

using namespace QUtils;

// Kept in double so that the reference angles are worked out at higher precision than the float
// routines under test and round once, on conversion to float.
constexpr double pi = 3.14159265358979323846;

// Builds a direction in the xz plane, at the given angle from the z axis. The z factor should be 1
// or -1, which keeps the length at 1: -1 heads against a normal of +z, as an arriving ray does,
// and +1 heads along it, as a ray leaving the medium does.
Vector atAngle(double degrees, double z) {
    const double a = degrees * pi / 180.0;
    return Vector(float(std::sin(a)), 0.0f, float(z * std::cos(a)));
}

// The Fresnel equations for light from a medium of index 1 into one of index n at incidence
// angle a (cosine ci), refracted by Snell's law.
double fresnelEquations(double ci, double n) {
    // The caller has to rule out st above 1, where the last square root is of a negative number
    // and the result is NaN. At ci = 1 and n = 1.5, rs is -0.2 and rp is 0.2, so the mean of their
    // squares is 0.04.
    const double si = std::sqrt(1.0 - ci * ci), st = si / n, ct = std::sqrt(1.0 - st * st);
    const double rs = (ci - n * ct) / (ci + n * ct), rp = (n * ci - ct) / (n * ci + ct);
    return 0.5 * (rs * rs + rp * rp);
}

TEST(ShadingMath, FresnelReflectanceFollowsTheFresnelEquations) {
    const Vector n(0.0f, 0.0f, 1.0f);
    for (float ior : {1.2f, 1.5f, 2.4f, 0.9f}) {
        for (int degrees = 0; degrees <= 85; degrees += 5) {
            const double ci = std::cos(degrees * pi / 180.0), st = std::sin(degrees * pi / 180.0) / ior;
            // Only the index 0.9 gets here: sin 60 / 0.9 is 0.962, but sin 65 / 0.9 is 1.007, so
            // its angles from 65 degrees up are skipped.
            if (st >= 1.0) continue;  // no refracted direction beyond the critical angle
            const Vector v = atAngle(degrees, -1.0);
            // The refracted direction is built here from Snell's law instead of by getRefractDir,
            // so an error in that routine can't hide or cause a failure in this test.
            const Vector t(float(st), 0.0f, float(-std::sqrt(1.0 - st * st)));
            EXPECT_NEAR(fresnelReflectance(v, n, t, ior), fresnelEquations(ci, ior), 2e-6) << ior << " " << degrees;
        }
    }
    const Vector down(0.0f, 0.0f, -1.0f);
    // Straight down, both polarisations reflect ((1.5 - 1) / (1.5 + 1))^2 = 0.04.
    EXPECT_NEAR(fresnelReflectance(down, n, down, 1.5f), 0.04f, 1e-7f);
    EXPECT_EQ(fresnelReflectance(atAngle(40, -1.0), n, atAngle(40, -1.0), 1.0f), 0.0f);
    // An exact 0 is expected even though the index is not quite 1, where the equations would leave
    // a tiny positive remainder.
    EXPECT_EQ(fresnelReflectance(atAngle(40, -1.0), n, atAngle(40, -1.0), 1.0000005f), 0.0f);
    // A cosine above 1 (unnormalized input) gives the normal-incidence value.
    EXPECT_NEAR(fresnelReflectance(down * 1.01f, n, down, 1.5f), 0.04f, 1e-7f);
}

// Each case makes just one of the two cosines zero. The equations then give rs and rp a size of 1,
// so the reflectance is exactly 1. With both cosines zero they would be 0 / 0, which is not tried
// here.
TEST(ShadingMath, FresnelReflectanceIsTotalWhereACosineIsZero) {
    const Vector n(0.0f, 0.0f, 1.0f), grazing(1.0f, 0.0f, 0.0f), down(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(fresnelReflectance(grazing, n, down, 1.5f), 1.0f);  // grazing view
    EXPECT_EQ(fresnelReflectance(down, n, grazing, 1.5f), 1.0f);  // refracted at the critical angle
}

TEST(ShadingMath, RefractDirCases) {
    const Vector n(0.0f, 0.0f, 1.0f);
    // The sign of d.z against n tells entering from leaving. Entering at 30 degrees divides the
    // sine: 0.5 / 1.5 = 1/3. Leaving multiplies it: 0.5 * 1.5 = 0.75, while at 60 degrees 1.299 is
    // past 1, so the ray is mirrored and tir is set. Entering index 0.5 at 60 degrees gives 1.73,
    // which is clamped to a sine of 0.95 without setting tir. The last case is so close to the
    // normal that the direction passes unchanged; dividing by 1.5 would make y 0.000333.
    struct Case {
        const char* what;
        Vector d;
        float ior;
        Vector expected;
        int tir;
    } cases[] = {
        {"Snell at 30 degrees", atAngle(30, -1.0), 1.5f, Vector(1.0f / 3.0f, 0.0f, -float(std::sqrt(8.0 / 9.0))), 0},
        {"leaving at 60 degrees", atAngle(60, 1.0), 1.5f, atAngle(60, -1.0), 1},
        {"leaving at 30 degrees", atAngle(30, 1.0), 1.5f, Vector(0.75f, 0.0f, float(std::sqrt(1.0 - 0.5625))), 0},
        {"entering past 1 clamps", atAngle(60, -1.0), 0.5f, Vector(0.95f, 0.0f, -0.31224993f), 0},
        {"along the normal", Vector(0.0f, 0.0005f, -1.0f), 1.5f, Vector(0.0f, 0.0005f, -1.0f), 0},
    };
    for (const Case& c : cases) {
        Vector out;
        // Starts at a value that no case expects, so a path that forgets to write the flag fails
        // the comparison.
        unsigned char tir = 7;
        getRefractDir(out, c.d, n, c.ior, tir);
        EXPECT_EQ(tir, c.tir) << c.what;
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f) << c.what;
        EXPECT_NEAR(out.z, c.expected.z, 1e-6f) << c.what;
    }
}

TEST(ShadingMath, FrameFromNormalTakesTheFallbackAlongTheFirstConstant) {
    // This normal is parallel to the first helper constant, so their cross product vanishes and
    // can't give a tangent. The expected tangent therefore comes from the second constant, on the
    // next lines.
    const Vector first = normalize(Vector(0.643782f, 0.98432f, 0.324632f));
    const Matrix f = frameFromNormal(first);
    const Vector expectedU = normalize(cross(first, Vector(0.432902f, 0.43223f, 0.908953f)));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f[0][i], expectedU[i], 1e-6f);
    // The normal has to arrive in row 2 unchanged, hence the exact comparison; rows 0 and 1 are
    // the tangents.
    EXPECT_EQ(f[2], first);
    EXPECT_NEAR(dot(f[0], f[1]), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(f[1], first), 0.0f, 1e-6f);
    EXPECT_NEAR(f[1].length(), 1.0f, 1e-6f);
    // An ordinary normal uses the first constant: (0, 0, 1) x (0.643782, 0.98432, 0.324632) =
    // (-0.98432, 0.643782, 0), which is then normalised.
    const Matrix z = frameFromNormal(Vector(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(dot(z[0], normalize(Vector(-0.98432f, 0.643782f, 0.0f))), 1.0f, 1e-6f);
}

TEST(ShadingMath, InvertMatrixGivesTheIdentityOrZerosWhenSingular) {
    // The fixed seed repeats the same matrices on each run, so a failing trial number can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int trial = 0; trial < 20; ++trial) {
        const Matrix m(Vector(value(random), value(random), value(random)),
                       Vector(value(random), value(random), value(random)),
                       Vector(value(random), value(random), value(random)));
        // Rounding errors in the inverse grow as the determinant shrinks, so nearly singular
        // matrices could miss the 1e-4 tolerance without the routine being wrong.
        if (std::fabs(m.determinant()) < 0.05f) continue;
        // invertMatrix overwrites its argument, so m is kept apart for the product.
        Matrix inverse = m;
        ASSERT_TRUE(invertMatrix(inverse));
        const Matrix product = m * inverse;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0f : 0.0f, 1e-4f) << trial;
    }
    // The second row is twice the first, so the determinant is 0. The routine must then return
    // false and leave zeros in place of the input.
    Matrix singular(Vector(1.0f, 2.0f, 3.0f), Vector(2.0f, 4.0f, 6.0f), Vector(0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(invertMatrix(singular));
    EXPECT_EQ(singular, Matrix(0.0f));
}

// The weight is light^2 / (light^2 + brdf^2), so densities 3 and 4 give 9 / 25. Two zero densities
// must give 0, not the NaN of 0 / 0. The 1e18 cases square to 1e36, which still fits in a float.
TEST(ShadingMath, LightSampleWeightIsThePowerHeuristicAndZeroWithoutDensities) {
    struct Case {
        float light, brdf, expected;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.5f}, {2.0f, 0.0f, 1.0f},
                 {0.0f, 3.0f, 0.0f}, {3.0f, 4.0f, 9.0f / 25.0f}, {1e18f, 1e18f, 0.5f}, {1e18f, 2.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(lightSampleWeight(c.light, c.brdf), c.expected) << c.light << " " << c.brdf;
    EXPECT_EQ(clampColor(Color(-1.0f, 0.5f, 2.0f), 0.0f, 0.95f), Color(0.0f, 0.5f, 0.95f));
}

TEST(Dispersion, IorOfTheDLineAndWithoutAnAbbeNumber) {
    // The wavelength is in micrometres here, whereas wavelengthToXyz takes nanometres.
    EXPECT_NEAR(getDispersionIOR(0.5892f, 1.5f, 50.0f), 1.5f, 2e-5f);
    // The F line (0.4861 um) bends more than the C line (0.6563 um), by (n - 1) / V in all.
    const float f = getDispersionIOR(0.4861f, 1.5f, 50.0f), c = getDispersionIOR(0.6563f, 1.5f, 50.0f);
    EXPECT_NEAR(f - c, 0.5f / 50.0f, 1e-4f);
    // An Abbe number of 0 stands for no dispersion: the index comes back exactly as given, at a
    // wavelength where dispersion would shift it.
    EXPECT_EQ(getDispersionIOR(0.5f, 1.5f, 0.0f), 1.5f);
}

TEST(Dispersion, WavelengthToXyzInterpolatesTheColourMatchingTables) {
    EXPECT_EQ(wavelengthToXyz(359.9f), Color());
    // The range is half open: 360 nm is accepted, but 710 nm already gives black although the
    // tables hold a sample for it at index 70.
    EXPECT_EQ(wavelengthToXyz(710.0f), Color());
    EXPECT_EQ(wavelengthToXyz(-1.0f), Color());
    EXPECT_EQ(wavelengthToXyz(360.0f), Color(cmfX[0], cmfY[0], cmfZ[0]));
    // Samples lie 5 nm apart from 360 nm, so the index is (450 - 360) / 5 = 18.
    EXPECT_EQ(wavelengthToXyz(450.0f), Color(cmfX[18], cmfY[18], cmfZ[18]));
    const Color between = wavelengthToXyz(452.5f);  // halfway from 450 to 455 nm
    EXPECT_NEAR(between.r, 0.5f * (cmfX[18] + cmfX[19]), 1e-6f);
    EXPECT_NEAR(between.g, 0.5f * (cmfY[18] + cmfY[19]), 1e-6f);
    EXPECT_NEAR(between.b, 0.5f * (cmfZ[18] + cmfZ[19]), 1e-6f);
    const Color last = wavelengthToXyz(709.0f);  // 0.8 of the way to the last sample
    EXPECT_NEAR(last.g, 0.2f * cmfY[69] + 0.8f * cmfY[70], 1e-6f);
}

// The inverse of the CIE 1931 RGB-to-XYZ matrix, by cofactors in double precision.
Color independentXyzToRgb(const Color& xyz) {
    const double m[3][3] = {{0.488718, 0.31068, 0.200602}, {0.176204, 0.812985, 0.0108109}, {0.0, 0.0102048, 0.989795}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The indices wrap around, so each cofactor gets its sign without a separate factor.
            // Rows follow j and columns follow i, which also transposes the result, as an inverse
            // needs. For i = 0 and j = 1 this gives m[2][1] * m[0][2] - m[2][2] * m[0][1].
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inv[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    const double v[3] = {xyz.r, xyz.g, xyz.b};
    Color out;
    for (int i = 0; i < 3; ++i) out[i] = float(inv[i][0] * v[0] + inv[i][1] * v[1] + inv[i][2] * v[2]);
    return out;
}

TEST(Dispersion, XyzToRgbAppliesTheInverseCieMatrix) {
    // The first two inputs each pick out one column of the inverse; the third mixes all three
    // columns.
    for (const Color& xyz : {Color(1.0f, 0.0f, 0.0f), Color(0.0f, 1.0f, 0.0f), Color(0.2f, 0.7f, 0.1f)}) {
        const Color rgb = xyzToRgb(Vector(xyz.r, xyz.g, xyz.b)), expected = independentXyzToRgb(xyz);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], expected[i], 2e-5f) << i;
    }
}

TEST(Dispersion, WeightTakesANegativeRedFromGreenAndBlueThenNormalises) {
    // 500 nm: the matching functions there give a negative red.
    const Color rgb = independentXyzToRgb(Color(cmfX[28], cmfY[28], cmfZ[28]));
    // The two expectations on green and blue hold only for a negative red, so the test stops here
    // if the reference doesn't give one.
    ASSERT_LT(rgb.r, 0.0f);
    const Color w = dispersionWeight(0.5f);
    EXPECT_EQ(w.r, 0.0f);
    // Red is negative, so subtracting half of it raises green and blue: a red of -0.2 would add
    // 0.1 to each before the division.
    EXPECT_NEAR(w.g, (rgb.g - 0.5f * rgb.r) / 0.411175f, 1e-4f);
    EXPECT_NEAR(w.b, (rgb.b - 0.5f * rgb.r) / 0.412001f, 1e-4f);
    // 600 nm: a positive red passes, divided by its normaliser.
    const Color orange = independentXyzToRgb(Color(cmfX[48], cmfY[48], cmfZ[48]));
    EXPECT_NEAR(dispersionWeight(0.6f).r, orange.r / 0.46042f, 1e-4f);
}

}  // namespace
