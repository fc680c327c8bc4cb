// The distortion noise of the gradient textures (ramp and three-colour gradient): regular,
// fractal or turbulence gradient noise over a fractional octave count, remapped through a
// low/high threshold pair with a smoothing band. Frame begin prepares the settings once; the
// per-sample evaluation only reads them.
#pragma once

#include "framework/texture/PerlinNoise.h"

namespace QUtils {
class QuilRenderer;
}

struct DistortionNoise {
    enum Type { Regular, Fractal, Turbulence };

    int type = Regular;
    float octaves = 4.0f;  // fractional; limited to ProceduralMap::maxOctaves at frame begin
    float low = 0.0f, high = 1.0f;
    float halfWidth = 0.0f;  // of the smoothing band around each threshold
    NoiseParams block;        // its frequency is 1: the caller scales the point

    // Orders the thresholds, turns the smoothing into the band's half-width, limits the octaves
    // (warning in the renderer's log under the plug-in's name) and resets the noise block.
    void prepare(QUtils::QuilRenderer* renderer, const char* plugin, int type, float octaves, float low, float high,
                 float smoothing);

    // The noise at p on the shared tables (0 without tables), after the thresholds.
    float eval(const QUtils::PerlinNoise* tables, const QUtils::Vector& p) const;

    // Noise to frequency ratio: 20 / size, or 0 for a size of 0.
    static float frequencyOf(float size) { return size != 0.0f ? 20.0f / size : 0.0f; }

private:
    float octaveSum(const QUtils::PerlinNoise& tables, const QUtils::Vector& p, bool absolute) const;
    float thresholds(float r) const;
};
