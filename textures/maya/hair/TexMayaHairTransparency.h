// "TexMayaHairTransparency": the hair transparency blended between the vertices of the hit segment.
#pragma once

#include "textures/maya/hair/MayaHairTexture.h"

namespace QUtils {

using TexMayaHairTransparencyParams = EmptyParams;

class TexMayaHairTransparency : public MayaHairTexture {
public:
    explicit TexMayaHairTransparency(QuilPluginDesc* desc) : MayaHairTexture(desc) {}

protected:
    Color readHair(QuilMayaHairDataInterface& hair, QuilContext& rc) override;
};

}  // namespace QUtils
