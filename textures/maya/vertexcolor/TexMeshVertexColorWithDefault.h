// "TexMeshVertexColorWithDefault": the colour of the vertex colour texture vertex_color plus
// default_color weighted by the float texture of vertex_color's plug-in (its missing weight).
// Without vertex_color the colour is opaque black, without its float texture the weight 0, and
// without default_color nothing is added.
#pragma once

#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexMeshVertexColorWithDefaultParams : public QuilParameterListDesc {
public:
    TexMeshVertexColorWithDefaultParams();
};

class TexMeshVertexColorWithDefault : public QuilTexture {
public:
    explicit TexMeshVertexColorWithDefault(QuilPluginDesc* desc);

    void frameBegin(QuilRenderer* renderer) override;
    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;

private:
    TextureInterface* vertexColor = nullptr;
    TextureInterface* defaultColor = nullptr;
    TextureFloatInterface* missingWeight = nullptr;
};

}  // namespace QUtils
