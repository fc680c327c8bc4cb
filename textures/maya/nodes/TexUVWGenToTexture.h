// "TexUVWGenToTexture": the coordinates of a UVW generator as an opaque colour, (0, 0, 0, 1)
// where the generator has none. The generator is looked up at frame begin.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexUVWGenToTextureParams : public QuilParameterListDesc {
public:
    TexUVWGenToTextureParams();
};

class TexUVWGenToTexture : public QuilTexture {
public:
    explicit TexUVWGenToTexture(QuilPluginDesc* desc);

    // Takes the input's generator interface; a colour texture, which answers the same ID, is no
    // generator and leaves none.
    void frameBegin(QuilRenderer* renderer) override;
    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    PluginBase* input = nullptr;
    UVWGenInterface* uvwGen = nullptr;
};

}  // namespace QUtils
