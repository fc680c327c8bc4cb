// "TexMayaContrast": each colour channel of "value" pushed away from the channel's "bias" by
// an S-curve whose steepness is the channel's "contrast"; alpha is the value's. The bias is
// kept inside (0, 1) and the curve's base at 0 or above, so that no bias and no value outside
// [0, 1] divides by zero or raises a negative base to a fractional power: values beyond 0 and
// 1 give 0 and 1.
#pragma once

#include "textures/maya/cached/QuilCachedTexture.h"

namespace QUtils {

class TexMayaContrastParams : public QuilParameterListDesc {
public:
    TexMayaContrastParams();
};

class TexMayaContrast : public QuilCachedTexture {
public:
    explicit TexMayaContrast(QuilPluginDesc* desc);

    AColor computeColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

    // The curve, taking its upper branch for v above b and its lower branch otherwise (b
    // clamped first).
    static float curve(float v, float b, float c);
    // The branches themselves, single precision, for a bias already inside (0, 1).
    static float upperBranch(float v, float b, float c);
    static float lowerBranch(float v, float b, float c);

private:
    TextureInterface* value = nullptr;
    TextureInterface* contrast = nullptr;
    TextureInterface* bias = nullptr;
};

}  // namespace QUtils
