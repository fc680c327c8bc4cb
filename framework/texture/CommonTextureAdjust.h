// The common output adjustments of a colour texture, as plain functions over the values the
// texture's parameters gave for one evaluation. Kept apart from the plug-in class so that the
// order of the steps in each compatibility mode reads in one place.
#pragma once

#include "qutils/Types.h"

namespace QUtils {
class QuilContext;
class TextureInterface;
class TextureFloatInterface;
}  // namespace QUtils

enum CompatibilityWith { COMPATIBILITY_3DSMAX = 0, COMPATIBILITY_MAYA = 1 };

// A derived texture marks an empty result with an alpha below this value.
constexpr float emptyResultAlpha = -5e17f;

struct CommonAdjustments {
    QUtils::TextureInterface* colorMult;
    QUtils::TextureInterface* colorOffset;
    QUtils::TextureFloatInterface* alphaMult;
    QUtils::TextureFloatInterface* alphaOffset;
    int alphaFromIntensity;
    int invert;
    int invertAlpha;
    int compatibility;
};

// Steps after the raw colour: Maya-mode invert and alpha from intensity, the multipliers and
// offsets, then 3ds Max-mode invert and alpha from intensity.
void applyColorAdjustments(const CommonAdjustments& adj, QUtils::QuilContext& rc, QUtils::AColor& c);

// The same adjustments on a colour range, by interval arithmetic.
void applyRangeAdjustments(const CommonAdjustments& adj, QUtils::AColor& lo, QUtils::AColor& hi);

// 0.3 r + 0.59 g + 0.11 b: the alpha that Maya derives from a colour.
inline float mayaLuminance(const QUtils::Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
