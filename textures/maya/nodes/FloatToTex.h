// "FloatToTex": the value of a float-texture parameter offered as a float texture of its own.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class FloatToTexParams : public QuilParameterListDesc {
public:
    FloatToTexParams();
};

class FloatToTex : public QuilTextureFloat {
public:
    explicit FloatToTex(QuilPluginDesc* desc);

    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;

private:
    TextureFloatInterface* input = nullptr;
};

}  // namespace QUtils
