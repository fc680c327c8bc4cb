// TexRamp: a gradient ramp placed by a uvw generator. Colours (constants or textures) with
// positions are laid along a coordinate chosen by the ramp type and interpolated by one of
// seven curves; the uv can be distorted by noise and sine waves first, and the colour varied in
// hue, saturation and value by noise after.
#pragma once

#include "framework/plugin/Table.h"
#include "framework/texture/MappedTexture.h"

struct RampEntry {
    float position;
    QUtils::TextureInterface* texture;  // null for a constant colour
    QUtils::AColor color;
};

class TexRamp : public MappedTexture {
public:
    enum Type { RAMP_V, RAMP_U, RAMP_DIAGONAL, RAMP_RADIAL, RAMP_CIRCULAR, RAMP_BOX, RAMP_UV, RAMP_FOUR_CORNER, RAMP_TARTAN };
    enum Interpolation { INTERP_NONE, INTERP_LINEAR, INTERP_EXP_UP, INTERP_EXP_DOWN, INTERP_SMOOTH, INTERP_BUMP, INTERP_SPIKE };

    explicit TexRamp(QUtils::QuilPluginDesc* desc);

    QUtils::AColor getColorAtUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw) override;
    QUtils::AColor getColorAtUVWFiltered(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                         const QUtils::Vector& duvw) override;
    void getColorRange(QUtils::AColor& min, QUtils::AColor& max) override;
    QUtils::Vector getBumpGradientUVW(QUtils::QuilContext& rc, const QUtils::Vector& uvw,
                                      const QUtils::Vector& duvw) override;

    void frameBegin(QUtils::QuilRenderer* renderer) override;

private:
    void readEntries(double t);
    float noiseAt(float frequency, float u, float v) const;
    QUtils::AColor entryColor(QUtils::QuilContext& rc, int i) const;
    QUtils::AColor lookup(QUtils::QuilContext& rc, float t) const;
    QUtils::AColor rampAt(QUtils::QuilContext& rc, float u, float v) const;
    void applyHSVNoise(QUtils::AColor& c, float u, float v) const;

    int type, interpolation;
    float uWave, vWave, noiseAmount, noiseFrequency;
    float hueNoiseAmount, hueNoiseFrequency, saturationNoiseAmount, saturationNoiseFrequency;
    float valueNoiseAmount, valueNoiseFrequency;
    int alphaFromIntensity;
    QUtils::Table<RampEntry> entries;
    NoiseParams rampNoise;
    bool hsvNoise;
};
