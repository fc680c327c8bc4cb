// A light with a photometric intensity: units, intensity and intensity texture become one
// intensity multiplier per frame (and per motion sample), premultiplied into the colours.
#pragma once

#include "framework/light/CommonLight.h"

namespace QUtils {

class LightingSettings;
class ProgressCallback;
class TextureFloatInterface;

// Intensity units.
enum LightUnits {
    UNITS_DEFAULT = 0,
    UNITS_LUMENS = 1,
    UNITS_LM_M2_SR = 2,
    UNITS_WATTS = 3,
    UNITS_W_M2_SR = 4
};

// Photometric scales of the scene: k1 for units per area and solid angle, k2 for total power.
struct PhotometricScales {
    double k1 = 1.0;
    double k2 = 1.0;
};

// Options of the photometric light bases and their parameter descriptions.
enum LightOptions : int {
    LIGHT_NO_INTENSITY = 1,     // no "units", "intensity", "intensity_tex"
    LIGHT_NO_SHADOW_RADIUS = 2  // no "shadowRadius", "areaSpeculars"
};

class PhotoLight : public CommonLight {
public:
    PhotoLight(QuilPluginDesc* desc, int options);
    ~PhotoLight() override;

    void frameBegin(QuilRenderer* renderer) override;

    // Divisor that turns total power into intensity for this light's shape, for the static
    // state (timeFlag 0) or at the given time (timeFlag 1).
    virtual float getPowerNormalization(int timeFlag, double time) = 0;
    // First step of the photometric frame set-up.
    virtual void prepareFrame(QuilRenderer* renderer) {}

    // The intensity multiplier for units, intensity and colour. Units outside 1 to 4 give the
    // intensity itself; a black colour (average 0) with units 1 to 4 gives 0. A power
    // normalisation of 0 or not finite (a light without extent) counts as 1 for lumens and
    // watts, with one warning per frame in the message log.
    float intensityMultiplier(float value, const Color& lightColor, int timeFlag, double time,
                              const PhotometricScales& scales);
    // Converts one colour set: writes the multiplier, scales the shadow colour and, unless an
    // intensity texture of a static light decides the intensity per point, the colour.
    void applyIntensity(Color& lightColor, float value, int timeFlag, double time,
                        const PhotometricScales& scales, Color& shadow, float& mult);

    // Shadow colour at the shading point: the shadow texture, else the (interpolated) colour.
    Color shadowColorAt(QuilContext& sc) const;

    // The scene's photometric scales (units record of the sequence data, or 1 and 1).
    static PhotometricScales findPhotometricScales(QuilRenderer* renderer);

protected:
    int units = UNITS_DEFAULT;
    float intensity = 1.0f;
    bool textured = false;
    TextureFloatInterface* intensityTex = nullptr;
    Table<Color> sampleColors{100};
    Table<Color> sampleShadowColors{100};
    Table<float> sampleIntensities{100};
    ProgressCallback* frameLog = nullptr;  // the message log of the frame being set up
    bool warnedNormalization = false;      // once per frame

    // A per-motion-sample colour at normalised time tau (at least two samples): f = (n - 1) tau,
    // i = floor(f) clamped to [0, n - 1], the pair (i, i + 1) with weight f - i, or the last
    // pair with weight 1 when i = n - 1.
    Color interpolateSamples(const Table<Color>& samples, double tau) const;
    // The light's colour at the context before any shadow: the (motion-sampled) colour, or with
    // textures the intensity texture over the colour, or the colour texture scaled by the
    // intensity texture or else by textureScale; times the global light level when the light
    // follows it.
    Color colorBeforeShadow(QuilContext& sc, float textureScale) const;
    // The lighting settings the context carries, or the defaults.
    static const LightingSettings& lightingOf(const QuilContext& sc);

private:
    float powerNormalization(int timeFlag, double time);
    void sampleMotionColors(QuilRenderer* renderer, const PhotometricScales& scales);
};

}  // namespace QUtils
