// TexRamp as the renderer uses it: loaded alone from its library, placed by the fixture UVW
// generator (whose UVW is the context's shading point) and shaded at chosen (u, v).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/tests/texture/TextureTestScene.h"
#include "framework/texture/PerlinNoise.h"
#include "textures/single/common/ColorHSV.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;

namespace {

const AColor black(0.0f, 0.0f, 0.0f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);

// One ramp wired to the UVW fixture. Set the parameters first, then call begin, then at, because
// the ramp reads its entries when a frame begins.
class RampScene : public TextureTestScene {
public:
    RampScene() {
        // The library has to be loaded before its plug-in can be created by name.
        host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexRamp.so");
        ramp = create("TexRamp");
        connect(ramp, "uvwgen", create("UVWGenFixture"));
    }

    // The two lists may differ in length; EntriesAndEnds relies on that.
    void entries(const std::vector<AColor>& colors, const std::vector<float>& positions) {
        std::vector<ParamItem> items;
        for (const AColor& c : colors) items.push_back(ParamItem::fromAColor(c));
        set(ramp, "colors", ParamItem::list(items));
        set(ramp, "positions", ParamItem::floatList(positions));
    }
    // Goes through getTexColor, the call a renderer makes, so the base class and the uvw generator
    // take part as well as getColorAtUVW.
    AColor at(float u, float v) {
        QuilContext rc = context();
        rc.shadePointF = Vector(u, v, 0.0f);
        return colorOf(ramp)->getTexColor(rc);
    }

    Plugin* ramp;
};

// Alpha is compared too, which is how opaque black is told from the transparent black of an empty
// ramp or an unknown type.
void expectColor(const AColor& c, const AColor& e, float tolerance = 1e-6f) {
    EXPECT_NEAR(c.color.r, e.color.r, tolerance);
    EXPECT_NEAR(c.color.g, e.color.g, tolerance);
    EXPECT_NEAR(c.color.b, e.color.b, tolerance);
    EXPECT_NEAR(c.alpha, e.alpha, tolerance);
}

AColor grey(float x) { return AColor(x, x, x, 1.0f); }

// Pins names, defaults, help texts and their order, so any edit to TexRampParams has to be
// repeated here.
TEST(TexRamp, LibraryAndListing) {
    expectOneTextureLibrary({"TexRamp", "Ramp Texture plugin for Quil", 200512270});
    EXPECT_EQ(descdumpListing("TexRamp"),
              "Parameters for plugin 'TexRamp'\n" + commonRowsListing() + mappedRowsListing(0) +
                  "  positions: float = 0.5, positions of the given colors\n"
                  "  colors: acolor texture, unlimited list, the given colors\n"
                  "  type: integer = 0, 0:V, 1:U, 2:(U+V)/2, 3:radial, 4:circular, 5:box, 6:UV, 7:four corner, 8:tartan\n"
                  "  interpolation: integer = 1, 0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, 6:spike\n"
                  "  u_wave: float = 0, Sine wave offset in the u direction\n"
                  "  v_wave: float = 0, Sine wave offset in the v direction\n"
                  "  noise_amount: float = 0, Distortion noise amount\n"
                  "  noise_frequency: float = 0.5, Distortion noise frequency\n"
                  "  hue_noise_amount: float = 0, Hue noise amount\n"
                  "  hue_noise_frequency: float = 0.5, Hue noise frequency\n"
                  "  saturation_noise_amount: float = 0, Saturation noise amount\n"
                  "  saturation_noise_frequency: float = 0.5, Saturation noise frequency\n"
                  "  value_noise_amount: float = 0, Value noise amount\n"
                  "  value_noise_frequency: float = 0.5, Value noise frequency\n");
}

// A black-to-white ramp from 0 to 1 shows the lookup coordinate t of each type at (0.3, 0.8).
TEST(TexRamp, TypesAtAPoint) {
    struct Case {
        int type;
        AColor expected;
    };
    // Worked values: radial is atan2(-0.2, 0.3) / (2 pi) + 0.5 = 0.4064, circular is sqrt(0.13 *
    // 2) = 0.5099 and box is 0.3 * 2 = 0.6. UV multiplies the lookups at 0.6 and 0.4, while tartan
    // averages them. Type 7 has its own test, and 9 lies past the last enumerator, so it must give
    // transparent black.
    const Case cases[] = {
        {0, grey(0.8f)},       {1, grey(0.3f)},        {2, grey(0.55f)},
        {3, grey(0.406416f)},  {4, grey(0.5099020f)},  {5, grey(0.6f)},
        {6, grey(0.24f)},      {8, grey(0.5f)},        {9, AColor(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RampScene s;
        s.entries({black, white}, {0.0f, 1.0f});
        s.setInt(s.ramp, "type", c.type);
        s.begin();
        expectColor(s.at(0.3f, 0.8f), c.expected, 2e-6f);
    }
}

TEST(TexRamp, Interpolations) {
    // The colours differ in every channel, alpha included, so a channel left out of the blend
    // would show. Their intensities are 0.2 and 0.8, so b is the brighter one.
    const AColor a(0.2f, 0.4f, 0.0f, 1.0f), b(1.0f, 0.8f, 0.6f, 0.5f);
    struct Case {
        int interpolation;
        AColor expected;
    };
    // Weights of b at f = 0.25, in order from 0 to 6: 0, 0.25, 0.0625, 0.4375, 0.1464, 0.3827 and
    // 0.0761. Red is 0.2 + 0.8 times the weight, for example 0.25 for expUp. Since b is brighter,
    // bump uses its sine branch and spike the other. Number 7 is no known curve.
    const Case cases[] = {
        {0, a},
        {1, AColor(0.4f, 0.5f, 0.15f, 0.875f)},
        {2, AColor(0.25f, 0.425f, 0.0375f, 0.96875f)},
        {3, AColor(0.55f, 0.575f, 0.2625f, 0.78125f)},
        {4, AColor(0.3171573f, 0.4585787f, 0.087868f, 0.9267767f)},
        {5, AColor(0.5061468f, 0.5530734f, 0.2296101f, 0.8086583f)},
        {6, AColor(0.2608964f, 0.4304482f, 0.0456723f, 0.9619398f)},
        {7, AColor(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interpolation);
        RampScene s;
        s.entries({a, b}, {0.2f, 0.6f});
        s.setInt(s.ramp, "interpolation", c.interpolation);
        s.begin();
        expectColor(s.at(0.0f, 0.3f), c.expected, 2e-6f);  // f = 0.25 between the entries
    }
}

TEST(TexRamp, EntriesAndEnds) {
    struct Case {
        const char* what;
        std::vector<AColor> colors;
        std::vector<float> positions;
        float v;
        AColor expected;
    };
    const AColor red(1.0f, 0.0f, 0.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 1.0f);
    // At v = 0.5 the search stops on green itself with f = 1, so linear blending returns it
    // unmixed. Outside the positions the end colours hold. With lists of unequal length only the
    // first two pairs count, so 0.9 lies beyond green at 0.5.
    const Case cases[] = {
        {"at an entry's position", {red, green, blue}, {0.2f, 0.5f, 0.8f}, 0.5f, green},
        {"below the first", {red, green, blue}, {0.2f, 0.5f, 0.8f}, 0.1f, red},
        {"above the last", {red, green, blue}, {0.2f, 0.5f, 0.8f}, 0.9f, blue},
        {"sorted by position", {blue, red, green}, {0.8f, 0.2f, 0.5f}, 0.1f, red},
        {"fewer positions than colours", {red, green, blue}, {0.2f, 0.5f}, 0.9f, green},
        {"fewer colours than positions", {red, green}, {0.2f, 0.5f, 0.8f}, 0.9f, green},
        {"no positions", {red, green}, {}, 0.5f, AColor(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RampScene s;
        s.entries(c.colors, c.positions);
        s.begin();
        expectColor(s.at(0.0f, c.v), c.expected);
    }
    // Here positions is never set at all, as opposed to the empty list above; its default of 0.5
    // does not place the colour.
    RampScene unset;
    unset.set(unset.ramp, "colors", ParamItem::list({ParamItem::fromAColor(red)}));
    unset.begin();
    expectColor(unset.at(0.0f, 0.5f), AColor(0.0f, 0.0f, 0.0f, 0.0f));
}

// Four corners take the first four colours in list order whatever their positions.
TEST(TexRamp, FourCorners) {
    const AColor red(1.0f, 0.0f, 0.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 1.0f);
    RampScene s;
    // Sorted by position, the list would run white, green, blue, red and give (0.5, 0.5, 0.75), so
    // the expected colour below also proves that the list order was kept.
    s.entries({red, green, blue, white}, {0.9f, 0.1f, 0.5f, 0.0f});
    s.setInt(s.ramp, "type", 7);
    s.begin();
    // Weights at (0.25, 0.5): 0.375, 0.125, 0.375, 0.125.
    expectColor(s.at(0.25f, 0.5f), AColor(0.5f, 0.25f, 0.5f, 1.0f));

    RampScene two;
    two.entries({red, green}, {0.0f, 1.0f});
    two.setInt(two.ramp, "type", 7);
    two.begin();
    // Only the weights 0.375 and 0.125 find an entry. The other half of the weight adds nothing,
    // not even alpha, which is why alpha is 0.5.
    expectColor(two.at(0.25f, 0.5f), AColor(0.375f, 0.125f, 0.0f, 0.5f));
}

TEST(TexRamp, WavesAndWrapping) {
    struct Case {
        const char* what;
        float uWave, u, v, expected;
    };
    // Type 1 reads u only, so the grey level equals the wrapped u. Wrapping an exact 1 would give
    // 0 and show black instead of white. In the wave case v = 0.25 puts the sine at its peak.
    const Case cases[] = {
        {"u of exactly 1 is not wrapped", 0.0f, 1.0f, 0.3f, 1.0f},
        {"u above 1 is wrapped", 0.0f, 1.25f, 0.3f, 0.25f},
        {"u below 0 is wrapped", 0.0f, -0.25f, 0.3f, 0.75f},
        // u - 0.5 sin(2 pi 0.25) = 0.5 - 0.5 = 0.
        {"u wave", 0.5f, 0.5f, 0.25f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RampScene s;
        s.entries({black, white}, {0.0f, 1.0f});
        s.setInt(s.ramp, "type", 1);
        s.setFloat(s.ramp, "u_wave", c.uWave);
        s.begin();
        EXPECT_NEAR(s.at(c.u, c.v).color.r, c.expected, 1e-6f);
    }
}

// The scene's noise amount is doubled and its frequency multiplied by 15 for the frame, once
// however many frames begin.
TEST(TexRamp, DistortionNoise) {
    RampScene s;
    s.entries({black, white}, {0.0f, 1.0f});
    s.setInt(s.ramp, "type", 1);
    s.setFloat(s.ramp, "noise_amount", 0.5f);
    s.begin();
    // A second frame begins on purpose. If the scaling piled up, the amount would be 2 instead of
    // 1 and the frequency 112.5 instead of 7.5.
    s.host.frameBegin(0.0);
    // The expected shift comes from separately built default tables and parameters, so the test
    // also requires the ramp to use the same ones.
    const PerlinNoise noise;
    const float u = 0.3f, v = 0.4f;
    const float d = float(noise.noise(NoiseParams(), 7.5f * u, 7.5f * v, 0.0)) * 1.0f;
    // With a shift of 0 the comparison below would pass even if the ramp ignored its noise.
    ASSERT_NE(d, 0.0f);
    float shifted = u + d;
    // Repeats the ramp's own wrapping, which leaves exactly 0 and 1 unchanged.
    if (shifted < 0.0f || shifted > 1.0f) shifted -= std::floor(shifted);
    EXPECT_NEAR(s.at(u, v).color.r, shifted, 1e-6f);
}

// Hue noise turns the hue and keeps saturation and value of a pure colour.
TEST(TexRamp, HueNoiseKeepsSaturationAndValue) {
    RampScene s;
    const AColor red(1.0f, 0.0f, 0.0f, 0.7f);
    // A single entry is returned for every coordinate, so any change of colour must come from the
    // hue noise.
    s.entries({red}, {0.5f});
    s.setFloat(s.ramp, "hue_noise_amount", 0.3f);
    s.begin();
    bool turned = false;
    // Several points are tried because the noise may be zero at one of them; a single turned hue
    // is enough.
    for (float u : {0.1f, 0.37f, 0.62f, 0.83f}) {
        const AColor c = s.at(u, 0.45f);
        const ColorHSV hsv = rgbToHSV(c.color);
        EXPECT_NEAR(hsv.v, 1.0f, 1e-6f);
        EXPECT_NEAR(hsv.s, 1.0f, 1e-6f);
        // Compared exactly, since the HSV step writes only the colour part.
        EXPECT_EQ(c.alpha, 0.7f);
        if (hsv.h > 1e-3f) turned = true;
    }
    EXPECT_TRUE(turned);
}

TEST(TexRamp, Ranges) {
    RampScene constants;
    // The bounds are taken per channel, so neither expected colour equals an entry: the minimum
    // takes red and blue from the first entry, green and alpha from the second.
    constants.entries({AColor(0.2f, 0.9f, 0.4f, 1.0f), AColor(0.6f, 0.1f, 0.5f, 0.5f)}, {0.0f, 1.0f});
    constants.begin();
    AColor min, max;
    colorOf(constants.ramp)->getTexColorBounds(min, max);
    expectColor(min, AColor(0.2f, 0.1f, 0.4f, 0.5f));
    expectColor(max, AColor(0.6f, 0.9f, 0.5f, 1.0f));

    RampScene textured;
    Plugin* tex = textured.create("TexFixtureCommon");
    // Bounds outside 0..1 show that the range is not clamped.
    textured.setColor(tex, "raw_min", AColor(-1.0f, 0.0f, 0.0f, 0.0f));
    textured.setColor(tex, "raw_max", AColor(2.0f, 0.3f, 0.3f, 0.3f));
    // Mixes a texture and a constant in one list, so both ways an entry can supply its bounds are
    // used.
    textured.set(textured.ramp, "colors",
                 ParamItem::list({ParamItem::fromPlugin(tex), ParamItem::fromAColor(AColor(0.5f, 0.5f, 0.5f, 1.0f))}));
    textured.set(textured.ramp, "positions", ParamItem::floatList({0.0f, 1.0f}));
    textured.setInt(textured.ramp, "alpha_from_intensity", 1);
    textured.begin();
    colorOf(textured.ramp)->getTexColorBounds(min, max);
    // Alpha from intensity: the intensity of each end of the widened range.
    expectColor(min, AColor(-1.0f, 0.0f, 0.0f, -1.0f / 3.0f));
    // Red comes from the texture, green and blue from the constant; alpha is (2 + 0.5 + 0.5) / 3 =
    // 1.
    expectColor(max, AColor(2.0f, 0.5f, 0.5f, 1.0f));

    RampScene empty;
    empty.begin();
    colorOf(empty.ramp)->getTexColorBounds(min, max);
    expectColor(min, AColor(0.0f, 0.0f, 0.0f, 0.0f));
    expectColor(max, AColor(0.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace
