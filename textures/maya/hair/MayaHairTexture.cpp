/*
 * Finds the hair interface in the hit's shade data and leaves the choice of value to the
 * subclass's readHair, which runs only once that interface is found.
 */
#include "textures/maya/hair/MayaHairTexture.h"

#include "qutils/QuilContext.h"

namespace QUtils {

AColor MayaHairTexture::getTexColor(QuilContext& rc) {
    auto* hair = static_cast<QuilMayaHairDataInterface*>(
        PluginBase::getInterface(rc.shadeData, QuilMayaHairDataInterface::interfaceID));
    if (!hair) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    return AColor(readHair(*hair, rc), 1.0f);
}

void MayaHairTexture::getTexColorBounds(AColor& min, AColor& max) {
    min = AColor(0.0f, 0.0f, 0.0f, 1.0f);
    max = AColor(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace QUtils
