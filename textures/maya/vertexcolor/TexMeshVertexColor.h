// "TexMeshVertexColor": vertex colours and alphas from its own lists, indexed per triangle
// corner by "faces" (three entries per face) and blended by the hit's barycentric weights. Its
// float texture is the missing weight: the weight of the corners without a colour. The lists
// are read at frame begin and released at frame end.
#pragma once

#include <cstdint>

#include "framework/plugin/RefArray.h"
#include "framework/texture/QuilTexture.h"

namespace QUtils {

class TexMeshVertexColorParams : public QuilParameterListDesc {
public:
    TexMeshVertexColorParams();
};

class TexMeshVertexColor : public QuilTexture, public TextureFloatInterface {
public:
    explicit TexMeshVertexColor(QuilPluginDesc* desc) : QuilTexture(desc) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;
    float getTexFloat(QuilContext& rc) override;
    void getTexFloatBounds(float& min, float& max) override;

private:
    // The colour index of corner k of the face, or -1 where the entry is missing or negative.
    int cornerIndex(int64_t face, int k) const;
    bool hasColor(int index) const { return index >= 0 && index < colors.count; }

    RefArray<Color> colors;
    RefArray<float> alphas;
    RefArray<int> faces;
};

}  // namespace QUtils
