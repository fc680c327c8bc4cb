// Placement of the valid texture sector in UVW space (crop, place with tiling and jitter),
// UV noise, and the world-space bump basis: the arithmetic of mapped textures as plain
// functions over the values of one evaluation.
#pragma once

#include "framework/texture/PerlinNoise.h"
#include "qutils/Types.h"

struct SectorPlacement {
    float u, v, w, h;  // the sector: corner (u, v) with v measured from the top, width, height
    float jitter;
    int tileU, tileV;
};

// Crop: the whole texture is squeezed into the sector. Never clears valid by itself.
void applyCropPlacement(const SectorPlacement& s, QUtils::Vector& uvw, QUtils::Vector& duvw);

// Place: the texture shows only inside the (per-tile jittered) sector; returns false for a
// point outside it, or for coordinates that name no tile (not finite or beyond the integer
// range).
bool applyPlacePlacement(const SectorPlacement& s, QUtils::Vector& uvw, QUtils::Vector& duvw);

struct UVNoiseSettings {
    float amount, levels, phase;  // phase already 0 when the noise is not animated
};

// Shifts u, then v, by the absolute value of an octave sum of gradient noise; coordinates
// above 1 lose their integer part afterwards.
void applyUVNoise(const QUtils::PerlinNoise& noise, const NoiseParams& params, const UVNoiseSettings& s,
                  QUtils::Vector& uvw);

// The inverse of a UVW basis with each column normalised (when longer than 1e-12); the zero
// matrix when the basis is singular in single precision (a determinant that rounds to 0 there,
// or an inverse that overflows). Carries a UVW-space gradient into world space.
QUtils::Matrix normalizedInverseBasis(const QUtils::Matrix& basis);

// Single-precision bounds of wrap-off coordinates: 1 + 8 ulp.
constexpr float unwrappedUVWLimit = 1.0000009537f;
