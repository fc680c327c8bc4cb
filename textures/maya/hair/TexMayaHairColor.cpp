/*
 * Supplies the base texture's colour from the hair interface's own colour getter.
 */
#include "textures/maya/hair/TexMayaHairColor.h"

namespace QUtils {

Color TexMayaHairColor::readHair(QuilMayaHairDataInterface& hair, QuilContext& rc) {
    Color result;
    hair.getHairColor(result, rc);
    return result;
}

}  // namespace QUtils
