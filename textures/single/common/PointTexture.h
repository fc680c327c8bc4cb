// Base of the procedural textures that are evaluated at a point alone: filtering over a
// footprint reads the colour at the point, and the bump gradient is the forward difference of
// that colour's intensity (a texture with its own gradient overrides it).
#pragma once

#include "framework/texture/MappedTexture.h"
#include "textures/single/common/ColorBump.h"

class PointTexture : public MappedTexture {
public:
    using MappedTexture::MappedTexture;

    QUtils::AColor getColorAtUVWFiltered(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                         const QUtils::Vector& duvw) override {
        return getColorAtUVW(rc, uvw);
    }
    QUtils::Vector getBumpGradientUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                      const QUtils::Vector& duvw) override {
        return computeColorBump(*this, rc, uvw, duvw);
    }
};
