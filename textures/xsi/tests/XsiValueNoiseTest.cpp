// The lattice value noise against a B-spline blend written out here, on injected tables, and the
// library's own table.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "textures/xsi/XsiCells.h"
#include "textures/xsi/XsiValueNoise.h"

namespace {

// The 27 lattice values around the point, each weighted by the product of its three
// quadratic B-spline weights, summed in double precision.
double blend27(const std::vector<float>& table, float x, float y, float z) {
    const float c[3] = {x, y, z};
    uint32_t lattice[3];
    double w[3][3];
    for (int a = 0; a < 3; ++a) {
        const float shifted = c[a] + 39999.5f;
        const int32_t i = int32_t(shifted);
        const double t = double(shifted - float(i));
        lattice[a] = uint32_t(i);
        w[a][0] = 0.5 * (1.0 - t) * (1.0 - t);
        w[a][1] = 0.5 + t - t * t;
        w[a][2] = 0.5 * t * t;
    }
    double sum = 0.0;
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j)
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t index = (lattice[0] + i) * 1341u + (lattice[1] + j) * 719u + (lattice[2] + k) * 2031u;
                sum += w[0][i] * w[1][j] * w[2][k] * table[index % 65536u];
            }
    return sum;
}

TEST(XsiValueNoise, ConstantTableGivesItsValue) {
    const std::vector<float> half(xsiNoiseTableSize, 0.5f);
    for (float c : {-123.4f, -0.3f, 0.0f, 0.37f, 5.5f, 9876.25f}) EXPECT_FLOAT_EQ(xsiValueNoise(half.data(), c, -c, 2.0f * c), 0.5f);
}

TEST(XsiValueNoise, EqualsTheBSplineBlendOfTheTwentySevenNeighbours) {
    std::mt19937 rng(59);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), coordinate(-500.0f, 500.0f);
    std::vector<float> table(xsiNoiseTableSize);
    for (float& v : table) v = unit(rng);
    for (int n = 0; n < 200; ++n) {
        const float x = coordinate(rng), y = coordinate(rng), z = coordinate(rng);
        EXPECT_NEAR(xsiValueNoise(table.data(), x, y, z), blend27(table, x, y, z), 2e-6) << x << ", " << y << ", " << z;
    }
}

// z = 0 lies half way in its lattice cell (39999.5): weights 0.125, 0.75, 0.125 along z.
TEST(XsiValueNoise, ZeroZWeighsTheThreePlanesOneEighthThreeQuartersOneEighth) {
    std::vector<float> table(xsiNoiseTableSize, 0.0f);
    // The lattice points around (0, 0, 0) are (39999 + i, 39999 + j, 39999 + k); the column
    // i = j = 1 is the middle one in x and y, and k steps it by 2031 in the table.
    const uint32_t column = 40000u * 1341u + 40000u * 719u + 39999u * 2031u;
    for (int k = 0; k < 3; ++k) table[(column + 2031u * k) % 65536u] = k == 1 ? 1.0f : 0.0f;
    // At x = y = 0 the x and y weights are also 0.125, 0.75, 0.125; the middle plane's middle
    // point carries 0.75 * 0.75 * 0.75.
    EXPECT_NEAR(xsiValueNoise(table.data(), 0.0f, 0.0f, 0.0f), 0.75 * 0.75 * 0.75, 1e-7);
    table[(column + 2031u * 1) % 65536u] = 0.0f;
    table[column % 65536u] = 1.0f;
    EXPECT_NEAR(xsiValueNoise(table.data(), 0.0f, 0.0f, 0.0f), 0.75 * 0.75 * 0.125, 1e-7);
}

TEST(XsiValueNoise, LibraryTableIsFixedUniformAndInRange) {
    const float* table = xsiNoiseTable();
    const float first[8] = {0.04163f, 0.454492f, 0.834817f, 0.335986f, 0.565489f, 0.001767f, 0.18759f, 0.990434f};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(table[k], first[k]);
    // The documented generator, step by step for the next two entries.
    uint64_t s = 2008010300u;
    for (int k = 8; k < 10; ++k) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        EXPECT_EQ(table[k], float(double((s >> 40) % 1000000u) / 1e6));
    }
    double sum = 0.0;
    for (int k = 0; k < xsiNoiseTableSize; ++k) {
        ASSERT_GE(table[k], 0.0f);
        ASSERT_LT(table[k], 1.0f);
        sum += table[k];
    }
    EXPECT_NEAR(sum / xsiNoiseTableSize, 0.5, 0.005);
    // Every call is a weighted mean: inside [0, 1).
    for (float c : {-39000.0f, -1.7f, 0.0f, 0.5f, 31.3f, 1e6f}) {
        const float n = xsiValueNoise(c, 0.3f * c, -c);
        EXPECT_GE(n, 0.0f);
        EXPECT_LT(n, 1.0f);
    }
}

// Past the 32-bit lattice range the shifted coordinate is a whole number: the lattice index is
// that number modulo the table's period and the fraction 0, so the noise equals that at the
// near coordinate with the same index (worked out beside each case).
TEST(XsiValueNoise, FarCoordinatesWrapWithTheTable) {
    struct Case {
        float far, near;
    };
    // 1e10 + 39999.5 rounds to 10000039936, 32768 modulo 65536; 2^33 + 39999.5 to
    // 2^33 + 39936; 1e30 is a multiple of 65536.
    const Case cases[] = {{1e10f, 32768.0f - 39999.5f}, {8589934592.0f, -63.5f}, {1e30f, -39999.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.far);
        for (float other : {0.0f, 0.3f, -17.25f}) {
            EXPECT_EQ(xsiValueNoise(c.far, other, 0.7f), xsiValueNoise(c.near, other, 0.7f));
            EXPECT_EQ(xsiValueNoise(other, c.far, 0.7f), xsiValueNoise(other, c.near, 0.7f));
            EXPECT_EQ(xsiValueNoise(other, 0.7f, c.far), xsiValueNoise(other, 0.7f, c.near));
        }
    }
    // A weighted mean of table values for any coordinate, not finite ones included.
    const std::vector<float> half(xsiNoiseTableSize, 0.5f);
    const float inf = INFINITY;
    for (float c : {3e9f, 1e10f, 1e30f, 3.4e38f, inf, NAN}) {
        SCOPED_TRACE(c);
        EXPECT_FLOAT_EQ(xsiValueNoise(half.data(), c, 0.25f, c), 0.5f);
        const float n = xsiValueNoise(c, -c, 2.0f * c);
        EXPECT_GE(n, 0.0f);
        EXPECT_LT(n, 1.0f);
    }
}

// The feature point of a cell from the hash written out here.
TEST(XsiCells, FeaturePointFollowsTheCellHash) {
    for (int32_t cx : {-3, 0, 5, 1000})
        for (int32_t cy : {-7, 0, 2}) {
            const uint32_t x = uint32_t(cx), y = uint32_t(cy);
            uint32_t h = ((x ^ y ^ (x << 3) ^ (y >> 2)) * 131779u - y + 1299689u) * 19394489u;
            h ^= h << 1;
            const uint32_t r1 = h * 1217u + 179424671u, r2 = r1 * 1217u + 179424671u;
            const XsiPoint p = xsiCellFeaturePoint(cx, cy);
            EXPECT_EQ(p.x, float(cx + r1 / 4294967296.0));
            EXPECT_EQ(p.y, float(cy + r2 / 4294967296.0));
        }
}

// Each entry's bound holds for every cell from it on: no point of a later cell is nearer to a
// point of the home cell than the bound says.
TEST(XsiCells, NeighbourBoundsHoldForTheCellsAfterThem) {
    for (int i = 0; i < xsiCellNeighbourCount; ++i)
        for (int j = i; j < xsiCellNeighbourCount; ++j) {
            const int gx = std::max(0, std::abs(xsiCellNeighbourOrder[j].dx) - 1);
            const int gy = std::max(0, std::abs(xsiCellNeighbourOrder[j].dy) - 1);
            EXPECT_LE(xsiCellNeighbourOrder[i].m, gx * gx + gy * gy) << i << " " << j;
        }
}

}  // namespace
