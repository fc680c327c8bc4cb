// "TexMeshVertexColorChannel": the colour of map channel channelIndex of the hit surface (its
// UVW as rgb, alpha 1), plus default_color weighted by the channel's default weight at the hit;
// opaque black on surfaces without map channels.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexMeshVertexColorChannelParams : public QuilParameterListDesc {
public:
    TexMeshVertexColorChannelParams();
};

class TexMeshVertexColorChannel : public QuilTexture {
public:
    explicit TexMeshVertexColorChannel(QuilPluginDesc* desc);

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    int channelIndex = 0;
    TextureInterface* defaultColor = nullptr;
};

}  // namespace QUtils
