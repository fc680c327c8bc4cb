// OpenCL text of the falloff texture: the falloff amount on the hit, then the two sub-textures'
// colours or bump vectors blended by it.
#pragma once

#include <cstdint>

#include "qutils/ShaderSource.h"
#include "qutils/TextureInterfaces.h"

struct FalloffSourceSettings {
    int type;
    int directionType;
    float fresnelIOR;
    int distExtrapolate;
    float distNear, distFar;
};

// The texture's getSource: self asks the sub-textures, instance names the variables. 1 when
// statements were written, 0 (nothing written) for a null result variable, the material
// description and outputs other than "color" and "bumpVector".
int falloffSource(QUtils::RTTexInterface& self, uint32_t instance, PluginInterface* color1, PluginInterface* color2,
                  const FalloffSourceSettings& settings, const char* outputName, const char* resultVar,
                  const char* target, QUtils::ShaderSource& source, QUtils::OCLData& data);
