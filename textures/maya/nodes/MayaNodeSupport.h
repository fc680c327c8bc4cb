// What the Maya utility nodes share: unconnected inputs stand for the node's constant, in values
// and in ranges; colours double as vectors (r, g, b as x, y, z); results without a bound report
// -1e18 to 1e18.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/texture/FiniteColorMath.h"
#include "qutils/TextureInterfaces.h"
#include "qutils/Types.h"
#include "textures/single/common/ColorInputs.h"

namespace mayanodes {

constexpr float unbounded = 1e18f;

// The constants that unconnected inputs stand for.
inline const QUtils::AColor white(1.0f, 1.0f, 1.0f, 1.0f);
inline const QUtils::AColor opaqueBlack(0.0f, 0.0f, 0.0f, 1.0f);
inline const QUtils::AColor transparentBlack(0.0f, 0.0f, 0.0f, 0.0f);
// What mapped textures give where there are no valid coordinates and nothing else is set.
inline const QUtils::AColor midGrey(0.5f, 0.5f, 0.5f, 1.0f);

// The input's range, or the constant at both ends when it is not connected.
inline void colorRangeOr(QUtils::TextureInterface* tex, const QUtils::AColor& fallback, QUtils::AColor& lo,
                         QUtils::AColor& hi) {
    if (tex) tex->getTexColorBounds(lo, hi);
    else lo = hi = fallback;
}

inline void floatRangeOr(QUtils::TextureFloatInterface* tex, float fallback, float& lo, float& hi) {
    if (tex) tex->getTexFloatBounds(lo, hi);
    else lo = hi = fallback;
}

// A power that stays finite, as the corner ranges do (FiniteColorMath.h).
using QUtils::mirroredPower;

inline QUtils::Vector rgbVector(const QUtils::AColor& c) { return QUtils::Vector(c.color.r, c.color.g, c.color.b); }
inline QUtils::AColor opaqueColor(const QUtils::Vector& v) { return QUtils::AColor(v.x, v.y, v.z, 1.0f); }
inline QUtils::AColor opaqueColor(const QUtils::Color& c) { return QUtils::AColor(c, 1.0f); }

inline void unboundedColor(QUtils::AColor& lo, QUtils::AColor& hi) {
    lo = QUtils::AColor(-unbounded, -unbounded, -unbounded, -unbounded);
    hi = QUtils::AColor(unbounded, unbounded, unbounded, unbounded);
}

// The least and the greatest of the values taken in one channel. A value past the float range
// (a product or power that overflows, 0 to a negative power) stands for growth without bound and
// saturates at the largest float; a value that is no number means nothing is bounded, and the
// extent spans the whole float range.
struct Extent {
    static constexpr float largest = std::numeric_limits<float>::max();
    float lo = largest, hi = -largest;
    bool unbounded = false;

    void take(float x) {
        if (std::isnan(x)) {
            unbounded = true;
            return;
        }
        x = std::clamp(x, -largest, largest);
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    float least() const { return unbounded ? -largest : lo; }
    float greatest() const { return unbounded ? largest : hi; }
};

// The extent of f over two ranges, one channel at a time; alpha 1 at both ends.
template <class F>
void channelRange(const QUtils::Color& aLo, const QUtils::Color& aHi, const QUtils::Color& bLo,
                  const QUtils::Color& bHi, F extentOf, QUtils::AColor& lo, QUtils::AColor& hi) {
    for (int i = 0; i < 3; ++i) {
        const Extent e = extentOf(aLo[i], aHi[i], bLo[i], bHi[i]);
        lo.color[i] = e.least();
        hi.color[i] = e.greatest();
    }
    lo.alpha = hi.alpha = 1.0f;
}

// The extent of f over the four corners of two ranges, one channel at a time: the bound where f
// is monotonic in each argument over the ranges.
template <class F>
void cornerRange(const QUtils::Color& aLo, const QUtils::Color& aHi, const QUtils::Color& bLo,
                 const QUtils::Color& bHi, F f, QUtils::AColor& lo, QUtils::AColor& hi) {
    auto corners = [&f](float a0, float a1, float b0, float b1) {
        Extent e;
        for (float x : {f(a0, b0), f(a0, b1), f(a1, b0), f(a1, b1)}) e.take(x);
        return e;
    };
    channelRange(aLo, aHi, bLo, bHi, corners, lo, hi);
}

}  // namespace mayanodes
