// Octave counts that procedural textures derive from float parameters.
#pragma once

#include "framework/texture/FractalNoise.h"

// (int)((depthMin + depthMax) * 0.5), truncated toward zero, held within 0..maxFractalOctaves:
// the conversion of an out-of-range or NaN float to int is undefined, and far past some 100
// octaves the noise frequency leaves the float range anyway.
inline int octavesFromDepths(float depthMin, float depthMax) {
    const float x = (depthMin + depthMax) * 0.5f;
    if (!(x >= 1.0f)) return 0;
    return x >= float(maxFractalOctaves) ? maxFractalOctaves : int(x);
}
