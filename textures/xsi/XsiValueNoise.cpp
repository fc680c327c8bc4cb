#include "textures/xsi/XsiValueNoise.h"

#include <cmath>
#include <cstdint>

namespace {

struct NoiseTable {
    float values[xsiNoiseTableSize];

    NoiseTable() {
        const float first[8] = {0.04163f, 0.454492f, 0.834817f, 0.335986f,
                                0.565489f, 0.001767f, 0.18759f, 0.990434f};
        for (int k = 0; k < 8; ++k) values[k] = first[k];
        uint64_t s = 2008010300u;
        for (int k = 8; k < xsiNoiseTableSize; ++k) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            values[k] = float(double((s >> 40) % 1000000u) / 1e6);
        }
    }
};

// Built when the library loads, before any plug-in can shade; constant afterwards.
const NoiseTable table;

// Quadratic B-spline weights of the three lattice points from i, i + 1, i + 2 along one axis.
struct AxisWeights {
    uint32_t lattice;
    float w[3];
};

// The lattice index only matters modulo 65536 (the table's size; the three steps are odd). Past
// the 32-bit range a float is a whole number, so the index is its remainder and the fraction 0;
// a coordinate that is not finite reads the lattice point 0.
int32_t farLattice(float shifted) {
    return std::isfinite(shifted) ? int32_t(std::fmod(shifted, 65536.0f)) : 0;
}

AxisWeights axisWeights(float c) {
    const float shifted = c + 39999.5f;
    const bool near = std::fabs(shifted) < 2147483648.0f;
    const int32_t i = near ? int32_t(shifted) : farLattice(shifted);
    const float t = near ? shifted - float(i) : 0.0f;
    AxisWeights a;
    a.lattice = uint32_t(i);
    a.w[2] = 0.5f * t * t;
    a.w[0] = 0.5f - t + a.w[2];
    a.w[1] = 1.0f - a.w[2] - a.w[0];
    return a;
}

}  // namespace

const float* xsiNoiseTable() { return table.values; }

float xsiValueNoise(const float* values, float x, float y, float z) {
    const AxisWeights ax = axisWeights(x), ay = axisWeights(y), az = axisWeights(z);
    const uint32_t base = ax.lattice * 1341u + ay.lattice * 719u + az.lattice * 2031u;
    float sum = 0.0f;
    for (uint32_t k = 0; k < 3; ++k) {
        float plane = 0.0f;
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t row = base + 719u * j + 2031u * k;
            float line = 0.0f;
            for (uint32_t i = 0; i < 3; ++i) line += ax.w[i] * values[(row + 1341u * i) & 0xFFFFu];
            plane += ay.w[j] * line;
        }
        sum += az.w[k] * plane;
    }
    return sum;
}
