// "MayaProjectionTex": a mapped texture that looks nothing up itself. Where its UVW generator
// (usually a projection) gives valid coordinates it answers its base texture's colour at the
// same shading context; without a base texture, "nouvw_color", then mid grey. A missing base
// texture is logged as an error at every frame begin.
#pragma once

#include "framework/texture/MappedTexture.h"

namespace QUtils {

class MayaProjectionTexParams : public MappedTextureParams {
public:
    MayaProjectionTexParams();
};

class MayaProjectionTex : public MappedTexture {
public:
    explicit MayaProjectionTex(QuilPluginDesc* desc);

    AColor getColorAtUVW(QuilContext& rc, const Vector& uvw) override;
    AColor getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector& duvw) override;
    void getColorRange(AColor& min, AColor& max) override;
    Vector getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) override;

    void frameBegin(QuilRenderer* renderer) override;

private:
    TextureInterface* baseTexture = nullptr;
};

}  // namespace QUtils
