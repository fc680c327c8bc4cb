/*
 * Builds a colour from the r, g, b of one texture and the value of another as alpha, for points
 * and for ranges; with no alpha input, alpha is 1.
 */
#include "textures/maya/nodes/TexColorAndAlpha.h"

#include "textures/maya/nodes/MayaNodeSupport.h"

namespace QUtils {

TexColorAndAlphaParams::TexColorAndAlphaParams() {
    addParamTexture("color_input");
    addParamTextureFloat("alpha_input");
}

TexColorAndAlpha::TexColorAndAlpha(QuilPluginDesc* desc) : QuilTexture(desc) {
    getParameterList()->setParamCache("color_input", &colorInput);
    getParameterList()->setParamCache("alpha_input", &alphaInput);
}

AColor TexColorAndAlpha::getTexColor(QuilContext& rc) {
    const Color rgb = colorOr(colorInput, rc, AColor()).color;
    return AColor(rgb, floatOr(alphaInput, rc, 1.0f));
}

void TexColorAndAlpha::getTexColorBounds(AColor& min, AColor& max) {
    mayanodes::colorRangeOr(colorInput, AColor(), min, max);
    // Must follow the colour range, which fills alpha from the colour input too; this replaces it
    // with the alpha input's range.
    mayanodes::floatRangeOr(alphaInput, 1.0f, min.alpha, max.alpha);
}

Vector TexColorAndAlpha::getTexBumpVector(QuilContext& rc) {
    if (colorInput) return colorInput->getTexBumpVector(rc);
    if (alphaInput) return alphaInput->getTexBumpVector(rc);
    return Vector(0.0f, 0.0f, 0.0f);
}

}  // namespace QUtils
