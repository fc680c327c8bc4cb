// The shared gradient noise at a point, as the expected values of the noise texture's tests
// read it (frequency 1).
#pragma once

#include "framework/texture/PerlinNoise.h"

inline float sharedNoise(float x, float y, float z) {
    static const QUtils::PerlinNoise tables;
    return float(tables.noise(NoiseParams(), x, y, z));
}
