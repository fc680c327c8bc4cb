// Packed trims from streams built of the input: counts that are mostly markers and small values
// with negative, huge and extreme ones among them, and cvs and knots lists of any length (the
// first three bytes give the three lengths). Every curve read must hold what its header promised.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "geometry/nurbs/PackedTrims.h"

namespace {

int countValue(uint8_t b) {
    switch (b) {
        case 250: return INT_MAX;
        case 251: return INT_MIN;
        case 252: return -5;
        case 253: return 1 << 30;
        case 254: return 100;
        case 255: return 0;
        default: return b % 8 - 1;
    }
}

void checkCurves(const TrimCurveList& curves) {
    for (const TrimCurveData& curve : curves) {
        if (curve.knots.size() < 2 || curve.boundary) std::abort();
        for (const QUtils::Vector& cv : curve.cvs)
            if (cv.z != 1.0f) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    size_t pos = 3;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    std::vector<int> counts(data[0]);
    for (int& c : counts) c = countValue(next());
    std::vector<float> cvs(data[1]);
    for (float& v : cvs) v = float(next()) / 16.0f;
    std::vector<float> knots(data[2]);
    for (float& k : knots) k = float(next()) / 16.0f;

    TrimRegionList trims(2);
    readPackedTrims({counts.data(), int(counts.size())}, {cvs.data(), int(cvs.size())},
                    {knots.data(), int(knots.size())}, trims);
    if (trims.size() > counts.size()) std::abort();
    for (const TrimRegionData& region : trims) {
        checkCurves(region.outerCurves);
        for (const TrimCurveList& loop : region.innerLoops) checkCurves(loop);
    }
    return 0;
}
