/*
 * Computes the colour of a gradient at a uvw point from a list of placed colours or textures. Once
 * a frame, frameBegin reads the list into entries, scales the noise settings and decides whether
 * HSV noise is needed; shading then only reads these fields. getColorAtUVW distorts and wraps the
 * coordinates, rampAt turns them into ramp positions or corner weights, lookup blends the
 * neighbouring entries, and applyHSVNoise varies the result last. The range query works on the
 * same entries, so it reflects the last frameBegin.
 */
#include "textures/single/ramp/TexRamp.h"

#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorHSV.h"
#include "qutils/TextureInterfaces.h"
#include "textures/single/common/FrameLists.h"
#include "textures/single/common/OneTextureFlags.h"
#include "textures/single/common/OneTextureLibrary.h"
#include "textures/single/common/PositionSort.h"

using namespace QUtils;

namespace {

const float pi = 3.1415927f;

// The names must match the strings used in the constructor and in readEntries. Defaults repeat the
// constructor's initial values, and the numbers for type and interpolation follow the order of the
// enumerators in the header.
class TexRampParams : public MappedTextureParams {
public:
    TexRampParams() : MappedTextureParams(OneTextureLibraries::Ramp.registration) {
        addParamFloat("positions", 0.5f, PARAM_SINGLE, "positions of the given colors");
        addParamTexture("colors", PARAM_LIST, "the given colors");
        addParamInt("type", 0, PARAM_SINGLE, "0:V, 1:U, 2:(U+V)/2, 3:radial, 4:circular, 5:box, 6:UV, 7:four corner, 8:tartan");
        addParamInt("interpolation", 1, PARAM_SINGLE, "0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, 6:spike");
        addParamFloat("u_wave", 0.0f, PARAM_SINGLE, "Sine wave offset in the u direction");
        addParamFloat("v_wave", 0.0f, PARAM_SINGLE, "Sine wave offset in the v direction");
        addParamFloat("noise_amount", 0.0f, PARAM_SINGLE, "Distortion noise amount");
        addParamFloat("noise_frequency", 0.5f, PARAM_SINGLE, "Distortion noise frequency");
        addParamFloat("hue_noise_amount", 0.0f, PARAM_SINGLE, "Hue noise amount");
        addParamFloat("hue_noise_frequency", 0.5f, PARAM_SINGLE, "Hue noise frequency");
        addParamFloat("saturation_noise_amount", 0.0f, PARAM_SINGLE, "Saturation noise amount");
        addParamFloat("saturation_noise_frequency", 0.5f, PARAM_SINGLE, "Saturation noise frequency");
        addParamFloat("value_noise_amount", 0.0f, PARAM_SINGLE, "Value noise amount");
        addParamFloat("value_noise_frequency", 0.5f, PARAM_SINGLE, "Value noise frequency");
    }
};

// Tests against 0 in which a NaN counts as not 0.
bool nonZero(float x) { return !(x == 0.0f); }

float wrapUnit(float x) { return (x < 0.0f || x > 1.0f) ? x - std::floor(x) : x; }

AColor mix(const AColor& a, const AColor& b, float wa, float wb) { return a * wa + b * wb; }

AColor componentProduct(const AColor& a, const AColor& b) { return AColor(a.color * b.color, a.alpha * b.alpha); }

}  // namespace

TexRamp::TexRamp(QuilPluginDesc* desc)
    : MappedTexture(desc, OneTextureLibraries::Ramp.binding), type(RAMP_V), interpolation(INTERP_LINEAR),
      uWave(0.0f), vWave(0.0f), noiseAmount(0.0f), noiseFrequency(0.5f), hueNoiseAmount(0.0f),
      hueNoiseFrequency(0.5f), saturationNoiseAmount(0.0f), saturationNoiseFrequency(0.5f), valueNoiseAmount(0.0f),
      valueNoiseFrequency(0.5f), alphaFromIntensity(0), entries(100), hsvNoise(false) {
    QuilParameterList* params = getParameterList();
    // Without a parameter list the fields keep the values above: a linear ramp along v with no
    // distortion.
    if (!params) return;
    params->setParamCache("type", &type);
    params->setParamCache("interpolation", &interpolation);
    params->setParamCache("u_wave", &uWave);
    params->setParamCache("v_wave", &vWave);
    params->setParamCache("noise_amount", &noiseAmount);
    params->setParamCache("noise_frequency", &noiseFrequency);
    params->setParamCache("hue_noise_amount", &hueNoiseAmount);
    params->setParamCache("hue_noise_frequency", &hueNoiseFrequency);
    params->setParamCache("saturation_noise_amount", &saturationNoiseAmount);
    params->setParamCache("saturation_noise_frequency", &saturationNoiseFrequency);
    params->setParamCache("value_noise_amount", &valueNoiseAmount);
    params->setParamCache("value_noise_frequency", &valueNoiseFrequency);
    params->setParamCache("alpha_from_intensity", &alphaFromIntensity);
}

void TexRamp::readEntries(double t) {
    QuilPluginParameter* colors = findListParam(*this, "colors");
    QuilPluginParameter* positions = findListParam(*this, "positions");
    // An entry needs both a colour and a position, so the surplus of the longer list is ignored.
    const int n = std::min(listCount(colors, t), listCount(positions, t));
    entries.setCount(n);
    for (int i = 0; i < n; ++i) {
        RampEntry& e = entries[i];
        PluginInterface* output = nullptr;
        PluginBase* plugin = colors->getObject(i, t, &output);
        // A published output takes precedence over the plug-in itself. A null result makes
        // entryColor use the constant read on the next line.
        e.texture = output ? asColorTexture(output) : colorTextureOf(plugin);
        e.color = colors->getAColor(i, t);
        e.position = positions->getFloat(i, t);
    }
    // lookup needs ascending positions. The four corner type assigns corners by list index, so
    // sorting would move its colours.
    if (type != RAMP_FOUR_CORNER) sortByPosition(entries.data(), n, [](const RampEntry& e) { return e.position; });
}

void TexRamp::frameBegin(QuilRenderer* renderer) {
    // Must come first: the steps below work on this frame's cached fields, and readEntries already
    // needs type to decide whether to sort.
    MappedTexture::frameBegin(renderer);
    readEntries(frameTimeOf(renderer));
    // The cached values are this frame's own, so the scaling does not accumulate.
    noiseAmount *= 2.0f;
    hueNoiseAmount *= 2.0f;
    saturationNoiseAmount *= 2.0f;
    valueNoiseAmount *= 2.0f;
    noiseFrequency *= 15.0f;
    hueNoiseFrequency *= 15.0f;
    saturationNoiseFrequency *= 15.0f;
    valueNoiseFrequency *= 15.0f;
    // Lets getColorAtUVW skip the conversion to HSV and back when all three amounts are zero.
    hsvNoise = nonZero(hueNoiseAmount) || nonZero(saturationNoiseAmount) || nonZero(valueNoiseAmount);
}

float TexRamp::noiseAt(float frequency, float u, float v) const {
    const PerlinNoise* tables = const_cast<TexRamp*>(this)->getNoise();
    if (!tables) return 0.0f;  // before render begin there are no shared tables
    // The third coordinate is fixed, so the noise depends on u and v alone.
    return float(tables->noise(rampNoise, frequency * u, frequency * v, 0.0));
}

AColor TexRamp::entryColor(QuilContext& rc, int i) const {
    const RampEntry& e = entries[i];
    return e.texture ? e.texture->getTexColor(rc) : e.color;
}

AColor TexRamp::lookup(QuilContext& rc, float t) const {
    const int n = entries.count();
    if (n == 0) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Finds the first entry at or beyond t. The negated test makes a NaN t run past all entries
    // and take the last one.
    int c = 0;
    while (c < n && !(t <= entries[c].position)) ++c;
    if (c == 0) return entryColor(rc, 0);
    if (c == n) return entryColor(rc, n - 1);

    // Here p0 < t <= p1, so the divisor is positive even when other entries share a position. With
    // positions 0.2 and 0.6, t = 0.3 gives f = 0.25 and g = 0.75.
    const float p0 = entries[c - 1].position, p1 = entries[c].position;
    const float f = (t - p0) / (p1 - p0);
    const float g = (p1 - t) / (p1 - p0);
    const AColor a = entryColor(rc, c - 1);
    // Returns before the second colour is fetched, which saves evaluating its texture. The left
    // colour holds up to and including p1.
    if (interpolation == INTERP_NONE) return a;
    const AColor b = entryColor(rc, c);
    float w;
    switch (interpolation) {
        case INTERP_LINEAR: return mix(a, b, g, f);
        case INTERP_EXP_UP: return mix(a, b, 1.0f - f * f, f * f);
        case INTERP_EXP_DOWN: return mix(a, b, g * g, 1.0f - g * g);
        // Half a cosine wave, flat at both ends: f = 0.25 gives w = 0.146.
        case INTERP_SMOOTH: w = (std::cos((f + 1.0f) * pi) + 1.0f) * 0.5f; break;
        case INTERP_BUMP:
            // Keeps the blend nearer the brighter entry. At f = 0.25 a brighter b gets w = 0.383,
            // otherwise w = 0.076; equal intensities take the second curve.
            w = b.color.intensity() > a.color.intensity() ? std::sin(f * pi / 2.0f) : std::sin((f - 1.0f) * pi / 2.0f) + 1.0f;
            break;
        case INTERP_SPIKE:
            // The reverse of bump: the blend stays nearer the darker entry.
            w = b.color.intensity() < a.color.intensity() ? std::sin(f * pi / 2.0f) : std::sin((f - 1.0f) * pi / 2.0f) + 1.0f;
            break;
        default: return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return mix(a, b, 1.0f - w, w);
}

AColor TexRamp::rampAt(QuilContext& rc, float u, float v) const {
    switch (type) {
        case RAMP_V: return lookup(rc, v);
        case RAMP_U: return lookup(rc, u);
        case RAMP_DIAGONAL: return lookup(rc, (u + v) * 0.5f);
        // The angle around the centre, mapped from -pi..pi to 0..1. It is 0.5 straight towards
        // larger v, and the seam lies towards smaller v.
        case RAMP_RADIAL: return lookup(rc, std::atan2(u - 0.5f, v - 0.5f) * 0.5f / pi + 0.5f);
        // The factor 2 under the root makes the corners 1; the middle of an edge gives 0.707.
        case RAMP_CIRCULAR: return lookup(rc, std::sqrt(((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f));
        case RAMP_BOX: return lookup(rc, std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f)) * 2.0f);
        case RAMP_UV:
        case RAMP_TARTAN: {
            // Both lookups mirror about the centre and reach 1 at the edges. On a black-to-white
            // ramp, (0.3, 0.8) gives 0.6 and 0.4, hence 0.24 for the product and 0.5 for the
            // average.
            const AColor a = lookup(rc, std::fabs(v - 0.5f) * 2.0f);
            const AColor b = lookup(rc, std::fabs(u - 0.5f) * 2.0f);
            return type == RAMP_UV ? componentProduct(a, b) : (a + b) * 0.5f;
        }
        case RAMP_FOUR_CORNER: {
            // Corners in list order: (0,0), (1,0), (0,1), (1,1). The weights sum to 1, so with
            // fewer than four entries the missing corners fade to transparent black; entries after
            // the fourth are ignored.
            const float weights[4] = {(1.0f - u) * (1.0f - v), u * (1.0f - v), (1.0f - u) * v, u * v};
            AColor sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (int i = 0; i < std::min(4, entries.count()); ++i) sum += entryColor(rc, i) * weights[i];
            return sum;
        }
        default: return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void TexRamp::applyHSVNoise(AColor& c, float u, float v) const {
    ColorHSV hsv = rgbToHSV(c.color);
    if (nonZero(hueNoiseAmount)) {
        // Hue is in degrees and fmod keeps the sign, hence the correction below. Hue 30 with noise
        // -0.25 and amount 0.6 gives 30 - 54 = -24, then 336.
        hsv.h = std::fmod(hsv.h + noiseAt(hueNoiseFrequency, u, v) * hueNoiseAmount * 360.0f, 360.0f);
        if (hsv.h < 0.0f) hsv.h += 360.0f;
    }
    if (nonZero(saturationNoiseAmount))
        hsv.s = std::min(1.0f, std::max(0.0f, noiseAt(saturationNoiseFrequency, u, v) * saturationNoiseAmount + hsv.s));
    if (nonZero(valueNoiseAmount))
        hsv.v = std::min(1.0f, std::max(0.0f, noiseAt(valueNoiseFrequency, u, v) * valueNoiseAmount + hsv.v));
    // hsvToRGB is given the hue in sixths of a turn, so 336 degrees goes in as 5.6. Alpha is left
    // alone.
    c.color = hsvToRGB(hsv.h / 60.0f, hsv.s, hsv.v);
}

AColor TexRamp::getColorAtUVW(QuilContext& rc, const Vector& uvw) {
    float u = uvw.x, v = uvw.y;
    if (nonZero(noiseAmount)) {
        // One noise value shifts both coordinates, so the distortion moves points along the
        // diagonal.
        const float d = noiseAt(noiseFrequency, u, v) * noiseAmount;
        u += d;
        v += d;
    }
    // Each wave reads the other coordinate before its wave is applied, so the order of the two
    // lines does not matter.
    float uw = u, vw = v;
    if (nonZero(uWave)) uw = u - uWave * std::sin(2.0f * pi * v);
    if (nonZero(vWave)) vw = v + vWave * std::sin(2.0f * pi * u);
    uw = wrapUnit(uw);
    vw = wrapUnit(vw);
    AColor c = rampAt(rc, uw, vw);
    if (hsvNoise) applyHSVNoise(c, uw, vw);
    return c;
}

AColor TexRamp::getColorAtUVWFiltered(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    // The footprint duvw is not used: the result is a point sample.
    return getColorAtUVW(rc, uvw);
}

// Textured entries contribute their own ranges and constant entries their colours, so a ramp
// of constants reports the colours it can show; a ramp without entries shows transparent black.
void TexRamp::getColorRange(AColor& min, AColor& max) {
    if (entries.count() == 0) {
        min = max = AColor(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Starts inverted so that the first entry replaces both ends in every channel.
    min = AColor(1e18f, 1e18f, 1e18f, 1e18f);
    max = AColor(-1e18f, -1e18f, -1e18f, -1e18f);
    for (int i = 0; i < entries.count(); ++i) {
        AColor lo = entries[i].color, hi = entries[i].color;
        if (entries[i].texture) entries[i].texture->getTexColorBounds(lo, hi);
        if (alphaFromIntensity) {
            // Overrides the entry's own alpha bounds: a lower colour of (-1, 0, 0) gives -1/3.
            lo.alpha = lo.color.intensity();
            hi.alpha = hi.color.intensity();
        }
        for (int c = 0; c < 3; ++c) {
            min.color[c] = std::min(min.color[c], lo.color[c]);
            max.color[c] = std::max(max.color[c], hi.color[c]);
        }
        min.alpha = std::min(min.alpha, lo.alpha);
        max.alpha = std::max(max.alpha, hi.alpha);
    }
}

Vector TexRamp::getBumpGradientUVW(QuilContext& rc, const Vector& uvw, const Vector& duvw) {
    return computeBumpGradient(rc, uvw, duvw);
}

namespace {
TexRampParams texRampParams;
}

// The name, number and description are repeated in the LibraryAndListing test, so change them
// together.
QUIL_ONE_TEXTURE_LIBRARY(TexRamp, 200512270, "Ramp Texture plugin for Quil", texRampParams,
                         {TextureInterfaceIDs::Texture})
