#include "framework/plugin/SampleCount.h"

#include <atomic>
#include <climits>
#include <cstdio>

#include "platform/os/DebugOutput.h"

namespace QUtils {

namespace {

void reportBoundOnce(int subdivs) {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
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
    const long long square = static_cast<long long>(subdivs) * subdivs;
    return square > INT_MAX ? INT_MAX : static_cast<int>(square);
}

}  // namespace QUtils
