// "TexVectorProduct": dot and cross products of two colours taken as vectors, and a colour taken
// as a vector or a point through a transform; optionally normalised.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexVectorProductParams : public QuilParameterListDesc {
public:
    TexVectorProductParams();
};

class TexVectorProduct : public QuilTexture {
public:
    explicit TexVectorProduct(QuilPluginDesc* desc);

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    int operation = 1;
    int normalize = 0;
    TextureInterface* input1 = nullptr;
    TextureInterface* input2 = nullptr;
    TextureTransformInterface* transform = nullptr;
};

}  // namespace QUtils
