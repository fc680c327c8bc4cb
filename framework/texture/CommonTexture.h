// Base of the colour textures of the texture libraries. A derived class supplies the raw
// colour, range and bump vector; CommonTexture turns them into what the renderer sees: the
// common adjustments (invert, multipliers and offsets, alpha from intensity) in the order of
// the application the scene came from, the "nouvw_color" fallback, the extra outputs, and a
// per-thread cache of the last result per shading point. With flag 4 it holds the renderer's
// shared noise object from render begin to render end.
#pragma once

#include <cstdint>

#include "framework/texture/ColorShadeCache.h"
#include "framework/texture/CommonTextureAdjust.h"
#include "framework/texture/CommonTextureOutputs.h"
#include "framework/texture/NoiseInterface.h"
#include "framework/texture/QuilTexture.h"

// The parameters every common texture has, first in its description.
class CommonTextureParams : public QUtils::QuilParameterListDesc {
public:
    CommonTextureParams();
};

class CommonTexture : public QUtils::QuilTexture {
public:
    enum Flags { FLAG_SHARED_NOISE = 4 };

    CommonTexture(QUtils::QuilPluginDesc* desc, int flags);

    // The derived texture's raw colour (with whether the point has valid coordinates), raw
    // range and raw bump vector.
    virtual QUtils::AColor getColorValid(QUtils::QuilContext& rc, bool* valid) = 0;
    virtual void getColorBounds(QUtils::AColor& min, QUtils::AColor& max) = 0;
    virtual QUtils::Vector getBumpVector(QUtils::QuilContext& rc, bool* valid) = 0;

    QUtils::AColor getTexColor(QUtils::QuilContext& rc) override;
    void getTexColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getTexBumpVector(QUtils::QuilContext& rc) override;

    void renderBegin(QUtils::QuilRenderer* renderer) override;
    void renderEnd(QUtils::QuilRenderer* renderer) override;
    void frameBegin(QUtils::QuilRenderer* renderer) override;

    // The shared noise tables, or null while the texture holds none.
    QUtils::PerlinNoise* getNoise() { return sharedNoise; }

    const ColorShadeCache& getResultCache() const { return cache; }

protected:
    // Creates the cache when absent, else empties it; part of every frame begin.
    void prepareResultCache(QUtils::QuilRenderer* renderer) { cache.prepare(renderer); }

    // For textures that compose their result themselves: the result cache, the adjustment
    // parameters and the "nouvw_color" texture (null when unbound).
    ColorShadeCache& resultCache() { return cache; }
    const CommonAdjustments& adjustments() const { return adjust; }
    QUtils::TextureInterface* noUVWColorTexture() const { return noUVWColor; }

private:
    QUtils::AColor noUVWResult(QUtils::QuilContext& rc);

    CommonTransparencyTex transparencyTex;
    CommonAlphaTex alphaTex;
    CommonIntensTex intensTex;
    CommonAdjustments adjust;  // "color_mult" ... "invert_alpha", "compatibility_with"
    QUtils::TextureInterface* noUVWColor;
    ColorShadeCache cache;
    int flags;
    NoiseInterface* sharedNoise;
};
