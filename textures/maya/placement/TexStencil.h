// "TexStencil": an image laid over a default colour (the texture underneath), cut away by a
// mask, by a chroma key (a colour with hue, saturation and value tolerances) and softened
// towards the edges of each UV tile. The colour, range and bump are the stencil's own; the
// per-thread colour cache and the output adjustments are the common texture's, applied in the
// same order whatever "compatibility_with" says, and never to the default colour or to the
// "nouvw_color" of points without coordinates.
#pragma once

#include "framework/texture/CommonTexture.h"

namespace QUtils {

class TexStencilParams : public CommonTextureParams {
public:
    TexStencilParams();
};

class TexStencil : public CommonTexture {
public:
    explicit TexStencil(QuilPluginDesc* desc);

    AColor getTexColor(QuilContext& rc) override;
    void getTexColorBounds(AColor& min, AColor& max) override;
    Vector getTexBumpVector(QuilContext& rc) override;

    // The common texture's raw operations: the range is the image's joined with the default
    // colour's; the raw colour and bump are not used by the operations above.
    AColor getColorValid(QuilContext& rc, bool* valid) override { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }
    void getColorBounds(AColor& min, AColor& max) override;
    Vector getBumpVector(QuilContext& rc, bool* valid) override { return Vector(0.0f, 0.0f, 0.0f); }

private:
    // How much of the image shows at a tile position (u, v) for an edge blend e: 1 inside the
    // tile, falling to 0 over a ramp along the edges and round the corners.
    static float edgeFactor(float u, float v, float e);
    bool stencilUV(QuilContext& rc, float& u, float& v);
    bool keyMasks(QuilContext& rc);
    // The image's share of the result at (u, v): the edge factor less an active mask.
    float imageShare(QuilContext& rc, float u, float v);
    AColor composeColor(QuilContext& rc);
    AColor defaultColorAt(QuilContext& rc);

    TextureInterface* image = nullptr;
    TextureFloatInterface* mask = nullptr;
    int keyMasking = 0;
    int positiveKey = 0;
    TextureInterface* colorKey = nullptr;
    TextureFloatInterface* hueRange = nullptr;
    TextureFloatInterface* satRange = nullptr;
    TextureFloatInterface* valRange = nullptr;
    TextureInterface* defaultColor = nullptr;
    float edgeBlend = 0.0f;
    UVWGenInterface* uvwGen = nullptr;
};

}  // namespace QUtils
