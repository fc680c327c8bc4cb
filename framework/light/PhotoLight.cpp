/*
 * Turns units, intensity and colour into light colours that shading can read directly. Once per
 * frame frameBegin finds the scene's scales, folds one multiplier into the static colour and
 * shadow colour, and, with two or more motion samples, fills tables holding the same values at
 * each sample time. At a shading point colorBeforeShadow and shadowColorAt only choose between the
 * static colour, an interpolated table entry and the textures. They depend on what frameBegin
 * wrote, so it has to finish before shading starts.
 */
#include "framework/light/PhotoLight.h"

#include <cmath>

#include "qutils/LightingSettings.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

namespace {

// Brings the watt units to the lumen scale, so that both pairs of units share the same two
// formulas.
constexpr float LUMENS_PER_WATT = 683.0f;

}  // namespace

// With LIGHT_NO_INTENSITY nothing is bound, so units stay at UNITS_DEFAULT and intensity at 1
// unless a derived light sets them; intensityMultiplier then gives 1 and the colour is unchanged.
PhotoLight::PhotoLight(QuilPluginDesc* desc, int options) : CommonLight(desc) {
    QuilParameterList* params = getParameterList();
    if ((options & LIGHT_NO_INTENSITY) || !params)
        return;
    params->setParamCache("units", &units);
    params->setParamCache("intensity", &intensity);
    params->setParamCache("intensity_tex", &intensityTex);
}

PhotoLight::~PhotoLight() {}

PhotometricScales PhotoLight::findPhotometricScales(QuilRenderer* renderer) {
    PhotometricScales scales;
    const UnitsInfo* record = getUnitsInfo(renderer->getSequenceData());
    if (record) {
        scales.k1 = record->photometricScale;
        // For example, a photometricScale of 2 and a metersScale of 0.5 give k1 = 2 and k2 = 2 /
        // 0.25 = 8.
        scales.k2 = record->photometricScale / (record->metersScale * record->metersScale);
    }
    return scales;
}

float PhotoLight::intensityMultiplier(float value, const Color& lightColor, int timeFlag, double time,
                                      const PhotometricScales& scales) {
    // Past this test units is 1 to 4, which lets the default case below stand for UNITS_W_M2_SR
    // alone.
    if (units < UNITS_LUMENS || units > UNITS_W_M2_SR)
        return value;
    // Dividing by the average cancels the colour's own brightness when the colour is later
    // multiplied by the result. With UNITS_LM_M2_SR, k1 = 1, a value of 10 and an average of 0.5,
    // the multiplier is 20, and the scaled colour averages 10 again.
    const float average = lightColor.intensity();
    // A black light has no colour to spread the power over: it gives no light.
    if (average == 0.0f)
        return 0.0f;
    switch (units) {
        case UNITS_LUMENS:
            return float(double(value / average) * scales.k2 / double(powerNormalization(timeFlag, time)));
        case UNITS_LM_M2_SR:
            return float(double(value / average) * scales.k1);
        case UNITS_WATTS:
            return float(double(value * LUMENS_PER_WATT / average) * scales.k2 /
                         double(powerNormalization(timeFlag, time)));
        default:  // UNITS_W_M2_SR
            return float(double(value * LUMENS_PER_WATT / average) * scales.k1);
    }
}

float PhotoLight::powerNormalization(int timeFlag, double time) {
    const float p = getPowerNormalization(timeFlag, time);
    // Zero, infinity and NaN all fail here; dividing by them would spoil the multiplier.
    if (p != 0.0f && std::isfinite(p))
        return p;
    if (!warnedNormalization && frameLog)
        frameLog->printMessage("[PhotoLight] The light has no emitting extent (power normalization %g); its "
                               "power is not divided by it.\n",
                               double(p));
    // Set even when there is no log. The static pass and the motion samples of a frame share this
    // flag, so they give one message together.
    warnedNormalization = true;
    return 1.0f;
}

void PhotoLight::applyIntensity(Color& lightColor, float value, int timeFlag, double time,
                                const PhotometricScales& scales, Color& shadow, float& mult) {
    // Must come before the colour is scaled, because the multiplier depends on the average of the
    // unscaled colour.
    mult = intensityMultiplier(value, lightColor, timeFlag, time, scales);
    if (!intensityTex || motionSamples >= 2)
        lightColor *= mult;
    shadow *= mult;
}

// The order matters: the log and the warning flag are set before the first power normalization can
// report, and prepareFrame runs before applyIntensity, so a derived light can prepare there what
// its getPowerNormalization reads.
void PhotoLight::frameBegin(QuilRenderer* renderer) {
    CommonLight::frameBegin(renderer);
    frameLog = renderer->getSequenceData()->progress;
    warnedNormalization = false;
    prepareFrame(renderer);
    const PhotometricScales scales = findPhotometricScales(renderer);
    textured = colorTex != nullptr || intensityTex != nullptr;
    // Scales color and shadowColor in place, so running it twice on the same values would apply
    // the multiplier twice.
    applyIntensity(color, intensity, 0, 0.0, scales, shadowColor, intensityMult);
    if (motionSamples >= 2)
        sampleMotionColors(renderer, scales);
}

const LightingSettings& PhotoLight::lightingOf(const QuilContext& sc) {
    return sc.lighting ? *sc.lighting : LightingSettings::defaults();
}

Color PhotoLight::colorBeforeShadow(QuilContext& sc, float textureScale) const {
    Color c;
    // Only an untextured light reads the motion table here; the textured branches use the static
    // colour or the texture's colour.
    if (!textured)
        c = motionSamples < 2 ? color : interpolateSamples(sampleColors, sc.motionTime);
    else if (!colorTex)
        c = color * intensityTex->getTexFloat(sc);
    else
        c = colorTex->getTexColor(sc).color * (intensityTex ? intensityTex->getTexFloat(sc) : textureScale);
    if (useGlobalLightLevel)
        c *= lightingOf(sc).lightLevel;
    return c;
}

// With n = 5 and tau = 0.3, x is 1.2, so the result is 0.8 of sample 1 plus 0.2 of sample 2. At
// tau = 1, i would be 4 and i + 1 would run past the table, so the pair (3, 4) with weight 1 gives
// sample 4 exactly. A single sample has no pair, which is why callers test motionSamples first.
Color PhotoLight::interpolateSamples(const Table<Color>& samples, double tau) const {
    const int n = motionSamples;
    const float x = float(double(n - 1) * tau);
    int i = int(std::floor(x));
    i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
    float f;
    if (i == n - 1) {
        i = n - 2;
        f = 1.0f;
    } else {
        f = x - float(i);
    }
    return samples[i] * (1.0f - f) + samples[i + 1] * f;
}

Color PhotoLight::shadowColorAt(QuilContext& sc) const {
    // The texture's colour is returned as it is, without the intensity multiplier.
    if (shadowColorTex)
        return shadowColorTex->getTexColor(sc).color;
    return motionSamples < 2 ? shadowColor : interpolateSamples(sampleShadowColors, sc.motionTime);
}

// Reads the parameters at each sample time instead of using the cached members, which hold one
// value per frame. A parameter the light doesn't have falls back to a white colour, an intensity
// of 1 or a default shadow colour.
void PhotoLight::sampleMotionColors(QuilRenderer* renderer, const PhotometricScales& scales) {
    const int n = motionSamples;
    sampleColors.setCount(n, true);
    sampleShadowColors.setCount(n, true);
    sampleIntensities.setCount(n, true);
    QuilPluginParameter* colorParam = getParameter("color");
    QuilPluginParameter* intensityParam = getParameter("intensity");
    QuilPluginParameter* shadowParam = getParameter("shadowColor");
    for (int i = 0; i < n; ++i) {
        const double t = motionSampleTime(renderer, i, n);
        Color sampleColor = colorParam ? colorParam->getColor(0, t) : Color(1.0f, 1.0f, 1.0f);
        const float sampleIntensity = intensityParam ? intensityParam->getFloat(0, t) : 1.0f;
        Color sampleShadow = shadowParam ? shadowParam->getColor(0, t) : Color();
        // timeFlag 1 asks for the power normalization at t, so a light whose shape changes over
        // time gets a matching multiplier per sample.
        applyIntensity(sampleColor, sampleIntensity, 1, t, scales, sampleShadow, sampleIntensities[i]);
        sampleColors[i] = sampleColor;
        sampleShadowColors[i] = sampleShadow;
    }
}

}  // namespace QUtils
