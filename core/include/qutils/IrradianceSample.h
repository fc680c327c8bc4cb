// The core's irradiance-sample record and the packed colour it stores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qutils/Api.h"
#include "qutils/Types.h"

namespace QUtils {

// Packs a colour into 32 bits as a shared exponent and three signed 8-bit mantissas.
// m = max(|r|, |g|, |b|); the word is 0 when m < 1e-32, and also when a channel is infinite or
// NaN (such a colour has no finite exponent to share). Otherwise m = f * 2^e with f in
// [0.5, 1); with s = f * 128 / m each channel becomes trunc(channel * s) as a signed byte
// (bits 0-7 red, 8-15 green, 16-23 blue; a value that rounding carries past +-127 is held at
// +-127), and bits 24-31 hold e + 128. From m = 2^127 on (e = 128) the exponent byte stays at
// 255 with s = 2^-120, so such a colour decodes near the largest a word holds (127 * 2^120)
// instead of wrapping to a tiny one. A channel decodes as byte * 2^(E - 135).
QUIL_API uint32_t encodeIrradiance(const Color& c);
QUIL_API Color decodeIrradiance(uint32_t word);

// What a light's one-call evaluation leaves for an irradiance sample that the core is
// computing: the light's colour and its rotational gradients (one per colour channel, each a
// vector packed as a colour), all four in encodeIrradiance form.
struct IrradSample {
    uint32_t irradiance = 0;
    uint32_t gradients[3] = {0, 0, 0};
};

// One sample of an irradiance map: plain values only, so maps may copy and store records by
// bytes. Readers rely on the offsets asserted below.
struct IrradianceSampleRecord {
    Vector point;               // 0
    Vector hitPoint;            // 12: the hit point of the sample, single precision
    float radius;               // 24
    uint32_t packedIrradiance;  // 28: encodeIrradiance of the sample's colour
    Vector gradient;            // 32
    float weight;               // 44
    Vector direction;           // 48
    float spare[4];             // 60
    float distance;             // 76: distance to the nearest hit (1e18: none)
};
static_assert(sizeof(IrradianceSampleRecord) == 80, "irradiance sample record size");
static_assert(offsetof(IrradianceSampleRecord, packedIrradiance) == 28, "packed colour offset");
static_assert(offsetof(IrradianceSampleRecord, direction) == 48, "direction offset");
static_assert(offsetof(IrradianceSampleRecord, distance) == 76, "distance offset");

}  // namespace QUtils
