// One recorded occlusion hit of the SH exporter: a (sample point, direction) whose ray met a bake
// object, kept so that the interreflection bounces can replay the hit instead of tracing the
// ray again. The hit's diffuse colour is packed into four bytes with a shared exponent.
#pragma once

#include <cstdint>

#include "qutils/Types.h"

namespace QUtils {

struct ShIndexPair {
    int32_t objectIndex = -1;  // index of the hit object in the exporter's sorted table
    int32_t faceIndex = -1;    // the hit face of that object
    int8_t red = 0, green = 0, blue = 0;
    uint8_t exponent = 0;  // biased by 128
};

// Shared-exponent packing: m = the largest magnitude; below 1e-32 every byte is 0. Otherwise
// m = f * 2^e with f in [0.5, 1); each mantissa = component * (f * 128 / m), truncated toward
// zero; exponent byte = e + 128. So a largest component of 1.0 gives mantissa 64 and exponent 129.
void packShColor(const Color& c, ShIndexPair& pair);
// component = (signed mantissa) * 2^(exponent byte - 135).
Color unpackShColor(const ShIndexPair& pair);

}  // namespace QUtils
