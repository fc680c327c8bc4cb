// "TexMayaConversion": a float texture scaled by a conversion factor.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexMayaConversionParams : public QuilParameterListDesc {
public:
    TexMayaConversionParams();
};

class TexMayaConversion : public QuilTextureFloat {
public:
    explicit TexMayaConversion(QuilPluginDesc* desc);

    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;

private:
    TextureFloatInterface* input = nullptr;
    float factor = 1.0f;
};

}  // namespace QUtils
