/*
 * Declares the remap parameters and turns them into shading results in two phases. Frame begin
 * rebuilds the eight curves and derives the bias exponent; shading then only reads that state, so
 * it has to follow frame begin. A lookup normalises its input, evaluates a curve and passes the
 * result through outputMap, and the two output objects just forward to the TexRemap that owns
 * them. The range methods send bounds gathered from textured keys through the same mapping and
 * order the ends last, because the mapping can reverse them.
 */
#include "textures/single/remap/TexRemap.h"

#include <algorithm>
#include <cmath>

#include "textures/single/common/ColorHSV.h"
#include "textures/single/common/FrameLists.h"
#include "textures/single/common/OneTextureLibrary.h"

using namespace QUtils;

namespace {

// Prefixes of the channel parameters: addChannelCurve appends "_positions", "_values" and
// "_types", and the table in frameBegin must use the same prefixes to find the lists again. The
// order here is also the order of the rows in the listing.
const char* const channelNames[] = {"red", "green", "blue", "hue", "saturation", "value"};

class TexRemapParams : public QuilParameterListDesc {
public:
    TexRemapParams() {
        addParamInt("type", 0, PARAM_SINGLE, "type of conversion: 0:RemapValue, 1:RemapColor, 2:RemapHSV.");
        addParamTextureFloat("input_value");
        addParamTexture("input_color");
        addParamFloat("input_bias", 0.0f);
        addParamFloat("input_min", 0.0f);
        addParamFloat("input_max", 1.0f);
        addParamFloat("output_min", 0.0f);
        addParamFloat("output_max", 1.0f);
        addParamFloat("float_positions", 0.5f, PARAM_LIST, "positions of the given float values");
        // Texture-typed, so a key can be a plain number or a connected texture; the channel curves
        // take plain floats.
        addParamTextureFloat("float_values", 0.0f, PARAM_LIST, "the given float values");
        addParamInt("float_types", 0, PARAM_LIST, "interpolation types for the floats");
        addParamFloat("color_positions", 0.0f, PARAM_LIST, "the given float values");
        addParamTexture("color_colors", PARAM_LIST, "the given colors");
        addParamInt("color_types", 0, PARAM_LIST, "interpolation types for the colors");
        for (const char* channel : channelNames) addChannelCurve(channel);
        addParamBool("alpha_from_intensity", false, PARAM_SINGLE,
                     "If true, the resulting alpha is the color intensity; otherwise the alpha is taken from the colors");
        addOutputParamTextureFloat("out_value", "the output color, depending on input_value and color params");
        addOutputParamTexture("out_color", "the output value, depending on input_value/input_color and float params");
    }

private:
    void addChannelCurve(const std::string& channel) {
        addParamFloat((channel + "_positions").c_str(), 0.5f, PARAM_LIST,
                      ("positions of the given values for the " + channel + " channel").c_str());
        addParamFloat((channel + "_values").c_str(), 0.0f, PARAM_LIST,
                      ("the given values for the " + channel + " channel").c_str());
        addParamInt((channel + "_types").c_str(), 0, PARAM_LIST,
                    ("interpolation types for the " + channel + " channel").c_str());
    }
};

}  // namespace

TexRemap::TexRemap(QuilPluginDesc* desc)
    : QuilPlugin(desc), inputValue(nullptr), inputColorTex(nullptr), type(REMAP_VALUE), inputBias(0.0f),
      biasExponent(1.0f), inputMin(0.0f), inputMax(1.0f), outputMin(0.0f), outputMax(1.0f), alphaFromIntensity(0) {
    // The outputs reach the curves only through owner, so it is set before their addresses are
    // registered below.
    colorOutput.owner = this;
    valueOutput.owner = this;
    // Without a parameter list the values from the initialiser list stay in force.
    if (QuilParameterList* params = getParameterList()) {
        params->setParamCache("type", &type);
        params->setParamCache("input_value", &inputValue);
        params->setParamCache("input_color", &inputColorTex);
        params->setParamCache("input_bias", &inputBias);
        params->setParamCache("input_min", &inputMin);
        params->setParamCache("input_max", &inputMax);
        params->setParamCache("output_min", &outputMin);
        params->setParamCache("output_max", &outputMax);
        params->setParamCache("alpha_from_intensity", &alphaFromIntensity);
        params->setOutputParamCache("out_value", &valueOutput);
        params->setOutputParamCache("out_color", &colorOutput);
    }
}

// Both outputs are members, so the returned pointers are valid only as long as this object lives.
// Other ids go to the base class.
PluginInterface* TexRemap::getInterface(InterfaceID id) {
    if (id == TextureInterfaceIDs::Texture) return &colorOutput;
    if (id == TextureInterfaceIDs::TextureFloat) return &valueOutput;
    return QuilPlugin::getInterface(id);
}

void TexRemap::frameBegin(QuilRenderer* renderer) {
    QuilPluginInterface::frameBegin(renderer);
    // Keeps the divisor in normalize away from zero. With both bounds 0.5, an input of 0.5 still
    // gives 0, while 0.6 gives about 100000, far past a last key at 1, so the curve holds its end
    // value.
    if (std::fabs(inputMin - inputMax) < 1e-6f) inputMax = inputMin + 1e-6f;
    const double t = frameTimeOf(renderer);

    // One row per curve. The value list is named in full because the colour curve breaks the
    // pattern: its list is "color_colors", not "color_values".
    struct CurveLists {
        RemapCurve* curve;
        std::string prefix, valuesName;
        bool color;
    };
    const CurveLists curves[] = {
        {&floatCurve, "float", "float_values", false},  {&colorCurve, "color", "color_colors", true},
        {&redCurve, "red", "red_values", false},        {&greenCurve, "green", "green_values", false},
        {&blueCurve, "blue", "blue_values", false},     {&hueCurve, "hue", "hue_values", false},
        {&saturationCurve, "saturation", "saturation_values", false},
        {&valueCurve, "value", "value_values", false},
    };
    for (const CurveLists& c : curves)
        c.curve->build(findListParam(*this, (c.prefix + "_positions").c_str()), findListParam(*this, c.valuesName.c_str()),
                       findListParam(*this, (c.prefix + "_types").c_str()), c.color, t);

    // Reset first, since a bias near zero skips the block below and must not keep an exponent from
    // an earlier frame.
    biasExponent = 1.0f;
    if (std::fabs(inputBias) >= 1e-6f) {
        // The exponent equals (1 - b) / (1 + b), which has a pole at b = -1; the clamp stops at
        // -0.99, where it is 199. A bias of 0.5 gives 1/3 and lifts the middle of the range.
        inputBias = std::max(inputBias, -0.99f);
        biasExponent = (inputBias - 1.0f) / (-inputBias - 1.0f);
    }
}

float TexRemap::biasedInput(QuilContext& rc) {
    // An unconnected input counts as 0 before normalising, so with bounds 2 and 6 it becomes -0.5.
    const float a = inputValue ? inputValue->getTexFloat(rc) : 0.0f;
    float x = normalize(a);
    // A negative base with a fractional exponent would give NaN, hence the clamp to 0. With
    // exponent 1 negative values pass on unchanged.
    if (biasExponent != 1.0f) x = std::pow(std::max(0.0f, x), biasExponent);
    return x;
}

AColor TexRemap::inputColor(QuilContext& rc) {
    return inputColorTex ? inputColorTex->getTexColor(rc) : AColor(0.0f, 0.0f, 0.0f, 1.0f);
}

float TexRemap::remapValue(QuilContext& rc) { return outputMap(floatCurve.evalFloat(rc, biasedInput(rc))); }

// The start values form an inverted, empty range. If no key has a texture they survive the
// widening, and with outputs 0 and 1 the final swap turns them into -1e18 .. 1e18.
void TexRemap::remapValueRange(float& min, float& max) {
    float lo = 1e18f, hi = -1e18f;
    floatCurve.widenFloatRange(lo, hi);
    min = outputMap(lo);
    max = outputMap(hi);
    if (min > max) std::swap(min, max);
}

AColor TexRemap::remapHSV(QuilContext& rc) {
    const AColor c = inputColor(rc);
    const ColorHSV hsv = rgbToHSV(c.color);
    // Hue arrives in degrees and is scaled to 0..1, so that one pair of input bounds serves all
    // three components.
    const float h = outputMap(hueCurve.evalFloat(rc, normalize(hsv.h / 360.0f)));
    const float s = outputMap(saturationCurve.evalFloat(rc, normalize(hsv.s)));
    const float v = outputMap(valueCurve.evalFloat(rc, normalize(hsv.v)));
    // hsvToRGB is given hue in sixths of a turn: 30 degrees is 1/12 above and becomes 0.5 here
    // with identity curves. Alpha bypasses the curves and the output mapping.
    return AColor(hsvToRGB(360.0f * h / 60.0f, s, v), c.alpha);
}

AColor TexRemap::remapColor(QuilContext& rc) {
    AColor result(0.0f, 0.0f, 0.0f, 1.0f);  // a type outside 0..2 has no colour of its own
    if (type == REMAP_VALUE) {
        const AColor c = colorCurve.evalColor(rc, biasedInput(rc));
        // Alpha belongs to the ramp here and is mapped like the channels; the other two types keep
        // the alpha of the input colour.
        result = AColor(outputMap(c.color.r), outputMap(c.color.g), outputMap(c.color.b), outputMap(c.alpha));
    } else if (type == REMAP_COLOR) {
        const AColor c = inputColor(rc);
        result = AColor(outputMap(redCurve.evalFloat(rc, normalize(c.color.r))),
                        outputMap(greenCurve.evalFloat(rc, normalize(c.color.g))),
                        outputMap(blueCurve.evalFloat(rc, normalize(c.color.b))), c.alpha);
    } else if (type == REMAP_HSV) {
        result = remapHSV(rc);
    }
    // Runs after the type branches, so the intensity is that of the remapped colour, and it
    // applies to an unknown type too.
    if (alphaFromIntensity) result.alpha = result.color.intensity();
    return result;
}

void TexRemap::remapColorRange(AColor& min, AColor& max) {
    min = AColor(0.0f, 0.0f, 0.0f, 1.0f);
    max = min;
    if (type == REMAP_VALUE || type == REMAP_COLOR) {
        min = AColor(1e18f, 1e18f, 1e18f, 1e18f);
        max = AColor(-1e18f, -1e18f, -1e18f, -1e18f);
        if (type == REMAP_VALUE) {
            colorCurve.widenColorRange(min, max);
        } else {
            // The order must match the colour indices 0, 1, 2 for red, green and blue.
            RemapCurve* channels[3] = {&redCurve, &greenCurve, &blueCurve};
            for (int i = 0; i < 3; ++i) channels[i]->widenFloatRange(min.color[i], max.color[i]);
            min.alpha = 0.0f;
            max.alpha = 1.0f;
        }
        for (int i = 0; i < 3; ++i) {
            min.color[i] = outputMap(min.color[i]);
            max.color[i] = outputMap(max.color[i]);
        }
        min.alpha = outputMap(min.alpha);
        max.alpha = outputMap(max.alpha);
    } else if (type == REMAP_HSV) {
        float lo = 1e18f, hi = -1e18f;
        valueCurve.widenFloatRange(lo, hi);
        // Only the value curve sets the bounds. Zero is included in the low end because a
        // saturated colour can have channels at 0 whatever its value is.
        const float low = std::min(0.0f, outputMap(lo)), high = outputMap(hi);
        min = AColor(low, low, low, 0.0f);
        max = AColor(high, high, high, 1.0f);
    }
    if (alphaFromIntensity) {
        min.alpha = min.color.intensity();
        max.alpha = max.color.intensity();
    }
    for (int i = 0; i < 3; ++i)
        if (min.color[i] > max.color[i]) std::swap(min.color[i], max.color[i]);
    // Has to come after the intensity step, which replaces both alpha ends.
    if (min.alpha > max.alpha) std::swap(min.alpha, max.alpha);
}

AColor RemapColorOutput::getTexColor(QuilContext& rc) { return owner->remapColor(rc); }
void RemapColorOutput::getTexColorBounds(AColor& min, AColor& max) { owner->remapColorRange(min, max); }
float RemapValueOutput::getTexFloat(QuilContext& rc) { return owner->remapValue(rc); }
void RemapValueOutput::getTexFloatBounds(float& min, float& max) { owner->remapValueRange(min, max); }

namespace {
TexRemapParams texRemapParams;
}

QUIL_ONE_TEXTURE_LIBRARY(TexRemap, 200704170, "Remap Texture plugin for Quil", texRemapParams,
                         {TextureInterfaceIDs::Texture})
