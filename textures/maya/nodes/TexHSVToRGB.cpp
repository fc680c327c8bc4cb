/*
 * Turns HSV colours into RGB through toRGB, which serves both the value at a point and, applied to
 * each end, the range; an unconnected input counts as opaque black.
 */
#include "textures/maya/nodes/TexHSVToRGB.h"

#include "textures/maya/nodes/MayaNodeSupport.h"
#include "textures/single/common/ColorHSV.h"

namespace QUtils {

TexHSVToRGBParams::TexHSVToRGBParams() {
    addParamTexture("inHsv");
    addOutputParamTexture("color");
}

TexHSVToRGB::TexHSVToRGB(QuilPluginDesc* desc) : QuilTexture(desc) {
    getParameterList()->setParamCache("inHsv", &inHsv);
    getParameterList()->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

AColor TexHSVToRGB::toRGB(const AColor& hsv) {
    const float h = hsv.color.r, v = hsv.color.b;
    if (h > 360.0f) return AColor(0.0f, 0.0f, 0.0f, hsv.alpha);
    const float s = hsv.color.g < 1.0f ? hsv.color.g : 1.0f;
    // hsvToRGB takes the hue in sixths of a turn: 120 degrees goes in as 2, and 360, which the
    // test above lets through, as 6.
    return AColor(hsvToRGB(h / 60.0f, s, v), hsv.alpha);
}

AColor TexHSVToRGB::getTexColor(QuilContext& rc) { return toRGB(colorOr(inHsv, rc, mayanodes::opaqueBlack)); }

void TexHSVToRGB::getTexColorBounds(AColor& min, AColor& max) {
    mayanodes::colorRangeOr(inHsv, mayanodes::opaqueBlack, min, max);
    min = toRGB(min);
    max = toRGB(max);
}

}  // namespace QUtils
