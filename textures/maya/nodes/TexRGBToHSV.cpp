/*
 * Turns RGB colours into HSV through toHSV, both for the value at a point and for each end of the
 * range; an unconnected input counts as opaque black.
 */
#include "textures/maya/nodes/TexRGBToHSV.h"

#include "textures/maya/nodes/MayaNodeSupport.h"
#include "textures/single/common/ColorHSV.h"

namespace QUtils {

TexRGBToHSVParams::TexRGBToHSVParams() {
    addParamTexture("inRgb");
    addOutputParamTexture("color");
}

TexRGBToHSV::TexRGBToHSV(QuilPluginDesc* desc) : QuilTexture(desc) {
    getParameterList()->setParamCache("inRgb", &inRgb);
    getParameterList()->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

AColor TexRGBToHSV::toHSV(const AColor& rgb) {
    const ColorHSV hsv = rgbToHSV(rgb.color);
    return AColor(hsv.h, hsv.s, hsv.v, rgb.alpha);
}

AColor TexRGBToHSV::getTexColor(QuilContext& rc) { return toHSV(colorOr(inRgb, rc, mayanodes::opaqueBlack)); }

void TexRGBToHSV::getTexColorBounds(AColor& min, AColor& max) {
    mayanodes::colorRangeOr(inRgb, mayanodes::opaqueBlack, min, max);
    // The ends are converted in place once both are filled. Alpha is not touched by the
    // conversion, so its range stays that of the input.
    min = toHSV(min);
    max = toHSV(max);
}

}  // namespace QUtils
