// TexRemap as the renderer uses it: loaded alone from its library, curves given as list
// parameters, evaluated through its float and colour outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/tests/texture/TextureTestScene.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;

namespace {

// One key of a float curve; curve() splits a list of these into the three parallel parameters.
struct Key {
    float position, value;
    int type;
};

// A scene around one TexRemap. The setters only store parameters; the curves and the bias exponent
// are built at frame begin, so a test calls begin() after its setters and before value(), color()
// or a range query.
class RemapScene : public TextureTestScene {
public:
    RemapScene() {
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexRemap.so");
        remap = create("TexRemap");
    }

    // Writes the lists under one prefix, always of equal length. It suits the float curve and the
    // six channel curves; the colour curve needs colours under another name and is set by hand.
    void curve(const std::string& prefix, const std::vector<Key>& keys) {
        std::vector<float> positions, values;
        std::vector<int> types;
        for (const Key& k : keys) {
            positions.push_back(k.position);
            values.push_back(k.value);
            types.push_back(k.type);
        }
        set(remap, (prefix + "_positions").c_str(), ParamItem::floatList(positions));
        set(remap, (prefix + "_values").c_str(), ParamItem::floatList(values));
        set(remap, (prefix + "_types").c_str(), ParamItem::intList(types));
    }
    // Connects a fixture texture instead of setting a number, because input_value is a texture
    // parameter.
    void inputValue(float v) {
        Plugin* p = create("TexFixtureFloat");
        setFloat(p, "value", v);
        connect(remap, "input_value", p);
    }
    void inputColor(const AColor& c) {
        Plugin* p = create("TexFixtureCommon");
        setColor(p, "raw_color", c);
        connect(remap, "input_color", p);
    }
    float value() {
        QuilContext rc = context();
        return floatOut()->getTexFloat(rc);
    }
    AColor color() {
        QuilContext rc = context();
        return colorOf(remap)->getTexColor(rc);
    }
    // The cast relies on TexRemap::getInterface answering this id with its float output.
    TextureFloatInterface* floatOut() {
        return static_cast<TextureFloatInterface*>(PluginBase::getInterface(remap, TextureInterfaceIDs::TextureFloat));
    }

    Plugin* remap;
};

void expectColor(const AColor& c, float r, float g, float b, float a, float tolerance = 1e-6f) {
    EXPECT_NEAR(c.color.r, r, tolerance);
    EXPECT_NEAR(c.color.g, g, tolerance);
    EXPECT_NEAR(c.color.b, b, tolerance);
    EXPECT_NEAR(c.alpha, a, tolerance);
}

// The three rows the listing shows for one channel, in the order in which addChannelCurve adds
// them.
std::string channelRows(const char* channel) {
    const std::string c = channel;
    return "  " + c + "_positions: float, unlimited list, positions of the given values for the " + c + " channel\n" +
           "  " + c + "_values: float, unlimited list, the given values for the " + c + " channel\n" + "  " + c +
           "_types: integer, unlimited list, interpolation types for the " + c + " channel\n";
}

// The listing is compared as one string, so the order, defaults and descriptions in TexRemapParams
// are all fixed by this test. List rows show no default.
TEST(TexRemap, LibraryAndListing) {
    expectOneTextureLibrary({"TexRemap", "Remap Texture plugin for Quil", 200704170});
    std::string expected =
        "Parameters for plugin 'TexRemap'\n"
        "  type: integer = 0, type of conversion: 0:RemapValue, 1:RemapColor, 2:RemapHSV.\n"
        "  input_value: float texture\n"
        "  input_color: acolor texture\n"
        "  input_bias: float = 0\n"
        "  input_min: float = 0\n"
        "  input_max: float = 1\n"
        "  output_min: float = 0\n"
        "  output_max: float = 1\n"
        "  float_positions: float, unlimited list, positions of the given float values\n"
        "  float_values: float texture, unlimited list, the given float values\n"
        "  float_types: integer, unlimited list, interpolation types for the floats\n"
        "  color_positions: float, unlimited list, the given float values\n"
        "  color_colors: acolor texture, unlimited list, the given colors\n"
        "  color_types: integer, unlimited list, interpolation types for the colors\n";
    // Must name the channels in the same order as channelNames in the plug-in.
    for (const char* c : {"red", "green", "blue", "hue", "saturation", "value"}) expected += channelRows(c);
    expected +=
        "  alpha_from_intensity: bool = false, If true, the resulting alpha is the color intensity; otherwise the alpha "
        "is taken from the colors\n"
        "  out_value: output float texture, the output color, depending on input_value and color params\n"
        "  out_color: output acolor texture, the output value, depending on input_value/input_color and float params\n";
    EXPECT_EQ(descdumpListing("TexRemap"), expected);
}

// The input is connected, so the results come from the missing keys alone: 0 for the float curve
// and opaque black for the ramp, both unchanged by the default output range 0..1.
TEST(TexRemap, EmptyCurves) {
    RemapScene s;
    s.inputValue(0.7f);
    s.begin();
    EXPECT_EQ(s.value(), 0.0f);
    expectColor(s.color(), 0.0f, 0.0f, 0.0f, 1.0f);
}

// Keys (0, 0) and (1, 1) of one interpolation type; values by the interpolation formulas.
TEST(TexRemap, InterpolationTypes) {
    struct Case {
        int type;
        float x, expected;
    };
    // Smooth is (1 - cos(pi x)) / 2, which is 0.1464 at 0.25. Spline is a cubic with slope 0.5 at
    // both keys: 0.15625 + 0.5 * (0.140625 - 0.046875) = 0.203125. Types 7 and -1 fall back to
    // linear.
    const Case cases[] = {
        {0, 0.25f, 0.0f},         {1, 0.25f, 0.25f}, {2, 0.25f, 0.146446614f},
        {3, 0.25f, 0.203125f},    {7, 0.25f, 0.25f},  {-1, 0.75f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RemapScene s;
        s.curve("float", {{0.0f, 0.0f, c.type}, {1.0f, 1.0f, c.type}});
        s.inputValue(c.x);
        s.begin();
        EXPECT_NEAR(s.value(), c.expected, 1e-6f);
    }
}

TEST(TexRemap, SplineUsesNeighbourKeys) {
    RemapScene s;
    // The uneven last gap matters, since the slopes depend on key distances. They are (3 - 0) / (2
    // - 0) = 1.5 at position 1 and (2 - 1) / (4 - 1) = 1/3 at position 2, so halfway between the
    // curve gives 2 + (1.5 - 1/3) / 8 = 2.1458.
    s.curve("float", {{0.0f, 0.0f, 3}, {1.0f, 1.0f, 3}, {2.0f, 3.0f, 3}, {4.0f, 2.0f, 3}});
    s.set(s.remap, "input_max", ParamItem::fromFloat(4.0f));
    s.inputValue(6.0f);  // normalised to 1.5
    s.begin();
    EXPECT_NEAR(s.value(), 2.14583333f, 1e-5f);
}

// No type extrapolates: 0.1 lies below the first key and 0.95 above the last, and each gives that
// key's value, also for the unknown type 9.
TEST(TexRemap, OutsideTheKeysHoldsTheEndValues) {
    for (int type : {0, 1, 2, 3, 9}) {
        SCOPED_TRACE(type);
        for (float x : {0.1f, 0.95f}) {
            RemapScene s;
            s.curve("float", {{0.2f, 0.4f, type}, {0.8f, 0.9f, type}});
            s.inputValue(x);
            s.begin();
            EXPECT_FLOAT_EQ(s.value(), x < 0.5f ? 0.4f : 0.9f);
        }
    }
}

TEST(TexRemap, BiasAndRanges) {
    struct Case {
        const char* what;
        float input, bias, inMin, inMax, outMin, outMax, expected;
    };
    // By hand: 0.25 to the power 1/3 is 0.63; (3 - 2) / (6 - 2) is 0.25; 0.75 * 2 + 0.25 * 4 is
    // 2.5. Equal bounds are spread by 1e-6 at frame begin, so 0.5 lands on the first key and 0.6
    // far beyond the last.
    const Case cases[] = {
        {"identity", 0.25f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.25f},
        {"bias 0.5 gives exponent 1/3", 0.25f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.629960525f},
        {"bias below -0.99 is clamped", 0.5f, -5.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {"negative input with bias is clamped to 0", -0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        {"input range", 3.0f, 0.0f, 2.0f, 6.0f, 0.0f, 1.0f, 0.25f},
        {"output range", 0.25f, 0.0f, 0.0f, 1.0f, 2.0f, 4.0f, 2.5f},
        {"equal input bounds", 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f},
        {"equal input bounds, above", 0.6f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemapScene s;
        // An identity curve, so the result shows just the normalising, the bias and the output
        // mapping.
        s.curve("float", {{0.0f, 0.0f, 1}, {1.0f, 1.0f, 1}});
        s.inputValue(c.input);
        s.setFloat(s.remap, "input_bias", c.bias);
        s.setFloat(s.remap, "input_min", c.inMin);
        s.setFloat(s.remap, "input_max", c.inMax);
        s.setFloat(s.remap, "output_min", c.outMin);
        s.setFloat(s.remap, "output_max", c.outMax);
        s.begin();
        const float v = s.value();
        // Catches a zero divisor in normalize or a power of a negative base, which would give
        // infinity or NaN.
        EXPECT_TRUE(std::isfinite(v));
        // -0.99 gives the exponent 199: 0.5^199 is 0 in single precision.
        EXPECT_NEAR(v, c.expected, 2e-6f);
    }
}

// Keys out of order are sorted; keys closer than 1e-6 keep their list order, so the segment
// above 0.5 starts at the later-listed key (0.5, 0.3).
TEST(TexRemap, KeysSortedByPosition) {
    RemapScene s;
    // Hold keys return the value at the start of their segment, so the result tells directly which
    // of the two close keys came last: 0.3 or 0.7.
    s.curve("float", {{1.0f, 1.0f, 0}, {0.5000005f, 0.7f, 0}, {0.5f, 0.3f, 0}, {0.0f, 0.0f, 0}});
    s.inputValue(0.75f);
    s.begin();
    EXPECT_FLOAT_EQ(s.value(), 0.3f);
}

TEST(TexRemap, ColorTypes) {
    {
        SCOPED_TRACE("value into a colour ramp, alpha mapped too");
        RemapScene s;
        s.set(s.remap, "color_positions", ParamItem::floatList({0.0f, 1.0f}));
        s.set(s.remap, "color_colors",
              ParamItem::list({ParamItem::fromAColor(AColor(0.0f, 0.2f, 1.0f, 0.0f)),
                               ParamItem::fromAColor(AColor(1.0f, 0.6f, 0.0f, 1.0f))}));
        s.set(s.remap, "color_types", ParamItem::intList({1, 1}));
        // output_max keeps its default of 1, so the mapping compresses results into 0.5..1 and
        // makes a mapped alpha visible.
        s.setFloat(s.remap, "output_min", 0.5f);
        s.inputValue(0.25f);
        s.begin();
        // Ramp (0.25, 0.3, 0.75, 0.25), then 0.5 + 0.5 y.
        expectColor(s.color(), 0.625f, 0.65f, 0.875f, 0.625f);
    }
    {
        SCOPED_TRACE("red, green and blue curves");
        RemapScene s;
        s.set(s.remap, "type", ParamItem::fromInt(1));
        // A falling curve gives 1 - 0.25 = 0.75 for red, and the blue curve halves 0.75 to 0.375.
        // Three different curves would expose mixed-up channels. Alpha 0.6 passes through.
        s.curve("red", {{0.0f, 1.0f, 1}, {1.0f, 0.0f, 1}});
        s.curve("green", {{0.0f, 0.0f, 1}, {1.0f, 1.0f, 1}});
        s.curve("blue", {{0.0f, 0.0f, 1}, {1.0f, 0.5f, 1}});
        s.inputColor(AColor(0.25f, 0.5f, 0.75f, 0.6f));
        s.begin();
        expectColor(s.color(), 0.75f, 0.5f, 0.375f, 0.6f);
    }
    {
        SCOPED_TRACE("HSV identity curves round-trip");
        RemapScene s;
        s.set(s.remap, "type", ParamItem::fromInt(2));
        for (const char* c : {"hue", "saturation", "value"}) s.curve(c, {{0.0f, 0.0f, 1}, {1.0f, 1.0f, 1}});
        // Orange has hue 30 degrees, so this also checks the change of hue units between the two
        // conversions. The tolerance below is wider because the colour goes there and back.
        s.inputColor(AColor(1.0f, 0.5f, 0.0f, 0.3f));
        s.begin();
        expectColor(s.color(), 1.0f, 0.5f, 0.0f, 0.3f, 1e-5f);
    }
    {
        SCOPED_TRACE("HSV of grey: saturation 0 gives grey");
        RemapScene s;
        s.set(s.remap, "type", ParamItem::fromInt(2));
        // The saturation curve is left without keys and gives 0, so the hue of 0.5 has no effect
        // and only the value curve shapes the result.
        s.curve("hue", {{0.0f, 0.5f, 1}, {1.0f, 0.5f, 1}});
        s.curve("value", {{0.0f, 0.0f, 1}, {1.0f, 1.0f, 1}});
        s.inputColor(AColor(0.4f, 0.4f, 0.4f, 1.0f));
        s.begin();
        expectColor(s.color(), 0.4f, 0.4f, 0.4f, 1.0f);
    }
}

// A type outside 0..2 has no colour: (0, 0, 0, 1), then alpha from intensity as usual.
TEST(TexRemap, UnknownTypeGivesOpaqueBlack) {
    // Colour and bounds must agree for both settings. The intensity of black is 0, so switching
    // the flag on changes alpha from 1 to 0.
    for (int alphaFromIntensity : {0, 1}) {
        RemapScene s;
        s.set(s.remap, "type", ParamItem::fromInt(5));
        s.set(s.remap, "alpha_from_intensity", ParamItem::fromBool(alphaFromIntensity != 0));
        s.begin();
        expectColor(s.color(), 0.0f, 0.0f, 0.0f, alphaFromIntensity ? 0.0f : 1.0f);
        AColor min, max;
        colorOf(s.remap)->getTexColorBounds(min, max);
        expectColor(min, 0.0f, 0.0f, 0.0f, alphaFromIntensity ? 0.0f : 1.0f);
        expectColor(max, 0.0f, 0.0f, 0.0f, alphaFromIntensity ? 0.0f : 1.0f);
    }
}

// Key values that are textures are evaluated at the shading point, and only they widen the
// reported ranges.
TEST(TexRemap, TexturedKeys) {
    RemapScene s;
    Plugin* keyTex = s.create("TexFixtureFloat");
    s.setFloat(keyTex, "value", 0.8f);
    s.set(s.remap, "float_positions", ParamItem::floatList({0.0f, 1.0f}));
    s.set(s.remap, "float_values", ParamItem::list({ParamItem::fromFloat(0.2f), ParamItem::fromPlugin(keyTex)}));
    s.set(s.remap, "float_types", ParamItem::intList({1, 1}));
    s.setFloat(s.remap, "output_max", 2.0f);
    s.inputValue(0.5f);
    s.begin();
    EXPECT_NEAR(s.value(), 1.0f, 1e-6f);  // (0.2 + 0.8) / 2, mapped by 2
    float min = 0.0f, max = 0.0f;
    // The plain key 0.2 is left out, so both ends come from the texture: 0.8 * 2 = 1.6.
    s.floatOut()->getTexFloatBounds(min, max);
    EXPECT_FLOAT_EQ(min, 1.6f);
    EXPECT_FLOAT_EQ(max, 1.6f);
}

TEST(TexRemap, ColorRanges) {
    RemapScene s;
    Plugin* keyTex = s.create("TexFixtureCommon");
    s.setColor(keyTex, "raw_min", AColor(0.1f, 0.2f, 0.3f, 0.4f));
    s.setColor(keyTex, "raw_max", AColor(0.5f, 0.6f, 0.7f, 0.8f));
    s.set(s.remap, "color_positions", ParamItem::floatList({0.0f, 1.0f}));
    // The plain white key would pull the minimum to 1 - 1 = 0 if it counted.
    s.set(s.remap, "color_colors",
          ParamItem::list({ParamItem::fromAColor(AColor(1.0f, 1.0f, 1.0f, 1.0f)), ParamItem::fromPlugin(keyTex)}));
    s.set(s.remap, "color_types", ParamItem::intList({1, 1}));
    s.setFloat(s.remap, "output_min", 1.0f);
    s.setFloat(s.remap, "output_max", 0.0f);  // map(y) = 1 - y: the ends swap
    s.begin();
    AColor min, max;
    colorOf(s.remap)->getTexColorBounds(min, max);
    // Red 0.1 .. 0.5 maps to 0.9 .. 0.5 and is put back in order; alpha 0.4 .. 0.8 likewise
    // becomes 0.2 .. 0.6.
    expectColor(min, 0.5f, 0.4f, 0.3f, 0.2f);
    expectColor(max, 0.9f, 0.8f, 0.7f, 0.6f);

    s.set(s.remap, "type", ParamItem::fromInt(2));
    // The new type takes effect with the next frame, so another frame begin is needed before the
    // query.
    s.host.frameBegin(0.0);
    colorOf(s.remap)->getTexColorBounds(min, max);
    // No textured value key: the empty range (1e18, -1e18) mapped by 1 - y.
    EXPECT_FLOAT_EQ(min.color.r, std::min(0.0f, 1.0f - 1e18f));
    // The high end starts at -1e18, and 1 - y turns it into 1 + 1e18. The alpha bounds below stay
    // 0 and 1 because the HSV branch does not map them.
    EXPECT_FLOAT_EQ(max.color.r, 1.0f + 1e18f);
    EXPECT_EQ(min.alpha, 0.0f);
    EXPECT_EQ(max.alpha, 1.0f);
}

}  // namespace
