// The octave loop of a noise parameter block's fractal sum, bounded for every octave count.
#pragma once

#include <algorithm>
#include <cmath>

#include "framework/texture/PerlinNoise.h"

// The most octaves one fractal sum evaluates. Past this count the octaves that could still
// change the sum or the norm are left out: far fewer already take the frequency past the float
// range at any ratio a scene uses, and a larger count would make one shading call unbounded.
constexpr int maxFractalOctaves = 1024;

// The running sums of a fractal: the octaves' noise times their amplitudes, and their
// amplitudes times the norm's step.
struct FractalSum {
    double sum = 0.0;
    double norm = 0.0;
};

namespace fractal_detail {

// Whether x + t == x for every t of magnitude at most bound: the bound is below half the
// smaller gap between x and its neighbours, which is at least |x| 2^-53 for a normal x.
inline bool absorbs(double x, double bound) { return bound < std::ldexp(std::fabs(x), -54); }

// Whether octaves from amplitude a on can change neither the sum nor the norm. Amplitudes that
// do not grow (|amplitude_ratio| <= |persistence|) round to at most 2 |a| + 2^-900 over any int
// count of octaves (each step rounds up by one part in 2^53, or, below the normal range, by
// 2^-1075 times the ratio), and every octave's noise lies within noiseBound.
inline bool settled(const FractalSum& s, const NoiseParams& block, double a, double normStep, bool addsToSum,
                    double noiseBound) {
    if (a == 0.0) return true;  // 0 from here on, or NaN, which ends the loop
    if (!(std::fabs(block.amplitude_ratio) <= std::fabs(block.persistence))) return false;
    const double later = 2.0 * std::fabs(a) + std::ldexp(1.0, -900);
    return absorbs(s.norm, std::fabs(normStep) * later) && (!addsToSum || absorbs(s.sum, noiseBound * later));
}

}  // namespace fractal_detail

// The block's fractal: octave i (from 0) has frequency f_i = frequency_ratio^i and amplitude
// a_i (a_0 = 1, a_i+1 = a_i / persistence * amplitude_ratio); it adds noiseAt(f_i) * a_i to
// the sum when addsToSum, and normStep * a_i to the norm. noiseAt(f) is the noise at the point
// scaled by f, of magnitude at most noiseBound; it is not called when nothing is added to the
// sum. Octaves stop before one that would take the sum or the norm past the double range (from
// there the quotient would be inf / inf), once later ones can change neither (an amplitude of
// 0, or one below both sums' precision that does not grow), and after maxFractalOctaves. Every
// count up to maxFractalOctaves gives the sums of the plain loop over all its octaves, bit for
// bit.
template <class NoiseAt>
FractalSum fractalSum(const NoiseParams& block, double normStep, bool addsToSum, double noiseBound, NoiseAt noiseAt) {
    FractalSum s;
    const int octaves = std::min(block.octaves, maxFractalOctaves);
    double a = 1.0, f = 1.0;
    for (int i = 0; i < octaves; ++i) {
        const double nextSum = addsToSum ? s.sum + noiseAt(f) * a : s.sum;
        const double nextNorm = s.norm + normStep * a;
        if (!std::isfinite(nextSum) || !std::isfinite(nextNorm)) break;
        s.sum = nextSum;
        s.norm = nextNorm;
        f *= block.frequency_ratio;
        a = a / block.persistence * block.amplitude_ratio;
        if (fractal_detail::settled(s, block, a, normStep, addsToSum, noiseBound)) break;
    }
    return s;
}
