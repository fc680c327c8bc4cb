// What the vertex colour textures share: where vertex data is missing from part of the hit
// (weight w in [0, 1]), the default colour at the context, times w, is added to the vertex
// colour, alpha included; nothing is added without a default or where nothing is missing.
#pragma once

#include "qutils/TextureInterfaces.h"

namespace QUtils {

inline AColor withWeightedDefault(const AColor& vertexColor, float missingWeight, TextureInterface* defaultColor,
                                  QuilContext& rc) {
    if (!(missingWeight > 0.0f) || !defaultColor) return vertexColor;
    return vertexColor + missingWeight * defaultColor->getTexColor(rc);
}

}  // namespace QUtils
