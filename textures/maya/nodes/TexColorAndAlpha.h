// "TexColorAndAlpha": the r, g, b of one colour texture with the alpha of a float texture.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexColorAndAlphaParams : public QuilParameterListDesc {
public:
    TexColorAndAlphaParams();
};

class TexColorAndAlpha : public QuilTexture {
public:
    explicit TexColorAndAlpha(QuilPluginDesc* desc);

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;
    // The colour input's bump, else the alpha input's.
    Vector getTexBumpVector(QuilContext& rc) override;

private:
    TextureInterface* colorInput = nullptr;
    TextureFloatInterface* alphaInput = nullptr;
};

}  // namespace QUtils
