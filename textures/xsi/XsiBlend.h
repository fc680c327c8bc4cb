// A blend of two colours by a weight that may lie anywhere past [0, 1]: the weights of the wood
// texture's rings and grain grow past the float range at some settings.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "qutils/Types.h"

inline bool isFiniteColor(const QUtils::AColor& c) {
    return std::isfinite(c.color.r) && std::isfinite(c.color.g) && std::isfinite(c.color.b) && std::isfinite(c.alpha);
}

// A blend channel whose float value is infinite or no number becomes colour + (target - colour)
// * weight in double, saturated at the largest float; one whose ends agree keeps their value,
// whatever the weight.
inline void saturateBlendChannel(float& channel, float colour, float target, double weight) {
    if (std::isfinite(channel)) return;
    if (colour == target) {
        channel = colour;
        return;
    }
    const double largest = std::numeric_limits<float>::max();
    channel = float(std::clamp(double(colour) + (double(target) - double(colour)) * weight, -largest, largest));
}

// colour · (1 - w) + target · w on all four channels, in single precision. A weight far past
// [0, 1] takes channels past the float range, or to NaN where two infinite products cancel:
// those channels take the blend in double with the weight wideWeight() gives, computed only
// then; every other channel keeps its float value.
template <class WideWeight>
QUtils::AColor saturatingBlend(const QUtils::AColor& colour, const QUtils::AColor& target, float w, WideWeight wideWeight) {
    QUtils::AColor blend = colour * (1.0f - w) + target * w;
    if (isFiniteColor(blend)) return blend;
    const double wide = wideWeight();
    for (int k = 0; k < 3; ++k) saturateBlendChannel(blend.color[k], colour.color[k], target.color[k], wide);
    saturateBlendChannel(blend.alpha, colour.alpha, target.alpha, wide);
    return blend;
}
