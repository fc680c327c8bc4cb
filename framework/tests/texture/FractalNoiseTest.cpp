// The fractal octave loop: every count up to the bound gives the plain loop's sums bit for bit,
// and no count makes it evaluate more than the bound's noise.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/texture/FractalNoise.h"

using namespace QUtils;

namespace {

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

struct Ratios {
    float persistence, amplitudeRatio, frequencyRatio;
};

// Decaying, growing, constant, alternating and vanishing amplitudes; amplitude ratios exactly
// 1 that round away from it; frequencies that grow, stay and shrink; and the hostile values.
const Ratios ratioCases[] = {
    {1, 1, 2},        {2, 1, 2},          {1, 0.5f, 2},    {0.5f, 1, 2},    {1, -1, 2},        {1, 0.99f, 1.5f},
    {1, 0.999999f, 1}, {1, 1, 1},         {3, 3, 2},       {0.7f, 0.7f, 2}, {1e6f, 1, 2},      {1e-6f, 1, 2},
    {1, 1e-6f, 0.5f}, {1, 0, 2},          {0, 1, 2},       {inf, 1, 2},     {nan, 1, 2},       {1, nan, 2},
    {1, -0.5f, 2},    {-2, 1, 2},         {65536, 65536, 2}, {1, 1, 65536}, {1, 1, 0},         {2, 1.9999999f, 1.5f},
    {1.0000001f, 1, 2}, {1, 1.0000001f, 2}, {1e30f, 1e30f, 2}, {1e-30f, 1e-30f, 3}, {-1, 1, 2},   {1, 1, -2},
};

NoiseParams blockOf(const Ratios& r, int octaves) {
    NoiseParams block;
    block.persistence = r.persistence;
    block.amplitude_ratio = r.amplitudeRatio;
    block.frequency_ratio = r.frequencyRatio;
    block.octaves = octaves;
    return block;
}

// The loop over every octave, as the octave count asks, with the sums after each one: an octave
// that would take a sum past the double range ends it.
std::vector<FractalSum> plainSums(const NoiseParams& block, double normStep, bool addsToSum, const Vector& q,
                                  int octaves) {
    static const PerlinNoise noise;
    std::vector<FractalSum> after(size_t(octaves) + 1);
    double a = 1.0, f = 1.0, sum = 0.0, norm = 0.0;
    bool ended = false;
    for (int i = 0; i < octaves; ++i) {
        if (!ended) {
            const double w = noise.noise(block, f * q.x, f * q.y, f * q.z);
            const double nextSum = addsToSum ? sum + w * a : sum;
            const double nextNorm = norm + normStep * a;
            ended = !std::isfinite(nextSum) || !std::isfinite(nextNorm);
            if (!ended) {
                sum = nextSum;
                norm = nextNorm;
                f *= block.frequency_ratio;
                a = a / block.persistence * block.amplitude_ratio;
            }
        }
        after[size_t(i) + 1].sum = sum;
        after[size_t(i) + 1].norm = norm;
    }
    return after;
}

struct CountingNoise {
    const Vector q;
    int* calls;
    double operator()(double f) const {
        static const PerlinNoise noise;
        ++*calls;
        return noise.noise(NoiseParams(), f * q.x, f * q.y, f * q.z);
    }
};

void expectSameBits(double got, double expected) {
    EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected))) << got << " vs " << expected;
    EXPECT_EQ(std::signbit(got), std::signbit(expected));
}

// Every count from 1 to 1,000 over each pair of ratios, with and without a sum to add to, and
// both norm steps.
TEST(FractalNoise, EveryCountUpToAThousandGivesThePlainLoopsSums) {
    const int counts = 1000;
    const Vector q(0.37f, -1.21f, 2.53f);
    for (const Ratios& r : ratioCases) {
        for (double normStep : {0.5, 1.0}) {
            for (bool addsToSum : {true, false}) {
                SCOPED_TRACE(testing::Message() << r.persistence << " " << r.amplitudeRatio << " " << r.frequencyRatio
                                                << " step " << normStep << " adds " << addsToSum);
                const std::vector<FractalSum> plain = plainSums(blockOf(r, counts), normStep, addsToSum, q, counts);
                for (int n = 1; n <= counts; ++n) {
                    int calls = 0;
                    const FractalSum s = fractalSum(blockOf(r, n), normStep, addsToSum, PerlinNoise::magnitudeBound,
                                                    CountingNoise{q, &calls});
                    expectSameBits(s.sum, plain[size_t(n)].sum);
                    expectSameBits(s.norm, plain[size_t(n)].norm);
                    if (testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// Counts up to the largest int: the octaves end where later ones change nothing (a decaying
// amplitude: there the sums are those of the plain loop over 2,000 octaves, past the amplitude's
// underflow), and after the bound where they still could (a steady amplitude, or a frequency
// ratio of 1). Without a sum to add to, no noise is evaluated at all.
TEST(FractalNoise, AnyOctaveCountEvaluatesAtMostTheBoundsNoise) {
    const Vector q(0.37f, -1.21f, 2.53f);
    const struct {
        Ratios ratios;
        bool addsToSum;
        int mostCalls;
        bool settles;
    } cases[] = {
        {{1, 1, 2}, true, maxFractalOctaves, false}, {{1, 1, 1}, true, maxFractalOctaves, false},
        {{1, 1, 2}, false, 0, false},                {{2, 1, 2}, true, 64, true},
        {{1, 0.5f, 1}, true, 64, true},              {{1e6f, 1, 2}, true, 8, true},
        {{1, 0, 2}, true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratios.persistence << " " << c.ratios.amplitudeRatio << " "
                                        << c.ratios.frequencyRatio << " adds " << c.addsToSum);
        for (int octaves : {INT_MAX, 65536, maxFractalOctaves + 1}) {
            int calls = 0;
            const FractalSum s = fractalSum(blockOf(c.ratios, octaves), 0.5, c.addsToSum, PerlinNoise::magnitudeBound,
                                            CountingNoise{q, &calls});
            EXPECT_LE(calls, c.mostCalls) << octaves;
            if (c.settles) {
                const FractalSum plain = plainSums(blockOf(c.ratios, 2000), 0.5, c.addsToSum, q, 2000).back();
                expectSameBits(s.sum, plain.sum);
                expectSameBits(s.norm, plain.norm);
            }
        }
    }
}

}  // namespace
