/*
 * Shades through the shading object when one is set; otherwise the result is opaque black, with
 * zero transparency and full alpha.
 */
#include "textures/maya/materials/BaseMaterial.h"

#include "qutils/QuilContext.h"

namespace QUtils {

int BaseMaterial::shade(QuilContext& rc) {
    if (shading) return shading->shade(rc);
    rc.mtlResult.color = Color(0.0f, 0.0f, 0.0f);
    rc.mtlResult.transparency = Color(0.0f, 0.0f, 0.0f);
    rc.mtlResult.alpha = Color(1.0f, 1.0f, 1.0f);
    rc.mtlResult.alphaTransparency = Color(0.0f, 0.0f, 0.0f);
    return 0;
}

}  // namespace QUtils
