// OpenCL text of the noise map: one function per instance ("getNoise<n>") giving the blend value
// at a UVW point with no filter footprint, then the colour (the two sub-textures mixed by it) or
// the bump vector (its difference quotients over the UVW footprint).
#pragma once

#include <cstdint>

#include "framework/texture/PerlinNoise.h"
#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

struct NoiseSourceSettings {
    float size;  // never 0 after frame begin
    float phase;
    float iterations;
    float low, high;
    int type;
    float average;  // the frame's average blend value
    NoiseParams block;
};

// The texture's getSource: self asks the generator and the two colours, instance names the
// function and variables. 1 when statements were written; 0, writing nothing, for a null result
// variable, the material description and outputs other than "color" and "bumpVector".
int noiseSource(QUtils::RTTexInterface& self, uint32_t instance, PluginInterface* uvwgen, PluginInterface* color1,
                PluginInterface* color2, const NoiseSourceSettings& settings, const char* outputName,
                const char* resultVar, const char* target, QUtils::ShaderSource& source, QUtils::OCLData& data);
