// Gradient noise over the two fixed tables that every texture of a renderer shares (the
// shared object is NoiseInterface), and the parameter block that noise routines read.
#pragma once

#include <cstdint>

#include "qutils/Types.h"

// Parameters of the noise routines of derived textures. Only frequency1 is read by
// QUtils::PerlinNoise::noise; the mapped texture keeps it at 1 / "uv_noise_size".
struct NoiseParams {
    float persistence = 1.0f;
    float amplitude_ratio = 1.0f;
    float frequency_ratio = 2.0f;
    float frequency1 = 1.0f;
    float amplitude1 = 1.0f;
    int octaves = 3;
    int noiseType = 1;
    float frequency_mult = 1.0f;
    float amplitude_mult = 1.0f;
    int inflection = 0;
};

namespace QUtils {

class PerlinNoise {
public:
    static constexpr int tableSize = 256;
    // A bound on |noise|: each corner's value is a unit gradient dotted with an offset within a
    // unit cell (at most sqrt(3)), and the value is blended from the corners' values.
    static constexpr double magnitudeBound = 2.0;

    // Fills both tables with the fixed constants, the same in every library.
    PerlinNoise();

    // Noise at (x, y, z) times the block's frequency, without further scaling. A non-finite
    // argument (after the frequency) gives 0.
    double noise(const NoiseParams& params, double x, double y, double z) const;

    const Vector& gradient(int i) const { return gradients[i]; }
    int permutation(int i) const { return permutations[i]; }

private:
    // Fixed-size: the tables never change after construction and are read by every render
    // thread, so they live inside the object.
    Vector gradients[tableSize];
    int32_t permutations[tableSize];
};

// The fixed table contents (defined once, compiled into every library that uses noise).
extern const float noiseGradientTable[PerlinNoise::tableSize][3];
extern const int32_t noisePermutationTable[PerlinNoise::tableSize];

}  // namespace QUtils
