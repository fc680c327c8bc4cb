// "TexVectorToColor": a vector texture as an opaque colour (x, y, z in r, g, b).
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexVectorToColorParams : public QuilParameterListDesc {
public:
    TexVectorToColorParams();
};

class TexVectorToColor : public QuilTexture {
public:
    explicit TexVectorToColor(QuilPluginDesc* desc);

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    TextureVectorInterface* input = nullptr;
};

}  // namespace QUtils
