/*
 * Returns the transparency as a colour, while the alpha set by the base stays 1.
 */
#include "textures/maya/hair/TexMayaHairTransparency.h"

namespace QUtils {

Color TexMayaHairTransparency::readHair(QuilMayaHairDataInterface& hair, QuilContext& rc) {
    Color result;
    hair.getHairTransparency(result, rc);
    return result;
}

}  // namespace QUtils
