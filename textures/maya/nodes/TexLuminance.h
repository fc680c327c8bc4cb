// "TexLuminance": 0.3 r + 0.59 g + 0.11 b of a colour, as a float texture.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexLuminanceParams : public QuilParameterListDesc {
public:
    TexLuminanceParams();
};

class TexLuminance : public QuilTextureFloat {
public:
    explicit TexLuminance(QuilPluginDesc* desc);

    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;

private:
    TextureInterface* input = nullptr;
};

}  // namespace QUtils
