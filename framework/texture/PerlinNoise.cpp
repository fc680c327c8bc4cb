#include "framework/texture/PerlinNoise.h"

#include <cmath>

namespace QUtils {

PerlinNoise::PerlinNoise() {
    for (int i = 0; i < tableSize; i++) permutations[i] = noisePermutationTable[i];
    for (int i = 0; i < tableSize; i++) {
        const float* g = noiseGradientTable[i];
        gradients[i] = Vector(g[0], g[1], g[2]);
    }
}

namespace {

// Lattice cell of one coordinate: its integer part, one cell lower for negative values (the
// small bias keeps exact negative integers in their own cell). The cell index is reduced to
// 8 bits through fmod so that any finite coordinate converts without overflow.
struct LatticeCoord {
    int cell;      // 0..255
    float frac;
};

inline LatticeCoord latticeCoord(float v) {
    double c = v < 0.0f ? std::trunc(double(v) - 1.0 + 1e-9) : std::trunc(double(v));
    LatticeCoord lc;
    lc.cell = int(std::fmod(c, 256.0)) & 255;
    lc.frac = float(double(v) - c);
    return lc;
}

inline double fade(double t) { return t * t * t * (t * (6.0 * t - 15.0) + 10.0); }

inline double lerp(double t, double a, double b) { return a + t * (b - a); }

}  // namespace

double PerlinNoise::noise(const NoiseParams& params, double x, double y, double z) const {
    const float f = params.frequency1;
    const float px = float(x) * f, py = float(y) * f, pz = float(z) * f;
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(pz)) return 0.0;

    const LatticeCoord lx = latticeCoord(px), ly = latticeCoord(py), lz = latticeCoord(pz);
    auto corner = [&](int i, int j, int k) -> float {
        const int zi = permutations[(lz.cell + k) & 255];
        const int yi = permutations[(ly.cell + j + zi) & 255];
        const Vector& g = gradients[(lx.cell + i + yi) & 255];
        return g.x * (lx.frac - float(i)) + g.y * (ly.frac - float(j)) + g.z * (lz.frac - float(k));
    };

    const double sx = fade(lx.frac), sy = fade(ly.frac), sz = fade(lz.frac);
    double layer[2];
    for (int k = 0; k < 2; k++) {
        const double y0 = lerp(sx, corner(0, 0, k), corner(1, 0, k));
        const double y1 = lerp(sx, corner(0, 1, k), corner(1, 1, k));
        layer[k] = lerp(sy, y0, y1);
    }
    return lerp(sz, layer[0], layer[1]);
}

}  // namespace QUtils
