// "TexMayaHairColor": the hair color blended between the vertices of the hit segment.
#pragma once

#include "textures/maya/hair/MayaHairTexture.h"

namespace QUtils {

using TexMayaHairColorParams = EmptyParams;

class TexMayaHairColor : public MayaHairTexture {
public:
    explicit TexMayaHairColor(QuilPluginDesc* desc) : MayaHairTexture(desc) {}

protected:
    Color readHair(QuilMayaHairDataInterface& hair, QuilContext& rc) override;
};

}  // namespace QUtils
