// What the operator textures share: the values of inputs that are not connected, interval
// arithmetic for their bounds and the gradient of a scaled operand for their bump vectors.
// All in single precision; nothing here allocates or keeps state.
#pragma once

#include <algorithm>

#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace samplerops {

using QUtils::AColor;
using QUtils::QuilContext;
using QUtils::TextureFloatInterface;
using QUtils::TextureInterface;
using QUtils::TextureVectorInterface;
using QUtils::Vector;

// A closed interval [lo, hi].
struct Range {
    float lo, hi;
};

inline Range hull4(float a, float b, float c, float d) {
    return {std::min(std::min(a, b), std::min(c, d)), std::max(std::max(a, b), std::max(c, d))};
}
inline Range product(Range a, Range b) { return hull4(a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi); }
inline Range quotient(Range a, Range b) { return hull4(a.lo / b.lo, a.lo / b.hi, a.hi / b.lo, a.hi / b.hi); }
inline Range sum(Range a, Range b) { return hull4(a.lo + b.lo, a.lo + b.hi, a.hi + b.lo, a.hi + b.hi); }
inline Range difference(Range a, Range b) { return hull4(a.lo - b.lo, a.lo - b.hi, a.hi - b.lo, a.hi - b.hi); }

// Intensity of a colour: (r + g + b) / 3, alpha excluded.
inline float intensity(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }

inline float channel(const AColor& c, int i) { return i < 3 ? c.color[i] : c.alpha; }
inline float& channel(AColor& c, int i) { return i < 3 ? c.color[i] : c.alpha; }

// Unconnected inputs: a colour (0, 0, 0, 0), a multiplier 1, a vector (0, 0, 0); their ranges are
// those single values and their bump vectors zero.
inline AColor colorOf(TextureInterface* t, QuilContext& rc) { return t ? t->getTexColor(rc) : AColor(0, 0, 0, 0); }
inline float multOf(TextureFloatInterface* t, QuilContext& rc) { return t ? t->getTexFloat(rc) : 1.0f; }
inline Vector vectorOf(TextureVectorInterface* t, QuilContext& rc) { return t ? t->getTexVector(rc) : Vector(); }
template <class Texture>
inline Vector bumpOf(Texture* t, QuilContext& rc) {
    return t ? t->getTexBumpVector(rc) : Vector();
}

inline void colorRange(TextureInterface* t, AColor& lo, AColor& hi) {
    if (t) {
        t->getTexColorBounds(lo, hi);
    } else {
        lo = hi = AColor(0, 0, 0, 0);
    }
}
inline Range floatRange(TextureFloatInterface* t, float unconnected) {
    Range r{unconnected, unconnected};
    if (t) t->getTexFloatBounds(r.lo, r.hi);
    return r;
}
inline Range multRange(TextureFloatInterface* t) { return floatRange(t, 1.0f); }
inline void vectorRange(TextureVectorInterface* t, Vector& lo, Vector& hi) {
    if (t) {
        t->getTexVectorBounds(lo, hi);
    } else {
        lo = hi = Vector();
    }
}

// The range of one channel (0..3 = r, g, b, alpha) of a colour input.
struct ColorRange {
    AColor lo, hi;
    Range operator[](int i) const { return {channel(lo, i), channel(hi, i)}; }
};
inline ColorRange colorRange(TextureInterface* t) {
    ColorRange r;
    colorRange(t, r.lo, r.hi);
    return r;
}

}  // namespace samplerops
