// Base of the colour textures whose colour is a function of UVW coordinates. For each shading
// point it gets UVW from the texture's UVW generator (or the 3D shading point), places the
// valid sector (crop, or place with tiling and per-tile jitter), adds UV noise, and asks the
// concrete texture for its colour there. It also carries the texture's UVW-space gradient
// into world space through the generator's local basis.
#pragma once

#include "framework/texture/CommonTexture.h"
#include "framework/texture/MappedPlacement.h"
#include "framework/texture/PerlinNoise.h"

// The common parameters, then those of mapped textures. Flags: 1 adds "tile", 2
// "use_3d_mapping", 8 "wrap".
class MappedTextureParams : public CommonTextureParams {
public:
    explicit MappedTextureParams(int flags);
};

class MappedTexture : public CommonTexture {
public:
    enum Flags { FLAG_TILE = 1, FLAG_3D_MAPPING = 2, FLAG_WRAP = 8 };

    MappedTexture(QUtils::QuilPluginDesc* desc, int flags);

    QUtils::AColor getColorValid(QUtils::QuilContext& rc, bool* valid) override;
    void getColorBounds(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getBumpVector(QUtils::QuilContext& rc, bool* valid) override;

    // The concrete texture: its colour at UVW, the same filtered over a UVW extent, its colour
    // range, and the gradient of its intensity in UVW space.
    virtual QUtils::AColor getColorAtUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw) = 0;
    virtual QUtils::AColor getColorAtUVWFiltered(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                                 const QUtils::Vector& duvw) = 0;
    virtual void getColorRange(QUtils::AColor& min, QUtils::AColor& max) = 0;
    virtual QUtils::Vector getBumpGradientUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                              const QUtils::Vector& duvw) = 0;

    void frameBegin(QUtils::QuilRenderer* renderer) override;

    // UVW of the shading point and its extent over the footprint, after placement and UV
    // noise. Both are meaningful only when *valid stays true.
    void computeUVW(QUtils::QuilContext& rc, QUtils::Vector& uvw, QUtils::Vector& duvw, bool* valid);
    // Finite-difference gradient of the intensity over the footprint's u and v extents, for
    // textures without an analytic one.
    QUtils::Vector computeBumpGradient(QUtils::QuilContext& rc, const QUtils::Vector& uvw, const QUtils::Vector& duvw);

    QUtils::UVWGenInterface* getUVWGen() const { return uvwGen; }

protected:
    int wrap;
    int tile;  // for derived textures; not read here
    int use3dMapping;
    PluginBase* uvwGenPlugin;
    QUtils::UVWGenInterface* uvwGen;
    SectorPlacement placement;
    int placementType;
    int uvNoiseOn, uvNoiseAnimate;
    float uvNoiseSize, uvNoiseAmount, uvNoiseLevels, uvNoisePhase;
    NoiseParams noiseParams;

private:
    QUtils::Vector mappingPoint3D(QUtils::QuilContext& rc) const;
    QUtils::AColor sampleColor(QUtils::QuilContext& rc, const QUtils::Vector& uvw, const QUtils::Vector& duvw);
};
