/*
 * Evaluates an S-curve on each colour channel and bounds its results for ranges of inputs. The
 * constructor ties the three parameters to the member pointers, and computeColor reads those
 * inputs, or their defaults, and passes each channel to curve. That clamps the bias and picks a
 * branch, while getTexColorBounds clamps and picks by itself, so both must keep to the same rule.
 */
#include "textures/maya/cached/TexMayaContrast.h"

#include <algorithm>
#include <cmath>

#include "textures/maya/nodes/MayaNodeSupport.h"

namespace QUtils {

namespace {

// Functions, not objects: the descriptors that register these defaults are built by other
// files' static initialisers, which may run first.
AColor defaultValue() { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }
AColor defaultContrast() { return AColor(2.0f, 2.0f, 2.0f, 1.0f); }
AColor defaultBias() { return AColor(0.5f, 0.5f, 0.5f, 1.0f); }

// Wide enough for 1 - biasMargin to stay below 1 in single precision, so neither b nor 1 - b can
// become zero as a divisor.
constexpr float biasMargin = 1e-6f;

inline float clampBias(float b) { return std::min(std::max(b, biasMargin), 1.0f - biasMargin); }

// The curve's exponent: a contrast below 0 counts as 0 (a flat curve), since 0 to a negative
// power is infinite.
inline float steepness(float c) { return std::max(c, 0.0f); }

}  // namespace

TexMayaContrastParams::TexMayaContrastParams() {
    addParamTexture("value", defaultValue());
    addParamTexture("contrast", defaultContrast());
    addParamTexture("bias", defaultBias());
}

TexMayaContrast::TexMayaContrast(QuilPluginDesc* desc) : QuilCachedTexture(desc) {
    getParameterList()->setParamCache("value", &value);
    getParameterList()->setParamCache("contrast", &contrast);
    getParameterList()->setParamCache("bias", &bias);
}

// Maps v from b up to 1 onto 0.5 up to 1. With v 0.75, b 0.5 and c 2, x is 0.5, p is 0.5, q is
// 0.25 and the result 0.875.
float TexMayaContrast::upperBranch(float v, float b, float c) {
    const float x = (v - b) / (1.0f - b);
    const float p = std::pow(std::max(1.0f - x, 0.0f), 0.5f / b);
    const float q = std::pow(p, steepness(c));
    return (1.0f - q) * 0.5f + 0.5f;
}

// Mirror of upperBranch: v 0.25, b 0.5 and c 2 give 0.125. At v equal to b both branches give 0.5,
// so the curve has no jump there.
float TexMayaContrast::lowerBranch(float v, float b, float c) {
    const float x = (b - v) / b;
    const float p = std::pow(std::max(1.0f - x, 0.0f), 0.5f / (1.0f - b));
    const float q = std::pow(p, steepness(c));
    return 0.5f - (1.0f - q) * 0.5f;
}

float TexMayaContrast::curve(float v, float b, float c) {
    b = clampBias(b);
    return v > b ? upperBranch(v, b, c) : lowerBranch(v, b, c);
}

AColor TexMayaContrast::computeColor(QuilContext& rc) {
    const AColor v = colorOr(value, rc, defaultValue());
    const AColor c = colorOr(contrast, rc, defaultContrast());
    const AColor b = colorOr(bias, rc, defaultBias());
    AColor result;
    for (int k = 0; k < 3; ++k) result.color[k] = curve(v.color[k], b.color[k], c.color[k]);
    result.alpha = v.alpha;
    return result;
}

// The curve rises with the value and falls as the bias rises, so the minimum pairs the lowest
// value with the highest bias and the maximum does the reverse. Contrast pushes away from 0.5:
// above the bias a higher one raises the result, below it lowers it, which is why the contrast end
// depends on the branch.
void TexMayaContrast::getTexColorBounds(AColor& min, AColor& max) {
    AColor vLo, vHi, cLo, cHi, bLo, bHi;
    mayanodes::colorRangeOr(value, defaultValue(), vLo, vHi);
    mayanodes::colorRangeOr(contrast, defaultContrast(), cLo, cHi);
    mayanodes::colorRangeOr(bias, defaultBias(), bLo, bHi);
    for (int k = 0; k < 3; ++k) {
        const float v0 = vLo.color[k], v1 = vHi.color[k];
        const float b0 = clampBias(bLo.color[k]), b1 = clampBias(bHi.color[k]);
        min.color[k] = v0 > b1 ? upperBranch(v0, b1, cLo.color[k]) : lowerBranch(v0, b1, cHi.color[k]);
        max.color[k] = v1 > b0 ? upperBranch(v1, b0, cHi.color[k]) : lowerBranch(v1, b0, cLo.color[k]);
    }
    min.alpha = vLo.alpha;
    max.alpha = vHi.alpha;
}

}  // namespace QUtils
