// "TexDistanceBetween": the distance between two colours taken as points, each through its own
// transform. Unbounded range.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexDistanceBetweenParams : public QuilParameterListDesc {
public:
    TexDistanceBetweenParams();
};

class TexDistanceBetween : public QuilTextureFloat {
public:
    explicit TexDistanceBetween(QuilPluginDesc* desc);

    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;

private:
    TextureInterface* point1 = nullptr;
    TextureInterface* point2 = nullptr;
    TextureTransformInterface* transform1 = nullptr;
    TextureTransformInterface* transform2 = nullptr;
};

}  // namespace QUtils
