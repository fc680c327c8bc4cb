// The layered texture's thirteen blend modes: how a layer (colour L, alpha a) combines with the
// colour accumulated below it, and how a layer's colour range widens the accumulated range.
// Single precision, in the order the formulas are written.
#pragma once

#include "qutils/Types.h"

enum LayerBlendMode {
    BLEND_NONE = 0,
    BLEND_OVER = 1,
    BLEND_IN = 2,
    BLEND_OUT = 3,
    BLEND_ADD = 4,
    BLEND_SUBTRACT = 5,
    BLEND_MULTIPLY = 6,
    BLEND_DIFFERENCE = 7,
    BLEND_LIGHTEN = 8,
    BLEND_DARKEN = 9,
    BLEND_SATURATE = 10,
    BLEND_DESATURATE = 11,
    BLEND_ILLUMINATE = 12
};

// Applies one layer to the accumulator; a mode outside 0..12 leaves it unchanged.
void blendLayer(int mode, const QUtils::AColor& layer, QUtils::AColor& accum);

// Widens the running range (min, max) by a layer's range in the given mode.
void blendLayerRange(int mode, const QUtils::AColor& layerMin, const QUtils::AColor& layerMax,
                     QUtils::AColor& min, QUtils::AColor& max);
