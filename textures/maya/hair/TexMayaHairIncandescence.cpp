/*
 * Hands the base class the incandescence that the hair data report; alpha is added there.
 */
#include "textures/maya/hair/TexMayaHairIncandescence.h"

namespace QUtils {

Color TexMayaHairIncandescence::readHair(QuilMayaHairDataInterface& hair, QuilContext& rc) {
    Color result;
    hair.getHairIncandescence(result, rc);
    return result;
}

}  // namespace QUtils
