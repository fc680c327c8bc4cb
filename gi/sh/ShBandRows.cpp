/*
 * Keeps the zeroed coefficient block and the band pointers into it in step: allocate drops both
 * before building new ones, release frees both.
 */
#include "gi/sh/ShBandRows.h"

#include <cstring>

namespace QUtils {

void ShBandRows::allocate(int order) {
    release();
    if (order < 0) return;
    const int count = shCoefficientCount(order);
    values.reset(new float[count]);
    std::memset(values.get(), 0, sizeof(float) * count);
    rows.reset(new float*[order + 1]);
    pointShBands(values.get(), order, rows.get());
    highestBand = order;
}

void ShBandRows::release() {
    rows.reset();
    values.reset();
    highestBand = -1;
}

}  // namespace QUtils
