// Bounds of the XSI colour nodes.
#pragma once

#include <algorithm>

#include "qutils/TextureInterfaces.h"

// A node that maps its input's colour component by component: both of the input's bounds go
// through the mapping and the result spans the two mapped colours.
template <class Map>
void mappedBounds(QUtils::TextureInterface& input, QUtils::AColor& min, QUtils::AColor& max, Map map) {
    QUtils::AColor lo, hi;
    input.getTexColorBounds(lo, hi);
    const QUtils::AColor a = map(lo), b = map(hi);
    for (int i = 0; i < 3; ++i) {
        min.color[i] = std::min(a.color[i], b.color[i]);
        max.color[i] = std::max(a.color[i], b.color[i]);
    }
    min.alpha = std::min(a.alpha, b.alpha);
    max.alpha = std::max(a.alpha, b.alpha);
}

// Bounds of a colour scaled by a float texture: the minimum by the texture's lower bound and the
// maximum by its upper one; nothing without the texture.
inline void scaleBounds(QUtils::TextureFloatInterface* scale, QUtils::AColor& min, QUtils::AColor& max) {
    if (!scale) return;
    float lo, hi;
    scale->getTexFloatBounds(lo, hi);
    min = min * lo;
    max = max * hi;
}
