// Texture inputs of the procedural textures: a connected input is evaluated at the shading
// context, an unconnected one stands for the texture's own constant; ranges gather the inputs'
// bounds the same way.
#pragma once

#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

inline QUtils::AColor colorOr(QUtils::TextureInterface* tex, QUtils::QuilContext& rc, const QUtils::AColor& fallback) {
    return tex ? tex->getTexColor(rc) : fallback;
}

inline float floatOr(QUtils::TextureFloatInterface* tex, QUtils::QuilContext& rc, float fallback) {
    return tex ? tex->getTexFloat(rc) : fallback;
}

// A constant colour overlaid by a texture with a multiplier m: base * (1 - m * alpha) + m * rgb,
// alpha clamped to 0..1. The texture is skipped (base alone) when unconnected or m < 1e-12, and
// otherwise evaluated with the context's rayWeight scaled by m for the duration of the call.
QUtils::Color overlaidColor(const QUtils::Color& base, QUtils::TextureInterface* tex, float m, QUtils::QuilContext& rc);

// Per-channel minimum and maximum over the bounds of several inputs.
class ColorRange {
public:
    ColorRange();
    void include(const QUtils::AColor& lo, const QUtils::AColor& hi);
    // The input's bounds (its texture's when connected, else the constant as both bounds),
    // each multiplied by scale on all four channels.
    void includeInput(QUtils::TextureInterface* tex, const QUtils::AColor& fallback, float scale = 1.0f);
    void get(QUtils::AColor& min, QUtils::AColor& max) const;

private:
    QUtils::AColor lo, hi;
};
