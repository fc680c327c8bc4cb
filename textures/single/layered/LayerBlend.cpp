/*
 * Combines one layer at a time with a running colour, and does the matching step for colour
 * ranges. blendLayer works channel by channel through blendChannel and blendAlpha. blendLayerRange
 * replaces, joins or recomputes the range depending on the mode, using combinedSpan for modes 1 to
 * 5. Neither clamps its result, so values below 0 or above 1 pass on to the next layer.
 */
#include "textures/single/layered/LayerBlend.h"

#include <algorithm>
#include <cmath>

using namespace QUtils;

namespace {

// Colour channel rule of the modes that mix the layer in by its alpha.
float blendChannel(int mode, float c, float l, float a) {
    switch (mode) {
        case BLEND_NONE: return l;
        case BLEND_OVER: return c * (1.0f - a) + l * a;
        // In and Out use the layer's alpha but not its colour: they only scale what lies below.
        case BLEND_IN: return c * a;
        case BLEND_OUT: return c * (1.0f - a);
        case BLEND_ADD: return c + l * a;
        case BLEND_SUBTRACT: return c - l * a;
        case BLEND_MULTIPLY: return c * (1.0f - a) + l * c * a;
        case BLEND_DIFFERENCE: return c * (1.0f - a) + std::fabs(l - c) * a;
        case BLEND_LIGHTEN: return c * (1.0f - a) + std::max(l, c) * a;
        case BLEND_DARKEN: return c * (1.0f - a) + std::min(l, c) * a;
        case BLEND_SATURATE: return c + l * c * a;
        case BLEND_DESATURATE: return c - l * c * a;
        // A layer value of 0.5 leaves the channel as it was; brighter values raise it and darker
        // ones lower it.
        case BLEND_ILLUMINATE: return c * (1.0f - a) + l * c * 2.0f * a;
        default: return c;
    }
}

// Modes 4 and up keep the accumulated alpha. With 0.8 below and 0.5 on top, Over gives 1 - 0.2 *
// 0.5 = 0.9, In and Out 0.4.
float blendAlpha(int mode, float accumAlpha, float a) {
    switch (mode) {
        case BLEND_NONE: return a;
        case BLEND_OVER: return 1.0f - (1.0f - accumAlpha) * (1.0f - a);
        case BLEND_IN: return accumAlpha * a;
        case BLEND_OUT: return accumAlpha * (1.0f - a);
        default: return accumAlpha;
    }
}

struct Span {
    float lo, hi;
    void add(float x) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
};

// lo starts above hi, so the first add sets both ends.
const Span emptySpan{1e18f, -1e18f};

// Range of one colour channel (index < 3) or of alpha (index 3) under modes 1 to 5.
Span combinedSpan(int mode, float c0, float c1, float l0, float l1, float a0, float a1, bool alpha) {
    Span s = emptySpan;
    const float cs[2] = {c0, c1}, ls[2] = {l0, l1}, as[2] = {a0, a1};
    // The formulas are linear in each input, so their extremes lie at the ends of the input ranges
    // and trying the combinations of ends is enough.
    for (float c : cs) {
        for (float a : as) {
            if (alpha) {
                if (mode == BLEND_OVER) s.add(1.0f - (1.0f - c) * (1.0f - a));
                else if (mode == BLEND_IN) s.add(c * a);
                else if (mode == BLEND_OUT) s.add(c * (1.0f - a));
                continue;
            }
            switch (mode) {
                case BLEND_OVER:
                    for (float l : ls)
                        for (float b : as) s.add(c * (1.0f - b) + l * a);
                    break;
                case BLEND_IN: s.add(c * a); break;
                case BLEND_OUT: s.add(c * (1.0f - a)); break;
                case BLEND_ADD:
                    for (float l : ls) s.add(c + l * a);
                    break;
                case BLEND_SUBTRACT:
                    for (float l : ls) s.add(c - l * a);
                    break;
            }
        }
    }
    return s;
}

float& channel(AColor& c, int i) { return i < 3 ? c.color[i] : c.alpha; }
float channel(const AColor& c, int i) { return i < 3 ? c.color[i] : c.alpha; }

}  // namespace

void blendLayer(int mode, const AColor& layer, AColor& accum) {
    const float a = layer.alpha;
    for (int i = 0; i < 3; ++i) accum.color[i] = blendChannel(mode, accum.color[i], layer.color[i], a);
    accum.alpha = blendAlpha(mode, accum.alpha, a);
}

void blendLayerRange(int mode, const AColor& layerMin, const AColor& layerMax, AColor& min, AColor& max) {
    // None discards what lies below, so the range is replaced and may shrink.
    if (mode == BLEND_NONE) {
        min = layerMin;
        max = layerMax;
        return;
    }
    // The remaining modes, and numbers that are no mode, take the union of both ranges, alpha
    // included.
    if (mode < BLEND_OVER || mode > BLEND_SUBTRACT) {
        for (int i = 0; i < 4; ++i) {
            channel(min, i) = std::min(channel(min, i), channel(layerMin, i));
            channel(max, i) = std::max(channel(max, i), channel(layerMax, i));
        }
        return;
    }
    // Add and Subtract leave alpha alone, so its range is skipped for them.
    const bool alphaChanges = mode <= BLEND_OUT;
    for (int i = 0; i < 4; ++i) {
        const bool alpha = i == 3;
        if (alpha && !alphaChanges) continue;
        const Span s = combinedSpan(mode, channel(min, i), channel(max, i), channel(layerMin, i), channel(layerMax, i),
                                    layerMin.alpha, layerMax.alpha, alpha);
        // The old bounds stay included: In with alpha 0.5 to 1 lowers a minimum of 0.1 to 0.05 but
        // keeps the maximum.
        channel(min, i) = std::min(channel(min, i), s.lo);
        channel(max, i) = std::max(channel(max, i), s.hi);
    }
}
