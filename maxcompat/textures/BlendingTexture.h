// The two-colour bases: a scalar blend value chooses between the colour textures "color1"
// (about 0) and "color2" (about 1); colour, range and bump follow from it.
// - Blending_Texture: the blend value is a function of the UVW point (mapped procedural maps).
// - Blending_Texture_3d: the blend value comes from the shading context itself.
// An unconnected colour counts as opaque black (color1) or opaque white (color2), with a zero
// bump vector; these fallbacks are not the registered defaults.
#pragma once

#include "framework/texture/MappedTexture.h"

// The mapped-texture parameters (with the given flags), then "color1" and "color2".
class BlendingTextureParams : public MappedTextureParams {
public:
    explicit BlendingTextureParams(int flags);
};

// The common texture parameters, then "color1" and "color2".
class BlendingTexture3dParams : public CommonTextureParams {
public:
    BlendingTexture3dParams();
};

class Blending_Texture : public MappedTexture {
public:
    Blending_Texture(QUtils::QuilPluginDesc* desc, int flags);

    QUtils::AColor getColorAtUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw) override;
    QUtils::AColor getColorAtUVWFiltered(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                         const QUtils::Vector& duvw) override;
    void getColorRange(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getBumpGradientUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                      const QUtils::Vector& duvw) override;

    // The blend value at a UVW point. footprint: zero for the plain colour, the UVW filter
    // extent for the filtered colour, the difference step for gradients; unclamped is 1 only
    // when the value feeds a gradient.
    virtual float getBlendValue(const QUtils::Vector& point, const QUtils::Vector& footprint, int unclamped) = 0;
    // Forward differences of the blend value over the step (a zero step component leaves that
    // difference undivided).
    virtual QUtils::Vector getBlendGradient(const QUtils::Vector& point, const QUtils::Vector& step);

protected:
    QUtils::TextureInterface* color1 = nullptr;
    QUtils::TextureInterface* color2 = nullptr;

private:
    QUtils::AColor blendColors(QUtils::QuilContext& rc, float t);
};

class Blending_Texture_3d : public CommonTexture {
public:
    Blending_Texture_3d(QUtils::QuilPluginDesc* desc, int flags);

    QUtils::AColor getColorValid(QUtils::QuilContext& rc, bool* valid) override;
    void getColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getBumpVector(QUtils::QuilContext& rc, bool* valid) override;

    // The blend value at the shading point; clearing clamp keeps it from being limited to 0-1.
    virtual float getBlendValue(QUtils::QuilContext& rc, bool& clamp) = 0;
    // World-space gradient of the blend value.
    virtual QUtils::Vector getBlendGradient(QUtils::QuilContext& rc) = 0;

protected:
    QUtils::TextureInterface* color1 = nullptr;
    QUtils::TextureInterface* color2 = nullptr;

private:
    float blendValue(QUtils::QuilContext& rc);
};
