/*
 * Squares subdivision counts into sample and photon counts that stay within int. Samples are
 * capped per call with a single notice, while photons saturate.
 */
#include "framework/plugin/SampleCount.h"

#include <climits>
#include <cstdio>

#include "framework/plugin/WarnOnce.h"
#include "platform/os/DebugOutput.h"

namespace QUtils {

namespace {

void reportBoundOnce(int subdivs) {
    static WarnOnce reported;
    if (!reported.first()) return;
    char text[160];
    std::snprintf(text, sizeof text, "Subdivisions %d take more samples than one shading call uses; using %d x %d\n",
                  subdivs, maxCallSubdivs, maxCallSubdivs);
    os::debugOutput(text);
}

}  // namespace

int callSamplesOfSubdivs(int subdivs) {
    if (subdivs < 0) return 1;
    if (subdivs > maxCallSubdivs) {
        reportBoundOnce(subdivs);
        return maxCallSamples;
    }
    return subdivs * subdivs;
}

int photonsOfSubdivs(int subdivs) {
    if (subdivs < 0) return 0;
    // Widened before multiplying, because an int square overflows from 46341 on: 46341 x 46341 is
    // 2147488281, which becomes INT_MAX.
    const long long square = static_cast<long long>(subdivs) * subdivs;
    return square > INT_MAX ? INT_MAX : static_cast<int>(square);
}

}  // namespace QUtils
