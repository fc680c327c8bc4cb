/*
 * Applies a colour texture's output adjustments in two parallel ways: to one evaluated colour and
 * to a low/high range. The colour path reads the connected multiplier and offset textures at the
 * shading point, while the range path asks the same textures for their bounds and needs no
 * context. A null connection skips its step. Both paths change their arguments in place, so each
 * step works on the result of the one before.
 */
#include "framework/texture/CommonTextureAdjust.h"

#include <algorithm>
#include <limits>

#include "framework/texture/FiniteColorMath.h"
#include "qutils/TextureInterfaces.h"

using namespace QUtils;

namespace {

// Held at 0 from below only: 3 gives 0, while -0.5 gives 1.5. A NaN gives 0, because std::max
// keeps its first argument when the comparison fails.
inline float invertChannel(float x) { return std::max(0.0f, 1.0f - x); }

void invertColor(AColor& c, int invertAlpha) {
    c.color = Color(invertChannel(c.color.r), invertChannel(c.color.g), invertChannel(c.color.b));
    if (invertAlpha) c.alpha = invertChannel(c.alpha);
}

inline void orderPair(float& lo, float& hi) {
    if (lo > hi) std::swap(lo, hi);
}

// The ends of a range from its four corner values. Ends past the float range (two wide
// ranges multiplied, say) stand for growth without bound and saturate at the largest float.
inline void cornerRange(float& lo, float& hi, float a, float b, float c, float d) {
    const float largest = std::numeric_limits<float>::max();
    lo = std::max(std::min(std::min(a, b), std::min(c, d)), -largest);
    hi = std::min(std::max(std::max(a, b), std::max(c, d)), largest);
}

inline void mulInterval(float& lo, float& hi, float mlo, float mhi) {
    // A negative factor swaps the ends, so all four products are needed: [-1, 2] times [-3, 1]
    // gives 3, -1, -6 and 2, hence [-6, 3]. The products go in by value, so writing lo cannot
    // disturb hi.
    cornerRange(lo, hi, lo * mlo, lo * mhi, hi * mlo, hi * mhi);
}

inline void addInterval(float& lo, float& hi, float olo, float ohi) {
    cornerRange(lo, hi, lo + olo, lo + ohi, hi + olo, hi + ohi);
}

}  // namespace

void applyColorAdjustments(const CommonAdjustments& adj, QuilContext& rc, AColor& c) {
    // The place of the invert matters: 0.25 with multiplier 2 gives (1 - 0.25) * 2 = 1.5 here, but
    // 1 - 0.25 * 2 = 0.5 in the 3ds Max branch below.
    if (adj.compatibility == COMPATIBILITY_MAYA) {
        if (adj.invert) invertColor(c, adj.invertAlpha);
        if (adj.alphaFromIntensity) c.alpha = mayaLuminance(c.color);
    }
    if (adj.colorMult) c.color *= adj.colorMult->getTexColor(rc).color;
    if (adj.colorOffset) c.color += adj.colorOffset->getTexColor(rc).color;
    if (adj.alphaMult) c.alpha *= adj.alphaMult->getTexFloat(rc);
    if (adj.alphaOffset) c.alpha += adj.alphaOffset->getTexFloat(rc);
    if (adj.compatibility == COMPATIBILITY_3DSMAX) {
        if (adj.invert) invertColor(c, adj.invertAlpha);
        // Runs last, so it replaces whatever the alpha multiplier, offset and invert produced.
        if (adj.alphaFromIntensity == 1) c.alpha = channelMean(c.color);
        else if (adj.alphaFromIntensity == 2) c.alpha = 1.0f;
    }
}

void applyRangeAdjustments(const CommonAdjustments& adj, AColor& lo, AColor& hi) {
    if (adj.invert) {
        invertColor(lo, adj.invertAlpha);
        invertColor(hi, adj.invertAlpha);
        // Inverting reverses a range: [0.2, 0.7] becomes 0.8 and 0.3, which must be swapped before
        // the interval steps.
        for (int i = 0; i < 3; i++) orderPair(lo.color[i], hi.color[i]);
        orderPair(lo.alpha, hi.alpha);
    }
    if (adj.alphaFromIntensity) {
        lo.alpha = channelMean(lo.color);
        hi.alpha = channelMean(hi.color);
    }
    if (adj.colorMult) {
        AColor mlo, mhi;
        adj.colorMult->getTexColorBounds(mlo, mhi);
        for (int i = 0; i < 3; i++) mulInterval(lo.color[i], hi.color[i], mlo.color[i], mhi.color[i]);
    }
    if (adj.colorOffset) {
        AColor olo, ohi;
        adj.colorOffset->getTexColorBounds(olo, ohi);
        for (int i = 0; i < 3; i++) addInterval(lo.color[i], hi.color[i], olo.color[i], ohi.color[i]);
    }
    if (adj.alphaMult) {
        float mlo, mhi;
        adj.alphaMult->getTexFloatBounds(mlo, mhi);
        mulInterval(lo.alpha, hi.alpha, mlo, mhi);
    }
    if (adj.alphaOffset) {
        float olo, ohi;
        adj.alphaOffset->getTexFloatBounds(olo, ohi);
        addInterval(lo.alpha, hi.alpha, olo, ohi);
    }
}
