// "ColorCorrection": rewires the channels of one colour, shifts and tints its hue and adds to its
// HSL saturation, then applies a standard or an advanced lightness step and clamps RGB to 0-1.
#include "maxcompat/colour/ColorCorrection.h"

#include <cmath>
#include <utility>

#include "maxcompat/colour/ColorSpace.h"
#include "maxcompat/colour/CorrectionDescription.h"
#include "maxcompat/library/MaxRTTexture.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// The help text of all four rewire parameters. Its numbers are the values of the Rewire
// enumerators below, so the two lists must change together.
const char* const rewireCodes =
    "0-red, 1-green, 2-blue, 3-alpha, 4-redinv, 5-greeninv, 6-blueinv, 7-alphainv, 8-monochrome, 9-One, 10-Zero";

// The order carries meaning: R, G and B are 0 to 2 and index a colour directly, and the inverted
// codes follow in the same order from 4, so code - InvR is again a channel index (InvB: 6 - 4 =
// 2). An enumerator inserted in the middle would change what the stored parameter values select.
enum Rewire { R, G, B, A, InvR, InvG, InvB, InvA, Mono, One, Zero };

// Picks one output channel from the input colour. Input is not clamped, so an inverted 1.5 gives
// -0.5. Any code outside 0 to 9 falls to the default and gives 0, just as Zero does.
float rewire(const AColor& c, int code) {
    switch (code) {
        case R: case G: case B: return c.color[code];
        case A: return c.alpha;
        case InvR: case InvG: case InvB: return 1.0f - c.color[code - InvR];
        case InvA: return 1.0f - c.alpha;
        case Mono: return (c.color.r + c.color.g + c.color.b) / 3.0f;
        case One: return 1.0f;
        default: return 0.0f;
    }
}

// Multiplier m, contrast c taken as a power about base k, offset o.
float advancedStep(float x, float m, float c, float k, float o) {
    // At contrast 1 the power is the identity and the base cancels out, so this branch also avoids
    // dividing by k.
    if (c == 1.0f) return x * m + o;
    // The base is the fixed point: where x * m equals k the result is k + o at any contrast. With
    // m = 1, k = 1, o = 0 and contrast 2, an x of 0.25 becomes 0.25^0.5 = 0.5. A negative x * m /
    // k under a fractional exponent is not a number, which clampColor later turns into 0.
    return o + k * std::pow(x * m / k, 1.0f / c);
}

// 1 above 1, else at least 0; not a number gives 0.
float clampColor(float x) { return x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f); }

// Apart from tintHue, the fields are parameters bound by name in the constructor. tintHue is
// derived from hue_tint in frameBegin, which therefore has to run before getTexColor is called for
// that frame.
class ColorCorrection : public MaxRTTexture {
public:
    explicit ColorCorrection(QuilPluginDesc* desc) : MaxRTTexture(desc) { bindFields(getParameterList()); }

    // Only the hue of the tint colour is used, so it is worked out once here and not at each
    // lookup. A grey or black tint has no hue and counts as 0 degrees, which is red.
    void frameBegin(QuilRenderer* renderer) override {
        MaxRTTexture::frameBegin(renderer);
        tintHue = rgbHue(hue_tint.color.r, hue_tint.color.g, hue_tint.color.b);
    }

    AColor getTexColor(QuilContext& rc) override;

    // RGB is clamped to 0-1; the alpha is the rewired input alpha, unadjusted.
    void getTexColorBounds(AColor& min, AColor& max) override {
        // Without a texture both bounds start from source_color, the colour getTexColor would use.
        AColor lo = source_color, hi = source_color;
        if (texture_map) texture_map->getTexColorBounds(lo, hi);
        float a0 = rewire(lo, rewire_alpha), a1 = rewire(hi, rewire_alpha);
        // An inverting code reverses the order: input alphas 0.2 to 0.7 become 0.8 and 0.3, and
        // the swap restores minimum before maximum.
        if (a0 > a1) std::swap(a0, a1);
        min = AColor(0.0f, 0.0f, 0.0f, a0);
        max = AColor(1.0f, 1.0f, 1.0f, a1);
    }

    Vector getTexBumpVector(QuilContext& rc) override {
        return texture_map ? texture_map->getTexBumpVector(rc) : Vector();
    }

    // Answers only for the material description and returns 0 for other targets. The description
    // gets the source colour and, in the advanced mode, the reciprocal of adv_contrast as gamma,
    // the same exponent advancedStep uses. The rewiring, hue, saturation and remaining lightness
    // settings are not passed on.
    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        if (!isMaterialDescriptor(target)) return 0;
        describeCorrection(*this, source_color.color, lightness_mode != 0, 1.0f / adv_contrast, texture_map,
                           outputName, target, source, data);
        return 1;
    }

private:
    void bindFields(QuilParameterList* list);
    float lightness(float x, int channel) const;

    // May stay null; source_color then stands in for the lookup.
    TextureInterface* texture_map = nullptr;
    int rewire_red = R, rewire_green = G, rewire_blue = B, rewire_alpha = A;
    float hue_shift = 0.0f;
    float saturation = 0.0f;
    AColor source_color;
    AColor hue_tint;
    float tint_strength = 0.0f;
    // In degrees, from 0 up to but not including 360, like the hue it is blended with.
    float tintHue = 0.0f;
    float brightness = 0.0f, contrast = 1.0f;
    int lightness_mode = 0;
    float adv_brightness = 1.0f, adv_contrast = 1.0f, adv_base = 1.0f, adv_offset = 0.0f;
    Color adv_rgb_brightness, adv_rgb_contrast, adv_rgb_base, adv_rgb_offset;
    int adv_use_red = 0, adv_use_green = 0, adv_use_blue = 0;
};

// Each name must match one declared in ColorCorrectionDesc. The adv_use_* switches are declared
// there as bools but are held here in ints.
void ColorCorrection::bindFields(QuilParameterList* list) {
    list->setParamCache("texture_map", &texture_map);
    list->setParamCache("rewire_red", &rewire_red);
    list->setParamCache("rewire_green", &rewire_green);
    list->setParamCache("rewire_blue", &rewire_blue);
    list->setParamCache("rewire_alpha", &rewire_alpha);
    list->setParamCache("hue_shift", &hue_shift);
    list->setParamCache("saturation", &saturation);
    list->setParamCache("source_color", &source_color);
    list->setParamCache("hue_tint", &hue_tint);
    list->setParamCache("tint_strength", &tint_strength);
    list->setParamCache("brightness", &brightness);
    list->setParamCache("contrast", &contrast);
    list->setParamCache("lightness_mode", &lightness_mode);
    list->setParamCache("adv_brightness", &adv_brightness);
    list->setParamCache("adv_contrast", &adv_contrast);
    list->setParamCache("adv_base", &adv_base);
    list->setParamCache("adv_offset", &adv_offset);
    list->setParamCache("adv_rgb_brightness", &adv_rgb_brightness);
    list->setParamCache("adv_rgb_contrast", &adv_rgb_contrast);
    list->setParamCache("adv_rgb_base", &adv_rgb_base);
    list->setParamCache("adv_rgb_offset", &adv_rgb_offset);
    list->setParamCache("adv_use_red", &adv_use_red);
    list->setParamCache("adv_use_green", &adv_use_green);
    list->setParamCache("adv_use_blue", &adv_use_blue);
}

float ColorCorrection::lightness(float x, int channel) const {
    // Contrast pivots on 0.5: with contrast 2 and brightness 0.1, an x of 0.75 gives 0.5 + 0.5 +
    // 0.1 = 1.1. The caller does the clamping.
    if (lightness_mode == 0) return (x - 0.5f) * contrast + 0.5f + brightness;
    // Any mode other than 0 comes here. The common step runs first and the channel's own step
    // works on its result, so the two compound: at contrast 1 and no offsets, multipliers of 0.5
    // and 0.5 take 0.8 to 0.4 and then to 0.2.
    x = advancedStep(x, adv_brightness, adv_contrast, adv_base, adv_offset);
    const int useChannel[3] = {adv_use_red, adv_use_green, adv_use_blue};
    if (useChannel[channel])
        x = advancedStep(x, adv_rgb_brightness[channel], adv_rgb_contrast[channel], adv_rgb_base[channel],
                         adv_rgb_offset[channel]);
    return x;
}

// All four channels are rewired from the untouched input, so red and green can be exchanged
// without one overwriting the other. The alpha is set aside here and skips the later steps.
AColor ColorCorrection::getTexColor(QuilContext& rc) {
    const AColor in = texture_map ? texture_map->getTexColor(rc) : source_color;
    const float r = rewire(in, rewire_red), g = rewire(in, rewire_green), b = rewire(in, rewire_blue);
    const float a = rewire(in, rewire_alpha);
    HueSatLight hsl = rgbToHsl(r, g, b);
    const float s = hsl.s + saturation;
    // The analysis can return saturations far above 1 for input outside 0-1, so the sum is limited
    // before the conversion back.
    hsl.s = s > 1.0f ? 1.0f : (s > 0.0f ? s : 0.0f);
    // The blend is linear in degrees, not along the shorter arc: hue 350 with a tint hue of 10 at
    // strength 0.5 gives 180. The result is not wrapped here; hslToRgb wraps once each way, which
    // covers roughly -240 to 600 degrees.
    const float hue = (hsl.h + hue_shift) * (1.0f - tint_strength) + tintHue * tint_strength;
    const RGB c = hslToRgb(hue, hsl.s, hsl.l);
    const float out[3] = {c.r, c.g, c.b};
    AColor result(0.0f, 0.0f, 0.0f, a);
    // Lightness works on each RGB channel after the HSL step, and the clamp comes last because
    // either can leave 0-1.
    for (int i = 0; i < 3; ++i) result.color[i] = clampColor(lightness(out[i], i));
    return result;
}

}  // namespace

// The defaults are neutral: channels map to themselves, shifts and offsets are 0, multipliers and
// contrasts 1. A colour within 0-1 thus passes through unchanged apart from rounding.
ColorCorrectionDesc::ColorCorrectionDesc()
    : MaxPluginDesc(200808011, "ColorCorrection", MaxInterfaceSet::ColorTexture) {
    params.addParamAColor("source_color", AColor(0.0f, 0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Source color");
    params.addParamTexture("texture_map", PARAM_SINGLE, "The texture being color corrected");
    params.addParamInt("rewire_red", R, PARAM_SINGLE, rewireCodes);
    params.addParamInt("rewire_green", G, PARAM_SINGLE, rewireCodes);
    params.addParamInt("rewire_blue", B, PARAM_SINGLE, rewireCodes);
    params.addParamInt("rewire_alpha", A, PARAM_SINGLE, rewireCodes);
    params.addParamFloat("hue_shift", 0.0f, PARAM_SINGLE, "added to the color hue");
    params.addParamFloat("saturation", 0.0f, PARAM_SINGLE, "added to the color saturation");
    params.addParamAColor("hue_tint", AColor(0.0f, 0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Hue tint");
    params.addParamFloat("tint_strength", 0.0f, PARAM_SINGLE, "default = 0");
    params.addParamFloat("brightness", 0.0f, PARAM_SINGLE, "default = 0.0 - value is added to the texture brightness");
    params.addParamFloat("contrast", 1.0f, PARAM_SINGLE, "default = 1.0f");
    params.addParamInt("lightness_mode", 0, PARAM_SINGLE, "Lightness mode (0 - standard, 1 - advanced)");
    params.addParamFloat("adv_brightness", 1.0f, PARAM_SINGLE, "Color multiplier");
    params.addParamFloat("adv_contrast", 1.0f, PARAM_SINGLE, "Color contrast");
    params.addParamFloat("adv_base", 1.0f, PARAM_SINGLE, "Contrast base");
    params.addParamFloat("adv_offset", 0.0f, PARAM_SINGLE, "Color offset");
    params.addParamBool("adv_use_red", false, PARAM_SINGLE, "true to use the red component ov the adv_rgb_* parameters");
    params.addParamBool("adv_use_green", false, PARAM_SINGLE, "true to use the green component ov the adv_rgb_* parameters");
    params.addParamBool("adv_use_blue", false, PARAM_SINGLE, "true to use the blue component ov the adv_rgb_* parameters");
    params.addParamColor("adv_rgb_brightness", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE, "Color multiplier rgb");
    params.addParamColor("adv_rgb_contrast", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE, "Color contrast rgb");
    params.addParamColor("adv_rgb_base", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE, "Contrast base rgb");
    params.addParamColor("adv_rgb_offset", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Color offset rgb");
    publish(params);
}

Plugin* ColorCorrectionDesc::newPlugin(PluginBase*) { return new ColorCorrection(this); }
