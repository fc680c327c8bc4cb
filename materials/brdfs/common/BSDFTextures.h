// The texture rules that the BSDF plug-ins apply to a parameter with a texture and a multiplier
// m at a hit. The texture is evaluated with the context's rayWeight scaled by m for the duration
// of the call; an unset texture, or m below 1e-12, gives the plain value.
#pragma once

#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

// texture * m + plain * (1 - alpha * m), the texture's alpha clamped to 0..1 and, unless
// clampBelow is false, its colour clamped below at 0.
Color texturedColor(QuilContext& sc, TextureInterface* texture, float m, const Color& plain, bool clampBelow = true);

// max(texture, 0) * m + plain * (1 - m).
float texturedFloat(QuilContext& sc, TextureFloatInterface* texture, float m, float plain);

}  // namespace QUtils
