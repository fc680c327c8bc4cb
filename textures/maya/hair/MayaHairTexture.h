// The base of the textures that read what an explicit-hair hit's shade data tells
// ("EXT_MAYA_HAIR_DATA"): one blended colour per texture, opaque; transparent black on a hit
// that is not on such hair. They register no parameters and keep no state.
#pragma once

#include "framework/plugin/EmptyParams.h"
#include "framework/texture/QuilTexture.h"
#include "geometry/hair/MayaHairDataInterface.h"

namespace QUtils {

class MayaHairTexture : public QuilTexture {
public:
    explicit MayaHairTexture(QuilPluginDesc* desc) : QuilTexture(desc) {}

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

protected:
    virtual Color readHair(QuilMayaHairDataInterface& hair, QuilContext& rc) = 0;
};

}  // namespace QUtils
