// The shared noise tables in the material data of a kernel: "noise_perm" (the 256 permutation
// entries as floats) and "noise_grad" (the 256 gradients, x, y, z each), uploaded once per data
// block, and the text that hands a texture's noise block to the kernel library.
#pragma once

#include "framework/texture/PerlinNoise.h"
#include "qutils/ShaderSource.h"

struct NoiseTableOffsets {
    int perm, grad;
};

// The offsets of the two arrays in data; both are added (again) when either is missing.
NoiseTableOffsets uploadNoiseTables(QUtils::OCLData& data);

// "NoiseParams noiseParams;\nNoiseParams_set(...);\n" with the block's ten values and the three
// constants the kernel library takes with them.
void printNoiseParams(QUtils::ShaderSource& source, const NoiseParams& block);
