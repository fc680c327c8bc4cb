// "ColorCorrect" (its five stages, range, bump and material description) and
// "ColorTextureToMono".
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"

using namespace QUtils;

namespace {

// One ColorCorrect per case over a constant source colour; integer and bool settings are given
// as floats and set as integers when the name says so.
struct CorrectCase {
    AColor input;
    std::vector<Setting> settings;
    AColor expected;
};

bool isIntegerParam(const std::string& name) {
    static const char* const ints[] = {"preprocess", "hsl_on", "hsv_on", "rgba_on", "postprocess",
                                       "pre_mono", "pre_invert", "pre_unmult_alpha", "pre_clamp",
                                       "pre_clamp_normalize", "red_channel", "green_channel", "blue_channel",
                                       "alpha_channel", "premultiply_new_alpha", "post_mono", "post_invert",
                                       "post_clamp", "post_clamp_normalize"};
    for (const char* n : ints)
        if (name == n) return true;
    return false;
}

void runCases(const std::vector<CorrectCase>& cases, float tolerance = 1e-5f) {
    TexMaxScene scene;
    std::vector<Plugin*> plugins;
    for (const CorrectCase& c : cases) {
        Plugin* p = scene.create("ColorCorrect");
        scene.setAColor(p, "source_color", c.input);
        for (const Setting& s : c.settings) {
            if (isIntegerParam(s.name))
                scene.setInt(p, s.name, int(s.value));
            else
                scene.setFloat(p, s.name, s.value);
        }
        plugins.push_back(p);
    }
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].expected, tolerance);
    }
}

const AColor sample(0.2f, 0.5f, 0.8f, 0.3f);

TEST(ColorCorrect, NeutralSettingsKeepTheColour) {
    runCases({
        {sample, {}, sample},
        {sample, {{"preprocess", 1}}, sample},
        {sample, {{"hsl_on", 1}}, AColor(sample.color, 1)},  // the adjusted colour is opaque
        {sample, {{"hsv_on", 1}}, AColor(sample.color, 1)},
        {sample, {{"rgba_on", 1}}, AColor(0.2f, 0.2f, 0.2f, 0.2f)},  // every code defaults to red
    });
}

TEST(ColorCorrect, Preprocessing) {
    runCases({
        {{0.2f, 0.4f, 0.6f, 1e-6f}, {{"preprocess", 1}, {"pre_unmult_alpha", 1}}, {0.2f, 0.4f, 0.6f, 1e-6f}},
        {{0.2f, 0.4f, 0.6f, 0.5f}, {{"preprocess", 1}, {"pre_unmult_alpha", 1}}, {0.4f, 0.8f, 1.2f, 0.5f}},
        {{0.2f, 0.4f, 0.9f, 0.5f}, {{"preprocess", 1}, {"pre_unmult_alpha", 1}, {"pre_mono", 1}},
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0.2f, 0.4f, 0.6f, 1}, {{"preprocess", 1}, {"pre_brightness", 0.2f}}, {0.4f, 0.6f, 0.8f, 1.2f}},
        {{0.2f, 0.4f, 0.6f, 0.5f}, {{"preprocess", 1}, {"pre_gamma", 2}, {"pre_invert", 1}},
         {0.96f, 0.84f, 0.64f, 0.75f}},
        {{0.2f, 0.4f, 0.6f, 1}, {{"preprocess", 1}, {"pre_contrast", 2}}, {-0.1f, 0.3f, 0.7f, 1.5f}},
        // a minimum above the maximum makes every component the maximum
        {{0.2f, 0.4f, 0.6f, 1}, {{"preprocess", 1}, {"pre_clamp", 1}, {"pre_clamp_min", 0.8f}, {"pre_clamp_max", 0.3f}},
         {0.3f, 0.3f, 0.3f, 0.3f}},
        {{0.2f, 0.4f, 0.6f, 1},
         {{"preprocess", 1}, {"pre_clamp", 1}, {"pre_clamp_min", 0.3f}, {"pre_clamp_max", 0.5f}, {"pre_clamp_normalize", 1}},
         {0, 0.5f, 1, 1}},
        // equal bounds would divide by zero when normalising: the value maps to 0
        {{0.2f, 0.4f, 0.6f, 1},
         {{"preprocess", 1}, {"pre_clamp", 1}, {"pre_clamp_min", 0.5f}, {"pre_clamp_max", 0.5f}, {"pre_clamp_normalize", 1}},
         {0, 0, 0, 0}},
    });
}

TEST(ColorCorrect, HueSaturationAndValueStages) {
    const AColor red(1, 0, 0, 1);
    runCases({
        {red, {{"hsl_on", 1}, {"hsl_hue_offset", -30}}, {1, 0, 0.5f, 1}},  // the colour of hue 330
        {red, {{"hsv_on", 1}, {"hsv_hue_offset", 400}}, {1, 0.6666667f, 0, 1}},  // 400 reduced to 40
        {red, {{"hsl_on", 1}, {"hsl_hue_offset", 100}, {"hsl_hue_gain", 20}}, {0, 1, 0, 1}},  // gain added
        {{0.2f, 0.4f, 0.6f, 0.5f}, {{"hsl_on", 1}, {"hsl_saturation_gain", 0}, {"hsl_lightness_offset", 0.1f}},
         {0.5f, 0.5f, 0.5f, 1}},
        {{0.2f, 0.4f, 0.6f, 0.5f}, {{"hsv_on", 1}, {"hsv_value_gain", 0.5f}, {"hsv_saturation_gain", 0}},
         {0.3f, 0.3f, 0.3f, 1}},
        // A value of 0 above a negative component: saturation 0, so black, and 0 for the remix.
        {{0, 0, -1, 1}, {{"hsv_on", 1}}, {0, 0, 0, 1}},
        {{-0.0f, -0.0f, -1, 1}, {{"rgba_on", 1}, {"red_channel", 14}, {"green_channel", 15}, {"blue_channel", 13}, {"alpha_channel", 3}},
         {0, 0, 60.0f / 360.0f, 1}},
        // A value tiny against the spread: saturation 1e39 is past the float range and saturates
        // at the largest float L, so the blue comes back as v (1 - L).
        {{1e-39f, 0, -1, 1}, {{"hsv_on", 1}}, {1e-39f, 1e-39f, -1e-39f * std::numeric_limits<float>::max(), 1}},
    });
}

TEST(ColorCorrect, ChannelRemixAndPostprocessing) {
    const AColor in(0.2f, 0.4f, 0.6f, 0.3f);
    runCases({
        // hsl hue / 360, hsv saturation, input intensity, input alpha
        {in, {{"rgba_on", 1}, {"red_channel", 10}, {"green_channel", 14}, {"blue_channel", 9}, {"alpha_channel", 8}},
         {210.0f / 360.0f, 2.0f / 3.0f, 0.4f, 0.3f}},
        // codes outside 0-15 give the offset alone
        {in, {{"rgba_on", 1}, {"red_channel", 16}, {"red_offset", 0.25f}, {"green_channel", -1}, {"green_gain", 5},
              {"blue_channel", 2}, {"blue_gain", 2}, {"alpha_channel", 3}}, {0.25f, 0, 1.2f, 0.3f}},
        {in, {{"rgba_on", 1}, {"red_channel", 0}, {"green_channel", 1}, {"blue_channel", 2}, {"alpha_channel", 3},
              {"premultiply_new_alpha", 1}}, {0.06f, 0.12f, 0.18f, 0.3f}},
        // the remix sees the colour after the HSL stage (opaque) and the input apart
        {in, {{"hsl_on", 1}, {"rgba_on", 1}, {"red_channel", 3}, {"green_channel", 8}, {"blue_channel", 4},
              {"alpha_channel", 5}}, {1, 0.3f, 0.4f, 0.2f}},
        {in, {{"postprocess", 1}, {"post_invert", 1}}, {0.8f, 0.6f, 0.4f, 0.3f}},  // alpha not inverted
        {in, {{"postprocess", 1}, {"post_mono", 1}, {"post_clamp", 1}, {"post_clamp_min", 0.35f}}, {0.4f, 0.4f, 0.4f, 0.35f}},
    });
}

// Finite settings give finite colours within the reported range (+-1e18): 0 to a negative
// gamma is the range's end, a negative component takes the power of its magnitude with its
// sign unless the power is whole, a lightness of 0 over differing components is a grey, and a
// stage's products past the range stop at its end.
TEST(ColorCorrect, FiniteSettingsGiveColoursWithinTheRange) {
    const float end = 1e18f;
    runCases({
        {{0, 0.5f, 0, 1}, {{"preprocess", 1}, {"pre_gamma", -1}}, {end, 2, end, 1}},
        {{0, 0, 0, 1}, {{"preprocess", 1}, {"pre_gamma", -1}, {"hsv_on", 1}}, {end, end, end, 1}},
        {{-0.25f, 0.25f, 1, 1}, {{"preprocess", 1}, {"pre_gamma", 0.5f}}, {-0.5f, 0.5f, 1, 1}},
        {{-0.5f, 0.5f, 1, 1}, {{"preprocess", 1}, {"pre_gamma", 2}}, {0.25f, 0.25f, 1, 1}},
        {{1, -1, 0, 1}, {{"hsl_on", 1}}, {0, 0, 0, 1}},
        {{0, 0, 0, 1}, {{"preprocess", 1}, {"pre_gamma", -1}, {"rgba_on", 1}, {"red_gain", 1e6f},
                        {"alpha_gain", 1e6f}, {"premultiply_new_alpha", 1}}, {end, end, end, end}},
    });
}

// A float-texture amount the core leaves without a texture (here: connected to a plug-in that
// is no float texture) uses its registered default instead of being called.
TEST(ColorCorrect, AmountWithoutATextureUsesItsDefault) {
    TexMaxScene scene;
    Plugin* notFloat = scene.colorInput({0.9f, 0.9f, 0.9f, 1});
    Plugin* p = scene.create("ColorCorrect");
    scene.setAColor(p, "source_color", {0.2f, 0.4f, 0.6f, 0.5f});
    scene.setInt(p, "hsl_on", 1);
    scene.setInt(p, "rgba_on", 1);
    for (const char* name : {"hsl_hue_gain", "hsl_saturation_gain", "hsl_lightness_gain", "red_gain", "red_offset"})
        scene.connect(p, name, notFloat);
    scene.begin();
    expectColorNear(colorOf(p)->getTexColor(scene.context()), AColor(0.2f, 0.2f, 0.2f, 0.2f));
}

TEST(ColorCorrect, RangeBumpAndMaterialDescription) {
    TexMaxScene scene;
    Plugin* bare = scene.create("ColorCorrect");
    Plugin* gamma = scene.create("ColorCorrect");
    scene.setAColor(gamma, "source_color", {0.5f, 0.25f, 1, 1});
    scene.setFloat(gamma, "pre_gamma", 2);
    scene.connect(gamma, "texture_map", scene.colorInput({0.1f, 0.1f, 0.1f, 1}, {}, {}, {1, 2, 3}));
    scene.begin();
    AColor lo, hi;
    colorOf(bare)->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo, AColor(-1e18f, -1e18f, -1e18f, -1e18f));
    EXPECT_EQ(hi, AColor(1e18f, 1e18f, 1e18f, 1e18f));
    EXPECT_EQ(colorOf(bare)->getTexBumpVector(scene.context()), Vector());
    EXPECT_EQ(colorOf(gamma)->getTexBumpVector(scene.context()), Vector(1, 2, 3));
    EXPECT_EQ(colorOf(gamma)->getTexColor(scene.context()), AColor(0.1f, 0.1f, 0.1f, 1)) << "the texture, not the colour";

    expectGPUTexts({{bare, "OCL", 0, ""},
                    {bare, "MaterialDescriptor", 1, "color 0 0 0\n"},
                    {gamma, "MaterialDescriptor", 1, "color 0.25 0.0625 1\nfixture bump\ngamma 2\n"}},
                   "bump", "r");
}

TEST(ColorTextureToMono, ScaledIntensityAndRange) {
    TexMaxScene scene;
    Plugin* input = scene.colorInput({0.3f, 0.6f, 0.9f, 0.1f}, {0, 0.3f, 0.6f, 0}, {0.6f, 0.9f, 1.2f, 1});
    Plugin* zero = scene.create("ColorTextureToMono");
    scene.connect(zero, "color_texture", input);
    Plugin* two = scene.create("ColorTextureToMono");
    scene.setFloat(two, "value", 2);
    scene.connect(two, "color_texture", input);
    Plugin* bare = scene.create("ColorTextureToMono");
    scene.setFloat(bare, "value", 0.7f);
    Plugin* negative = scene.create("ColorTextureToMono");
    scene.setFloat(negative, "value", -1);
    scene.connect(negative, "color_texture", input);
    scene.begin();

    probeOf(input)->resetEvaluations();
    EXPECT_EQ(floatOf(zero)->getTexFloat(scene.context()), 0.0f);
    EXPECT_EQ(probeOf(input)->rawEvaluations(), 0) << "value 0 does not evaluate the texture";
    EXPECT_NEAR(floatOf(two)->getTexFloat(scene.context()), 1.2f, 1e-6f);
    EXPECT_EQ(floatOf(bare)->getTexFloat(scene.context()), 0.7f);
    struct Range {
        Plugin* plugin;
        float lo, hi;
    } ranges[] = {{bare, 0.7f, 0.7f}, {two, 0.6f, 1.8f}, {negative, -0.3f, -0.9f}};  // not reordered
    for (const Range& r : ranges) {
        float lo = 0, hi = 0;
        floatOf(r.plugin)->getTexFloatBounds(lo, hi);
        EXPECT_NEAR(lo, r.lo, 1e-6f);
        EXPECT_NEAR(hi, r.hi, 1e-6f);
    }
}

}  // namespace
