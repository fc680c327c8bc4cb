// Base of colour textures that remember their last colour per render thread and shading slot:
// a texture asked several times at one shading point (by several inputs of a material, by nodes
// sharing it) computes its colour once. A subclass supplies computeColor and the colour range.
// Without render begin, and after render end, every call computes.
#pragma once

#include "framework/texture/ColorShadeCache.h"
#include "framework/texture/QuilTexture.h"

namespace QUtils {

class QuilCachedTexture : public QuilTexture {
public:
    explicit QuilCachedTexture(QuilPluginDesc* desc) : QuilTexture(desc) {}

    // The texture's colour at the shading point, uncached.
    virtual AColor computeColor(QuilContext& rc) = 0;

    AColor getTexColor(QuilContext& rc) override;
    Vector getTexBumpVector(QuilContext& rc) override { return Vector(0.0f, 0.0f, 0.0f); }

    void renderBegin(QuilRenderer* renderer) override { cache.reset(renderer); }
    void renderEnd(QuilRenderer* renderer) override { cache.freeMem(); }
    // Parameters cached for the frame; no colour survives from one frame to the next.
    void frameBegin(QuilRenderer* renderer) override;

    const ColorShadeCache& getColorCache() const { return cache; }

private:
    ColorShadeCache cache;
};

}  // namespace QUtils
