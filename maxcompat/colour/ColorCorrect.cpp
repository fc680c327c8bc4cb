// "ColorCorrect": one colour through up to five stages in a fixed order (preprocessing, HSL
// adjustment, HSV adjustment, channel remix with gain and offset, postprocessing). Most amounts
// of the adjustment stages are float textures, evaluated only for the stages that are on.
#include "maxcompat/colour/ColorCorrect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/texture/FiniteColorMath.h"
#include "maxcompat/colour/ColorSpace.h"
#include "maxcompat/colour/CorrectionDescription.h"
#include "maxcompat/library/MaxRTTexture.h"

using namespace QUtils;
using namespace maxtex;

namespace {

// The texture-valued amounts, in the order a call evaluates them.
enum Amount {
    // The order carries meaning. Five HSL, five HSV and eight channel amounts form ranges that are
    // evaluated together, gains stand at fixed places within each group, and each channel's gain
    // directly follows its offset. amountDefault, addHueSection and addChannel compute with these
    // positions.
    HslHueGain, HslSaturationOffset, HslSaturationGain, HslLightnessOffset, HslLightnessGain,
    HsvHueGain, HsvSaturationOffset, HsvSaturationGain, HsvValueOffset, HsvValueGain,
    RedOffset, RedGain, GreenOffset, GreenGain, BlueOffset, BlueGain, AlphaOffset, AlphaGain,
    AmountCount
};

// Listed in the order of Amount, since the same index selects the name, the default and the bound
// texture. A new amount has to be inserted at the same place in both.
const char* const amountNames[AmountCount] = {
    "hsl_hue_gain", "hsl_saturation_offset", "hsl_saturation_gain", "hsl_lightness_offset", "hsl_lightness_gain",
    "hsv_hue_gain", "hsv_saturation_offset", "hsv_saturation_gain", "hsv_value_offset", "hsv_value_gain",
    "red_offset", "red_gain", "green_offset", "green_gain", "blue_offset", "blue_gain", "alpha_offset", "alpha_gain"};

// The registered defaults: offsets and the hue gains (added to the hue) 0, other gains 1.
float amountDefault(int amount) {
    if (amount == HslHueGain || amount == HsvHueGain) return 0.0f;
    // In each group of five, places 2 and 4 are the gains. HsvValueGain is 9, and 9 % 5 is 4, so
    // it gets 1; HsvValueOffset is 8, place 3, and gets 0.
    if (amount < RedOffset) return amount % 5 == 2 || amount % 5 == 4 ? 1.0f : 0.0f;
    // From RedOffset on, offsets and gains alternate: GreenGain is 3 places after RedOffset, an
    // odd distance, and gets 1.
    return (amount - RedOffset) % 2 == 1 ? 1.0f : 0.0f;
}

// Help text shared by the four channel parameters. The numbers are the indices of the sources
// array in correctColor, so the two must change together.
const char* const channelCodes =
    "0-red, 1-green, 2-blue, 3-alpha, 4-intensity, 5-in_red, 6-in_green, 7-in_blue, 8-in_alpha, 9-in_intensity, "
    "10-hsl_hue, 11-hsl_saturation, 12-hsl_lightness, 13-hsv_hue, 14-hsv_saturation, 15-hsv_value";

// The hue moved by the offsets, reduced by 360 with a truncated quotient (keeps the sign).
float shiftHue(float hue, float offset, float gain) { return std::fmod(hue + offset + gain, 360.0f); }

// The range the texture reports. Every stage keeps its values within it, so that the next
// stage's arithmetic (products of two such values and an amount) stays finite.
constexpr float rangeLimit = 1e18f;

// An overflow to infinity comes back as the nearer end, 1e18 or -1e18.
float withinRange(float x) { return std::clamp(x, -rangeLimit, rangeLimit); }

// An HSV saturation may reach the largest float (a value tiny against the spread), and
// hsvToRgb only multiplies it by finite values: it is kept finite rather than within the range.
float finiteSaturation(float s) {
    // An infinite saturation times a value of 0 would give NaN in the conversion; with the largest
    // finite float the product is 0.
    const float largest = std::numeric_limits<float>::max();
    return std::clamp(s, -largest, largest);
}

// The bounds and flag of one clamp step, filled by the pre- and postprocessing stages from their
// own parameters so that both share clampValue.
struct ClampSettings {
    float min, max;
    int normalize;
};

// Equal bounds would divide by zero when normalising: the (single) value maps to 0.
float clampValue(float x, const ClampSettings& c) {
    // Raised to min first, then lowered to max, so max wins when the bounds are reversed: with min
    // 2 and max 1, an x of 5 gives 1.
    const float lower = c.min > x ? c.min : x;
    x = c.max < lower ? c.max : lower;
    if (!c.normalize) return x;
    // With min 0.2 and max 0.7, an x of 0.45 becomes 0.25 / 0.5 = 0.5.
    const float span = c.max - c.min;
    return span != 0.0f ? (x - c.min) / span : 0.0f;
}

// The parameter list fills the fields through the addresses given in bindFields. A colour request
// picks the input, evaluates the amounts the active stages need and hands both to correctColor,
// which does the arithmetic without further texture calls.
class ColorCorrect : public MaxRTTexture {
public:
    explicit ColorCorrect(QuilPluginDesc* desc) : MaxRTTexture(desc) { bindFields(getParameterList()); }

    AColor getTexColor(QuilContext& rc) override {
        const AColor input = texture_map ? texture_map->getTexColor(rc) : source_color;
        // Left uninitialised on purpose of cost: only the ranges of active stages are filled
        // below, and correctColor reads each range under the same switch. Reading an amount
        // outside its switch would use an indeterminate value.
        float amounts[AmountCount];
        // The ranges are half open, and each group's first amount serves as the end of the group
        // before: 0 to 5 here, then 5 to 10 and 10 to 18.
        if (hsl_on) evaluateAmounts(rc, amounts, HslHueGain, HsvHueGain);
        if (hsv_on) evaluateAmounts(rc, amounts, HsvHueGain, RedOffset);
        if (rgba_on) evaluateAmounts(rc, amounts, RedOffset, AmountCount);
        return correctColor(input, amounts);
    }

    // The stages can move a colour anywhere: the widest range.
    void getTexColorBounds(AColor& min, AColor& max) override {
        min = AColor(-rangeLimit, -rangeLimit, -rangeLimit, -rangeLimit);
        max = AColor(rangeLimit, rangeLimit, rangeLimit, rangeLimit);
    }

    // The correction does not touch bump: the map's vector is passed on as it is, and without a
    // map the result is a default vector.
    Vector getTexBumpVector(QuilContext& rc) override {
        return texture_map ? texture_map->getTexBumpVector(rc) : Vector();
    }

    // Returns 0 and adds nothing for a target that is not a material descriptor, otherwise 1 after
    // the description is written. The gamma goes along with a flag that is off at 1, the value
    // that changes nothing.
    int getSource(const char* outputName, const char* resultVar, const char* target, ShaderSource& source,
                  OCLData& data) override {
        if (!isMaterialDescriptor(target)) return 0;
        describeCorrection(*this, source_color.color, pre_gamma != 1.0f, pre_gamma, texture_map, outputName, target,
                           source, data);
        return 1;
    }

private:
    void bindFields(QuilParameterList* list);
    void evaluateAmounts(QuilContext& rc, float* amounts, int begin, int end) const {
        // An amount with no texture connected takes the same default that was registered for it,
        // so the two cannot drift apart.
        for (int i = begin; i < end; ++i)
            amounts[i] = amountTex[i] ? amountTex[i]->getTexFloat(rc) : amountDefault(i);
    }
    AColor correctColor(const AColor& input, const float* amounts) const;
    void preprocessStage(float& r, float& g, float& b, float& a) const;
    void postprocessStage(float& r, float& g, float& b, float& a) const;

    // Used as input only while no texture_map is connected.
    AColor source_color;
    TextureInterface* texture_map = nullptr;
    int preprocess = 0, hsl_on = 0, hsv_on = 0, rgba_on = 0, postprocess = 0;
    float pre_brightness = 0.0f, pre_contrast = 1.0f, pre_gamma = 1.0f;
    int pre_mono = 0, pre_invert = 0, pre_unmult_alpha = 0, pre_clamp = 0;
    float pre_clamp_min = 0.0f, pre_clamp_max = 1.0f;
    int pre_clamp_normalize = 0;
    float hsl_hue_offset = 0.0f, hsv_hue_offset = 0.0f;
    // Codes into the sources array. The default 0 is red for all four, so turning on rgba_on alone
    // copies red into green, blue and alpha.
    int red_channel = 0, green_channel = 0, blue_channel = 0, alpha_channel = 0;
    int premultiply_new_alpha = 0;
    int post_mono = 0, post_invert = 0, post_clamp = 0;
    float post_clamp_min = 0.0f, post_clamp_max = 1.0f;
    int post_clamp_normalize = 0;
    // Indexed by Amount; a null entry means the default applies.
    TextureFloatInterface* amountTex[AmountCount] = {};
};

// Ties each parameter to its field by name. The names must match those registered in
// ColorCorrectDesc, so a parameter is renamed or added in both places.
void ColorCorrect::bindFields(QuilParameterList* list) {
    list->setParamCache("source_color", &source_color);
    list->setParamCache("texture_map", &texture_map);
    list->setParamCache("preprocess", &preprocess);
    list->setParamCache("pre_brightness", &pre_brightness);
    list->setParamCache("pre_contrast", &pre_contrast);
    list->setParamCache("pre_gamma", &pre_gamma);
    list->setParamCache("pre_mono", &pre_mono);
    list->setParamCache("pre_invert", &pre_invert);
    list->setParamCache("pre_unmult_alpha", &pre_unmult_alpha);
    list->setParamCache("pre_clamp", &pre_clamp);
    list->setParamCache("pre_clamp_min", &pre_clamp_min);
    list->setParamCache("pre_clamp_max", &pre_clamp_max);
    list->setParamCache("pre_clamp_normalize", &pre_clamp_normalize);
    list->setParamCache("hsl_on", &hsl_on);
    list->setParamCache("hsl_hue_offset", &hsl_hue_offset);
    list->setParamCache("hsv_on", &hsv_on);
    list->setParamCache("hsv_hue_offset", &hsv_hue_offset);
    list->setParamCache("rgba_on", &rgba_on);
    list->setParamCache("red_channel", &red_channel);
    list->setParamCache("green_channel", &green_channel);
    list->setParamCache("blue_channel", &blue_channel);
    list->setParamCache("alpha_channel", &alpha_channel);
    list->setParamCache("premultiply_new_alpha", &premultiply_new_alpha);
    list->setParamCache("postprocess", &postprocess);
    list->setParamCache("post_mono", &post_mono);
    list->setParamCache("post_invert", &post_invert);
    list->setParamCache("post_clamp", &post_clamp);
    list->setParamCache("post_clamp_min", &post_clamp_min);
    list->setParamCache("post_clamp_max", &post_clamp_max);
    list->setParamCache("post_clamp_normalize", &post_clamp_normalize);
    for (int i = 0; i < AmountCount; ++i) list->setParamCache(amountNames[i], &amountTex[i]);
}

// Works in place on the four channels: grey or unmultiply first, then gamma, inversion, contrast
// and brightness for each channel, and the clamp last.
void ColorCorrect::preprocessStage(float& r, float& g, float& b, float& a) const {
    // Grey takes precedence: with pre_mono on, the division by alpha does not happen even if it is
    // requested. The threshold on alpha keeps the division away from zero and tiny values, leaving
    // such colours as they are.
    if (pre_mono) {
        r = g = b = (r + g + b) / 3.0f;
    } else if (pre_unmult_alpha && a > 1e-6f) {
        r /= a;
        g /= a;
        b /= a;
    }
    // Alpha is in the list, so gamma, inversion, contrast, brightness and the clamp change it as
    // well, unlike the grey and unmultiply steps above.
    float* all[4] = {&r, &g, &b, &a};
    for (float* x : all) {
        // A negative x with no real power takes its magnitude's with its sign; 0 to a negative
        // power, and any power past the range, is the range's end.
        if (pre_gamma != 1.0f) *x = withinRange(mirroredPower(*x, pre_gamma));
        // Inversion comes before contrast, which scales around 0.5. With inversion on, contrast 2
        // and brightness 0.1, a value of 0.25 becomes 0.75 and then 0.25 * 2 + 0.5 + 0.1 = 1.1.
        if (pre_invert) *x = 1.0f - *x;
        *x = withinRange((*x - 0.5f) * pre_contrast + 0.5f + pre_brightness);
    }
    // Clamping after brightness catches what the steps above pushed out: the 1.1 of that example
    // ends at 1 with the default bounds.
    if (pre_clamp) {
        const ClampSettings c{pre_clamp_min, pre_clamp_max, pre_clamp_normalize};
        for (float* x : all) *x = clampValue(*x, c);
    }
}

// Grey and inversion leave alpha alone here, whereas the inversion in preprocessStage includes it.
// The clamp covers all four channels.
void ColorCorrect::postprocessStage(float& r, float& g, float& b, float& a) const {
    if (post_mono) r = g = b = (r + g + b) / 3.0f;
    if (post_invert) {
        r = 1.0f - r;
        g = 1.0f - g;
        b = 1.0f - b;
    }
    if (post_clamp) {
        const ClampSettings c{post_clamp_min, post_clamp_max, post_clamp_normalize};
        for (float* x : {&r, &g, &b, &a}) *x = clampValue(*x, c);
    }
}

// Runs the stages in order on local copies, so the untouched input stays available to the channel
// remix. An amount may be read only inside the block of its own switch, because the others were
// not evaluated.
AColor ColorCorrect::correctColor(const AColor& input, const float* amounts) const {
    float r = input.color.r, g = input.color.g, b = input.color.b, a = input.alpha;
    if (preprocess) preprocessStage(r, g, b, a);

    // Computed even with the HSL stage off, because channel codes 10 to 12 can read it. It
    // describes the colour after preprocessing.
    HueSatLight hsl = rgbToHsl(r, g, b);
    if (hsl_on) {
        hsl.h = shiftHue(hsl.h, hsl_hue_offset, amounts[HslHueGain]);
        // Gain first, then offset: a saturation of 0.4 with gain 1.5 and offset 0.1 becomes 0.7.
        hsl.s = withinRange(hsl.s * amounts[HslSaturationGain] + amounts[HslSaturationOffset]);
        hsl.l = withinRange(hsl.l * amounts[HslLightnessGain] + amounts[HslLightnessOffset]);
        const RGB c = hslToRgb(hsl.h, hsl.s, hsl.l);
        // The adjusted colour becomes opaque. The incoming alpha is then reachable only through
        // channel code 8, which reads the original input.
        r = withinRange(c.r), g = withinRange(c.g), b = withinRange(c.b), a = 1.0f;
    }

    // Taken from the colour the HSL stage left behind, so the two adjustments add up when both are
    // on. Like hsl, it is needed by the remix even when its own stage is off.
    HueSatValue hsv = rgbToHsv(r, g, b);
    if (hsv_on) {
        hsv.h = shiftHue(hsv.h, hsv_hue_offset, amounts[HsvHueGain]);
        hsv.s = finiteSaturation(hsv.s * amounts[HsvSaturationGain] + amounts[HsvSaturationOffset]);
        hsv.v = withinRange(hsv.v * amounts[HsvValueGain] + amounts[HsvValueOffset]);
        const RGB c = hsvToRgb(hsv.h, hsv.s, hsv.v);
        r = withinRange(c.r), g = withinRange(c.g), b = withinRange(c.b), a = 1.0f;
    }

    if (rgba_on) {
        // The position is the channel code: 0 to 4 the current colour, 5 to 9 the input before
        // preprocessing, 10 to 15 the HSL and HSV values after their adjustments. Hues are divided
        // by 360, so 180 reads as 0.5. Being a copy, it still holds the old red after r is
        // reassigned below.
        const float sources[16] = {r, g, b, a, (r + g + b) / 3.0f,
                                   input.color.r, input.color.g, input.color.b, input.alpha,
                                   (input.color.r + input.color.g + input.color.b) / 3.0f,
                                   hsl.h / 360.0f, hsl.s, hsl.l, hsv.h / 360.0f, hsv.s, hsv.v};
        // An unknown code reads as 0, which leaves the channel with its offset alone.
        auto pick = [&sources](int code) { return code >= 0 && code < 16 ? sources[code] : 0.0f; };
        r = withinRange(pick(red_channel) * amounts[RedGain] + amounts[RedOffset]);
        g = withinRange(pick(green_channel) * amounts[GreenGain] + amounts[GreenOffset]);
        b = withinRange(pick(blue_channel) * amounts[BlueGain] + amounts[BlueOffset]);
        a = withinRange(pick(alpha_channel) * amounts[AlphaGain] + amounts[AlphaOffset]);
        // Multiplies by the alpha just remixed, not the incoming one: a red of 0.8 with a new
        // alpha of 0.5 becomes 0.4. It must therefore follow the four assignments above.
        if (premultiply_new_alpha) {
            r = withinRange(r * a);
            g = withinRange(g * a);
            b = withinRange(b * a);
        }
    }

    if (postprocess) postprocessStage(r, g, b, a);
    return AColor(r, g, b, a);
}

// Name and default come from the shared tables, so what is registered agrees with what
// evaluateAmounts uses for an unconnected amount.
void addAmount(QuilParameterListDesc& params, int amount) {
    params.addParamTextureFloat(amountNames[amount], amountDefault(amount));
}

// Registers a switch, a plain hue offset and the five amounts from firstAmount on. It relies on
// the HSL and HSV groups being five consecutive entries of Amount.
void addHueSection(QuilParameterListDesc& params, const char* on, const char* hueOffset, int firstAmount) {
    params.addParamBool(on, false);
    params.addParamFloat(hueOffset, 0.0f);
    for (int i = firstAmount; i < firstAmount + 5; ++i) addAmount(params, i);
}

// Registers a channel's code followed by its offset and gain; offsetAmount + 1 is the gain because
// the two are neighbours in Amount.
void addChannel(QuilParameterListDesc& params, const char* code, int offsetAmount) {
    params.addParamInt(code, 0, PARAM_SINGLE, channelCodes);
    addAmount(params, offsetAmount);
    addAmount(params, offsetAmount + 1);
}

}  // namespace

// Declares the parameters that ColorCorrect binds by name. The numeric and switch defaults repeat
// the initial values of its fields, so a changed default belongs in both.
ColorCorrectDesc::ColorCorrectDesc() : MaxPluginDesc(200905201, "ColorCorrect", MaxInterfaceSet::ColorTexture) {
    params.addParamAColor("source_color", AColor(0.0f, 0.0f, 0.0f, 0.0f), PARAM_SINGLE, "Source color");
    params.addParamTexture("texture_map", PARAM_SINGLE, "The texture being color corrected");
    params.addParamBool("preprocess", false, PARAM_SINGLE, "true to enable preprocessing");
    params.addParamFloat("pre_brightness", 0.0f, PARAM_SINGLE, "Added to the texture brightness");
    params.addParamFloat("pre_contrast", 1.0f, PARAM_SINGLE, "Contrast");
    params.addParamFloat("pre_gamma", 1.0f, PARAM_SINGLE, "Gamma");
    params.addParamBool("pre_mono", false, PARAM_SINGLE, "true to convert to grayscale");
    params.addParamBool("pre_invert", false, PARAM_SINGLE, "true to invert the input color");
    params.addParamBool("pre_unmult_alpha", false, PARAM_SINGLE, "true to unmultiply alpha");
    params.addParamBool("pre_clamp", false, PARAM_SINGLE, "true to clamp the input color");
    params.addParamFloat("pre_clamp_min", 0.0f, PARAM_SINGLE, "low clamp value");
    params.addParamFloat("pre_clamp_max", 1.0f, PARAM_SINGLE, "high clamp value");
    params.addParamBool("pre_clamp_normalize", false, PARAM_SINGLE, "true to normalize the clamped input to 0.0-1.0");
    addHueSection(params, "hsl_on", "hsl_hue_offset", HslHueGain);
    addHueSection(params, "hsv_on", "hsv_hue_offset", HsvHueGain);
    params.addParamBool("rgba_on", false);
    addChannel(params, "red_channel", RedOffset);
    addChannel(params, "green_channel", GreenOffset);
    addChannel(params, "blue_channel", BlueOffset);
    addChannel(params, "alpha_channel", AlphaOffset);
    params.addParamBool("premultiply_new_alpha", false);
    params.addParamBool("postprocess", false);
    params.addParamBool("post_mono", false);
    params.addParamBool("post_invert", false);
    params.addParamBool("post_clamp", false);
    params.addParamFloat("post_clamp_min", 0.0f);
    params.addParamFloat("post_clamp_max", 1.0f);
    params.addParamBool("post_clamp_normalize", false);
    // Comes last, once the list of parameters is complete.
    publish(params);
}

// Each call allocates a new texture tied to this descriptor; the argument is not used.
Plugin* ColorCorrectDesc::newPlugin(PluginBase*) { return new ColorCorrect(this); }
