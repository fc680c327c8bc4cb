/*
 * Checks the per-tile jitter and the normalized inverse basis against fixed numbers. The jitter
 * tests pin the rotation constants and the two values of chosen tiles exactly, then sweep a block
 * of tiles for range only. The basis test runs a table of matrices through one function and
 * compares entry by entry. The tests share no state.
 */
#include <gtest/gtest.h>

#include "framework/texture/MappedPlacement.h"
#include "framework/texture/TileJitter.h"

namespace {

TEST(TileJitter, RotationConstantsAreSinglePrecisionValues) {
    // EXPECT_EQ compares doubles exactly, so a cosine or sine kept at full double precision would
    // fail here.
    EXPECT_EQ(tileJitterCos(), 0.9205048680305481);
    EXPECT_EQ(tileJitterSin(), -0.3907311260700226);
}

// Reference values from an independent implementation of the generator.
TEST(TileJitter, ValuesPerTile) {
    struct Case {
        int x, y;
        float r1, r2;
    } cases[] = {
        {0, 0, 0.000989199616f, 0.292133301f},
        {1, 0, 0.373943716f, 0.0545101166f},
        {-2, 1, 0.907639563f, 0.702620924f},
        {1, 1, 0.670362115f, 0.82232362f},
        {5, -3, 0.0985699147f, 0.506807506f},
    };
    for (const Case& c : cases) {
        const TileJitter j = getTileJitter(c.x, c.y);
        EXPECT_EQ(j.r1, c.r1) << c.x << "," << c.y;
        EXPECT_EQ(j.r2, c.r2) << c.x << "," << c.y;
    }
}

TEST(TileJitter, InUnitIntervalEverywhere) {
    for (int y = -40; y < 40; y++)
        for (int x = -40; x < 40; x++) {
            const TileJitter j = getTileJitter(x, y);
            ASSERT_GE(j.r1, 0.0f);
            ASSERT_LT(j.r1, 1.0f);
            ASSERT_GE(j.r2, 0.0f);
            ASSERT_LT(j.r2, 1.0f);
        }
}

// A basis whose determinant is non-zero in double but 0 in single precision, or whose inverse
// overflows single precision, counts as singular: no NaN reaches the bump vector.
TEST(NormalizedInverseBasis, SinglePrecisionSingularBasesGiveZero) {
    using QUtils::Matrix;
    using QUtils::Vector;
    // The regular basis has an inverse with entries 1/2, 1/3 and -1/4, which become 1, 1 and -1 at
    // unit length. The product 1e-51 is below the smallest float, and 1/1e-39 is above the
    // largest, about 3.4e38.
    struct Case {
        const char* name;
        Matrix basis;
        Matrix expected;
    } cases[] = {
        {"regular", Matrix(Vector(2, 0, 0), Vector(0, 0, 3), Vector(0, -4, 0)),
         Matrix(Vector(1, 0, 0), Vector(0, 0, -1), Vector(0, 1, 0))},
        {"determinant 1e-51", Matrix(Vector(1e-17f, 0, 0), Vector(0, 1e-17f, 0), Vector(0, 0, 1e-17f)), Matrix(0.0f)},
        {"inverse beyond the float range", Matrix(Vector(1e-39f, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Matrix(0.0f)},
        {"singular", Matrix(Vector(1, 2, 3), Vector(2, 4, 6), Vector(0, 0, 1)), Matrix(0.0f)},
    };
    for (const Case& c : cases) {
        const Matrix inv = normalizedInverseBasis(c.basis);
        // NaN compares unequal to everything, so a NaN entry fails too.
        for (int col = 0; col < 3; col++)
            for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(inv[col][k], c.expected[col][k]) << c.name << " " << col << k;
    }
}

}  // namespace
