// The renderer's own reflection model: the density its sampling writes against the area its
// map covers (finite differences), theQuilPdf against that density and against a histogram of
// the directions, and its degenerate points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DirectionHistogram.h"
#include "materials/main/core/ShadingMath.h"
#include "materials/main/core/TheQuilModel.h"

namespace {

using namespace QUtils;

struct Frame {
    Matrix forward, inverse;
};

Frame isotropic(const Vector& n) {
    Frame f{frameFromNormal(n), frameFromNormal(n)};
    invertMatrix(f.inverse);
    return f;
}

// An anisotropic frame: tangents stretched by 2 and 0.5 around n.
Frame stretched(const Vector& n) {
    Frame f = isotropic(n);
    f.forward = Matrix(f.forward[0] * 2.0f, f.forward[1] * 0.5f, n);
    f.inverse = f.forward;
    invertMatrix(f.inverse);
    return f;
}

// 2 pi over |dr/du1 x dr/du2|, by central differences in double precision.
double areaDensity(float u1, float u2, float c, const Vector& v, const Frame& f) {
    const double h = 1e-3;
    float unused;
    auto at = [&](double a, double b) { return theQuilSampleDir(float(a), float(b), c, v, f.forward, unused, f.inverse); };
    const Vector d1 = (at(u1 + h, u2) - at(u1 - h, u2)) / float(2.0 * h);
    const Vector d2 = (at(u1, u2 + h) - at(u1, u2 - h)) / float(2.0 * h);
    return 2.0 * M_PI / cross(d1, d2).length();
}

TEST(TheQuilModel, WrittenDensityIsTheAreaOfTheMapAndThePdfInvertsIt) {
    const Vector v = normalize(Vector(0.4f, -0.2f, -0.9f));
    const Vector n = normalize(Vector(0.1f, 0.2f, 1.0f));
    for (const Frame& f : {isotropic(n), stretched(n)})
        for (float c : {0.0f, 0.3f, 0.7f})
            for (float u1 : {0.15f, 0.5f, 0.85f})
                for (float u2 : {0.1f, 0.45f, 0.8f}) {
                    float density = -1.0f;
                    const Vector r = theQuilSampleDir(u1, u2, c, v, f.forward, density, f.inverse);
                    EXPECT_NEAR(r.length(), 1.0f, 1e-5f);
                    EXPECT_NEAR(density, areaDensity(u1, u2, c, v, f), 2e-2 * density) << c << " " << u1 << " " << u2;
                    EXPECT_NEAR(theQuilPdf(r, c, v, f.forward, f.inverse), density, 1e-3 * density);
                }
}

TEST(TheQuilModel, LobeZeroReflectsTheCosineWeightedPoint) {
    const Frame f = isotropic(Vector(0.0f, 0.0f, 1.0f));
    const Vector v = normalize(Vector(0.3f, 0.0f, -1.0f));
    float density;
    const Vector r = theQuilSampleDir(0.64f, 0.25f, 0.0f, v, f.forward, density, f.inverse);
    // The point at height sqrt(0.64) is the direction itself, density 2 cos.
    EXPECT_NEAR(dot(r, f.forward[2]), 0.8f, 1e-5f);
    EXPECT_NEAR(density, 1.6f, 1e-4f);
}

TEST(TheQuilModel, HistogramOfTheDirectionsFollowsThePdf) {
    const Vector v = normalize(Vector(0.5f, 0.1f, -0.8f));
    for (const Frame& f : {isotropic(Vector(0.0f, 0.0f, 1.0f)), stretched(Vector(0.0f, 0.0f, 1.0f))}) {
        const float c = 0.5f;
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        quiltest::DirectionHistogram histogram(Vector(v.x, v.y, -v.z));
        for (int i = 0; i < 200000; ++i) {
            float density;
            histogram.add(theQuilSampleDir(unit(random), unit(random), c, v, f.forward, density, f.inverse));
        }
        histogram.expectFollows([&](const Vector& r) { return theQuilPdf(r, c, v, f.forward, f.inverse); },
                                "own model");
    }
}

TEST(TheQuilModel, DegeneratePoints) {
    const Frame f = isotropic(Vector(0.0f, 0.0f, 1.0f));
    const Vector down(0.0f, 0.0f, -1.0f);
    float density = -1.0f;
    // u1 = 1 is the pole, on one vertical with a view straight down: the normal is the frame's.
    const Vector r = theQuilSampleDir(1.0f, 0.3f, 0.5f, down, f.forward, density, f.inverse);
    EXPECT_EQ(r, Vector(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(std::isfinite(density));
    // A lobe parameter of 1 is a mirror: the mirror density, and none for light samples.
    theQuilSampleDir(0.5f, 0.3f, 1.0f, down, f.forward, density, f.inverse);
    EXPECT_EQ(density, 1e18f);
    EXPECT_EQ(theQuilPdf(Vector(0.0f, 0.0f, 1.0f), 1.0f, down, f.forward, f.inverse), 0.0f);
    // Directions the lobe never reaches: below the surface.
    EXPECT_EQ(theQuilPdf(normalize(Vector(1.0f, 0.0f, -0.2f)), 0.9f, down, f.forward, f.inverse), 0.0f);
}

}  // namespace
