// Base of the XSI procedural colour textures: the colour at a uvw point is the whole texture;
// filtering reads that colour and the uvw bump gradient is zero.
#pragma once

#include "framework/texture/MappedTexture.h"

// Most octaves a fractal pattern sums. Doubling per octave, the point overflows after about 130
// octaves and further ones carry no pattern; the bound keeps a stray count from stalling a
// render thread.
constexpr int xsiMaxOctaves = 1024;

class XsiPatternTexture : public MappedTexture {
public:
    using MappedTexture::MappedTexture;

    QUtils::AColor getColorAtUVWFiltered(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                         const QUtils::Vector&) override {
        return getColorAtUVW(rc, uvw);
    }
    QUtils::Vector getBumpGradientUVW(QUtils::QuilContext&, const QUtils::Vector&, const QUtils::Vector&) override {
        return QUtils::Vector(0.0f, 0.0f, 0.0f);
    }
};
