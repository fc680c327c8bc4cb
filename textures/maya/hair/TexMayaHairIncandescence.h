// "TexMayaHairIncandescence": the hair incandescence blended between the vertices of the hit segment.
#pragma once

#include "textures/maya/hair/MayaHairTexture.h"

namespace QUtils {

using TexMayaHairIncandescenceParams = EmptyParams;

class TexMayaHairIncandescence : public MayaHairTexture {
public:
    explicit TexMayaHairIncandescence(QuilPluginDesc* desc) : MayaHairTexture(desc) {}

protected:
    Color readHair(QuilMayaHairDataInterface& hair, QuilContext& rc) override;
};

}  // namespace QUtils
