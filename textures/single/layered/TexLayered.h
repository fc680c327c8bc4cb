// TexLayered: composites a list of colour textures bottom to top, each with its own blend mode,
// and scales the result by an optional float texture. A common texture without placement.
#pragma once

#include "framework/texture/CommonTexture.h"

class TexLayered : public CommonTexture {
public:
    explicit TexLayered(QUtils::QuilPluginDesc* desc);
    ~TexLayered() override;

    QUtils::AColor getColorValid(QUtils::QuilContext& rc, bool* valid) override;
    void getColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getBumpVector(QUtils::QuilContext& rc, bool* valid) override;

    void frameBegin(QUtils::QuilRenderer* renderer) override;
    void frameEnd(QUtils::QuilRenderer* renderer) override;

private:
    void freeFrameArrays();

    QUtils::QuilPluginList textures;
    // Built at frame begin, null outside a frame: one colour interface per list entry (null when
    // the entry is none or no colour texture) and one blend mode per layer.
    QUtils::TextureInterface** layers;
    int numLayers;
    QUtils::TextureFloatInterface* alpha;
    int* blendModes;
};
