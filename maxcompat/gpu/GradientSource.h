// OpenCL text of the three-colour gradient: three functions per instance (noise, position,
// colour choice) and the colour or the bump vector (the intensity's differences over the UVW
// footprint) at the UVW point of the texture's generator.
#pragma once

#include <cstdint>

#include "framework/texture/PerlinNoise.h"
#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

struct GradientSourceSettings {
    int type;
    float middle;
    float noiseAmount;
    float noiseFrequency;  // 20 / size, 0 for a size of 0
    float noisePhase;
    int noiseType;
    float noiseIterations;
    float noiseLow, noiseHigh;  // ordered
    float noiseSmooth;          // half-width of the smoothing band
    NoiseParams block;
};

// The texture's getSource: self asks the generator and the colours (color1, color2, color3),
// instance names the functions and variables. 1 when statements were written; 0, writing
// nothing, for a null result variable, the material description and other outputs.
int gradientSource(QUtils::RTTexInterface& self, uint32_t instance, PluginInterface* uvwgen,
                   PluginInterface* const colors[3], const GradientSourceSettings& settings, const char* outputName,
                   const char* resultVar, const char* target, QUtils::ShaderSource& source, QUtils::OCLData& data);
