/*
 * Checks how subdivision counts are squared into sample and photon counts, with negative and
 * oversized input clamped.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/plugin/SampleCount.h"
#include "platform/os/DebugOutput.h"

namespace {

using QUtils::callSamplesOfSubdivs;
using QUtils::maxCallSamples;
using QUtils::photonsOfSubdivs;

// Counts below 0 take one sample, counts past the bound take the bound, said once.
TEST(SampleCount, SamplesOfOneCallAreBounded) {
    QUtils::os::startDebugCapture();
    const struct {
        int subdivs, samples;
    } cases[] = {{8, 64},           {0, 0},           {1, 1},         {-1, 1},      {-100, 1},
                 {INT_MIN, 1},      {1024, 1048576},  {1025, 1048576}, {46341, 1048576}, {INT_MAX, 1048576}};
    for (const auto& c : cases) EXPECT_EQ(callSamplesOfSubdivs(c.subdivs), c.samples) << c.subdivs;
    EXPECT_EQ(maxCallSamples, 1048576);
    const std::string said = QUtils::os::stopDebugCapture();
    // The text names 1025, the first case past 1024; 46341 and INT_MAX come later and add nothing,
    // so the order of the cases matters.
    EXPECT_EQ(said, "Subdivisions 1025 take more samples than one shading call uses; using 1024 x 1024\n");
}

// 46340 squared is 2147395600 and still fits an int; 46341 squared would pass INT_MAX, so the
// result stays there.
TEST(SampleCount, PhotonsOfNegativeCountsAreNone) {
    const struct {
        int subdivs, photons;
    } cases[] = {{500, 250000}, {0, 0}, {-1, 0}, {INT_MIN, 0}, {46340, 46340 * 46340}, {46341, INT_MAX}, {INT_MAX, INT_MAX}};
    for (const auto& c : cases) EXPECT_EQ(photonsOfSubdivs(c.subdivs), c.photons) << c.subdivs;
}

}  // namespace
