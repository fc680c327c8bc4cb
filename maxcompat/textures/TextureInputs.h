// Reading connected textures with a fallback for an unconnected (null) one: the helpers the
// textures of quil_TexMax evaluate their inputs with.
#pragma once

#include "qutils/TextureInterfaces.h"
#include "qutils/Types.h"

namespace maxtex {

using QUtils::AColor;
using QUtils::QuilContext;
using QUtils::TextureFloatInterface;
using QUtils::TextureInterface;
using QUtils::Vector;

// Colour constants as functions: the descriptors that register them as defaults are built during
// static initialisation, possibly before any namespace-scope constant of another file.
inline AColor opaqueWhite() { return AColor(1.0f, 1.0f, 1.0f, 1.0f); }
inline AColor opaqueBlack() { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }

// (r + g + b) / 3.
inline float intensity(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }

inline float clamp01(float x) { return x > 1.0f ? 1.0f : (x < 0.0f ? 0.0f : x); }

inline AColor colorOr(TextureInterface* tex, QuilContext& rc, const AColor& fallback) {
    return tex ? tex->getTexColor(rc) : fallback;
}

inline Vector bumpOf(TextureInterface* tex, QuilContext& rc) { return tex ? tex->getTexBumpVector(rc) : Vector(); }

// The texture's range, or fallback at both ends.
inline void boundsOr(TextureInterface* tex, AColor& lo, AColor& hi, const AColor& fallback) {
    if (tex) {
        tex->getTexColorBounds(lo, hi);
    } else {
        lo = hi = fallback;
    }
}

inline float minRGB(const AColor& c) {
    float m = c.color.r < c.color.g ? c.color.r : c.color.g;
    return m < c.color.b ? m : c.color.b;
}
inline float maxRGB(const AColor& c) {
    float m = c.color.r > c.color.g ? c.color.r : c.color.g;
    return m > c.color.b ? m : c.color.b;
}

// In single or double precision alike; the second value on a tie or a NaN.
template <class Real>
inline Real min2(Real a, Real b) { return a < b ? a : b; }
template <class Real>
inline Real max2(Real a, Real b) { return a > b ? a : b; }
inline float min4(float a, float b, float c, float d) { return min2(min2(a, b), min2(c, d)); }
inline float max4(float a, float b, float c, float d) { return max2(max2(a, b), max2(c, d)); }

// Channel i of a colour with alpha: 0-2 the colour, 3 the alpha.
inline float& channel(AColor& c, int i) { return i < 3 ? c.color[i] : c.alpha; }
inline float channel(const AColor& c, int i) { return i < 3 ? c.color[i] : c.alpha; }

// The range of a blend f(colour, alpha) of a constant with a texture whose range is (lo, hi):
// the low colour at both alphas, the high colour at alpha 1 and at the high alpha; the ends are
// the channel-wise extremes of those, both opaque.
template <class Blend>
void blendCornerRange(const Blend& f, const AColor& lo, const AColor& hi, AColor& min, AColor& max) {
    const QUtils::Color l0 = f(lo.color, lo.alpha), l1 = f(lo.color, hi.alpha);
    const QUtils::Color u0 = f(hi.color, 1.0f), u1 = f(hi.color, hi.alpha);
    for (int i = 0; i < 3; ++i) {
        const float low = min2(l0[i], l1[i]), up = max2(u0[i], u1[i]);
        min.color[i] = min2(low, up);
        max.color[i] = max2(low, up);
    }
    min.alpha = max.alpha = 1.0f;
}

}  // namespace maxtex
