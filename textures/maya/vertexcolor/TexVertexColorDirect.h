// "TexVertexColorDirect": the colour of the named vertex colour set that the hit's shade data
// offers ("EXT_VERTEX_COLOR_SET"), plus default_color weighted by the set's missing weight;
// opaque black where the shade data offers no sets. A name never given asks for no name.
#pragma once

#include "framework/texture/QuilTexture.h"
#include "tools/descdump/CharString.h"

namespace QUtils {

class TexVertexColorDirectParams : public QuilParameterListDesc {
public:
    TexVertexColorDirectParams();
};

class TexVertexColorDirect : public QuilTexture {
public:
    explicit TexVertexColorDirect(QuilPluginDesc* desc);

    void frameBegin(QuilRenderer* renderer) override;

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    CharString colorSetName;
    TextureInterface* defaultColor = nullptr;
};

}  // namespace QUtils
