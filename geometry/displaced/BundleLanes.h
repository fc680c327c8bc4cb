// The listed lanes of a ray bundle, each handed over as a single ray with its hit record.
#pragma once

#include <cstdint>

#include "qutils/IntersectionData.h"
#include "qutils/RayBundle.h"

namespace QUtils {

// Bundle lanes are 0 to 63; other indices are not the bundle's and are skipped.
template <class Fill>
void forListedLanes(const RayBundle& rays, HitBundle& hits, const uint8_t* rayIndices, unsigned count, Fill fill) {
    if (!rayIndices) return;
    for (unsigned i = 0; i < count; ++i) {
        const int lane = rayIndices[i];
        if (lane < rayBundleLanes) fill(bundleRay(rays, hits, lane), hits.info[lane], lane);
    }
}

}  // namespace QUtils
