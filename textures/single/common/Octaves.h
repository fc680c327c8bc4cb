// Octave counts that procedural textures derive from float parameters.
#pragma once

// (int)((depthMin + depthMax) * 0.5), truncated toward zero, held within 0..maxOctaves: the
// conversion of an out-of-range or NaN float to int is undefined, and far past some 100
// octaves the noise frequency leaves the float range anyway.
constexpr int maxOctaves = 1024;
inline int octavesFromDepths(float depthMin, float depthMax) {
    const float x = (depthMin + depthMax) * 0.5f;
    if (!(x >= 1.0f)) return 0;
    return x >= float(maxOctaves) ? maxOctaves : int(x);
}
