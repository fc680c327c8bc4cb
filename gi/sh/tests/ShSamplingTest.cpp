#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "gi/sh/ShSampling.h"

using namespace QUtils;

namespace {

// A draw source that hands out the given values in turn.
ShUniformDraw scripted(std::vector<double> values) {
    auto next = std::make_shared<size_t>(0);
    return [values, next]() { return values[(*next)++ % values.size()]; };
}

void expectVector(const Vector& got, double x, double y, double z, double tolerance = 1e-6) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_NEAR(got.z, z, tolerance);
}

}  // namespace

TEST(ShDirections, CountsAndUnitLengthFromTheSharedRandSequence) {
    std::srand(1);
    struct Case { int s, hemispherical, count; } cases[] = {{3, 0, 9}, {3, 1, 3}, {8, 0, 64}, {7, 1, 21}};
    for (const Case& c : cases) {
        const Vector sentinel(7, 7, 7);
        std::vector<Vector> directions(c.count + 1, sentinel);
        makeShDirections(directions.data(), c.s, c.hemispherical);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_NEAR(directions[i].length(), 1.0f, 1e-6f) << c.s << " " << i;
            if (c.hemispherical) {
                EXPECT_GE(directions[i].y, 0.0f);
            }
        }
        EXPECT_EQ(directions[c.count], sentinel) << "written past s * rows for s " << c.s;
    }
}

TEST(ShDirections, NothingForNoStrata) {
    const Vector sentinel(7, 7, 7);
    for (auto [s, hemispherical] : {std::pair{0, 0}, std::pair{-3, 0}, std::pair{1, 1}}) {
        Vector direction = sentinel;
        makeShDirections(&direction, s, hemispherical, scripted({0.5}));
        EXPECT_EQ(direction, sentinel) << s << " " << hemispherical;
    }
}

TEST(ShDirections, ScriptedDrawsPlaceEachStratum) {
    Vector one;
    makeShDirections(&one, 1, 0, scripted({0.0, 0.0}));
    expectVector(one, 0, 1, 0);

    // u1 = 0.25 turns phi a quarter, u2 = 0.5 puts the direction on the equator: (0, 0, 1).
    makeShDirections(&one, 1, 0, scripted({0.25, 0.5}));
    expectVector(one, 0, 0, 1);

    // s = 2, all draws 1/2: column i gives phi = pi (i + 1/2), row j gives t = (j + 1/2) / 2;
    // direction i * rows + j.
    Vector four[4];
    makeShDirections(four, 2, 0, scripted({0.5}));
    const double r = std::sqrt(0.75);
    expectVector(four[0], 0, 0.5, r);
    expectVector(four[1], 0, -0.5, r);
    expectVector(four[2], 0, 0.5, -r);
    expectVector(four[3], 0, -0.5, -r);
}

TEST(ShInterpolation, WeightsTheCornerVectorsChannelByChannel) {
    const int numCoeffs = 2, numChannels = 3;
    std::vector<float> coeffs(4 * numCoeffs * numChannels);
    for (size_t e = 0; e < coeffs.size(); ++e) coeffs[e] = float(e);
    float out[numCoeffs * numChannels];

    interpolateShCoeffs(1, 0, 0, 2, 0, 3, coeffs.data(), out, numChannels, numCoeffs);
    for (int e = 0; e < numCoeffs * numChannels; ++e) EXPECT_EQ(out[e], coeffs[2 * 6 + e]);

    // Sample s starts at 6 s, so element e of the blend is 0.5 (6 + e) + 0.25 (0 + e) + 0.25 (18 + e).
    interpolateShCoeffs(0.5f, 0.25f, 0.25f, 1, 0, 3, coeffs.data(), out, numChannels, numCoeffs);
    for (int e = 0; e < numCoeffs * numChannels; ++e) EXPECT_FLOAT_EQ(out[e], 7.5f + e);

    for (auto [channels, count] : {std::pair{0, 2}, std::pair{3, 0}, std::pair{-1, 4}}) {
        float untouched[1] = {-9};
        interpolateShCoeffs(1, 0, 0, 0, 0, 0, coeffs.data(), untouched, channels, count);
        EXPECT_EQ(untouched[0], -9.0f);
    }
}

TEST(ShBarycentrics, WeightsOfTheCrossingWhateverTheDirection) {
    const Vector v0(0, 0, 0), v1(2, 0, 0), v2(0, 3, 1);
    const Vector centroid = (v0 + v1 + v2) / 3.0f;
    struct Case { Vector through, direction; float w0, w1, w2; } cases[] = {
        {v1, {0, 0, 1}, 0, 1, 0},
        {v1, {0.3f, -0.2f, 0.9f}, 0, 1, 0},
        {v2, {1, 1, 1}, 0, 0, 1},
        {centroid, {0, 0, -1}, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f},
        {centroid, {0.6f, 0.1f, 0.4f}, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f},
    };
    for (const Case& c : cases) {
        // Start the ray some way back along its direction, so it only meets the plane at the point.
        const Vector P = c.through - c.direction * 2.5f;
        float w[3];
        rayTriangleBarycentrics(P, c.direction, v0, v1, v2, w);
        EXPECT_NEAR(w[0], c.w0, 1e-6);
        EXPECT_NEAR(w[1], c.w1, 1e-6);
        EXPECT_NEAR(w[2], c.w2, 1e-6);
    }
}

TEST(ShBarycentrics, ARayInThePlaneGivesTheCentroidWeights) {
    const Vector v0(0, 0, 0), v1(1, 0, 0), v2(0, 1, 0);
    const Vector degenerate[] = {{1, 0, 0}, {0, 0, 0}};
    for (const Vector& D : degenerate) {
        float w[3];
        rayTriangleBarycentrics(Vector(0.2f, 0.2f, 0), D, v0, v1, v2, w);
        for (float weight : w) EXPECT_EQ(weight, 1 / 3.0f);
    }
    // A collapsed triangle has no plane either.
    float w[3];
    rayTriangleBarycentrics(Vector(0, 0, 1), Vector(0, 0, -1), v0, v1, Vector(2, 0, 0), w);
    for (float weight : w) EXPECT_EQ(weight, 1 / 3.0f);
}

// Two triangles share vertex 1 with a third: its sum holds all three corner normals; the vertex
// no face uses is zeroed. Per-normal slots take their corner's vertex.
TEST(ShMeshArrays, CornerNormalSumsAndNormalSlots) {
    const int vertexFaces[] = {0, 1, 2, 1, 3, 2, 4, 1, 3};
    const int normalFaces[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<Vector> normals(9);
    for (int i = 0; i < 9; ++i) normals[i] = Vector(float(i), float(10 * i), 1);
    std::vector<Vector> sums(6, Vector(5, 5, 5));
    sumCornerNormals(3, 6, normals.data(), sums.data(), vertexFaces, normalFaces);
    expectVector(sums[1], 1 + 3 + 7, 10 + 30 + 70, 3);
    expectVector(sums[2], 2 + 5, 20 + 50, 2);
    expectVector(sums[5], 0, 0, 0);

    std::vector<Vector> positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    std::vector<Vector> slots(9);
    scatterToNormalSlots(3, positions.data(), slots.data(), vertexFaces, normalFaces);
    for (int c = 0; c < 9; ++c) EXPECT_EQ(slots[c], positions[vertexFaces[c]]);

    std::vector<Vector> copy(2, Vector(9, 9, 9));
    copyVectors(positions.data(), copy.data(), 0);
    EXPECT_EQ(copy[0], Vector(9, 9, 9));
    copyVectors(positions.data() + 3, copy.data(), 2);
    EXPECT_EQ(copy[1], positions[4]);
}
