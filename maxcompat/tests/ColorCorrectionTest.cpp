// "ColorCorrection": rewiring, hue shift and tint, saturation, the two lightness modes, the
// clamp, its range and its material description.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "maxcompat/tests/TexMaxExpect.h"
#include "maxcompat/tests/TexMaxScene.h"

using namespace QUtils;

namespace {

// Numeric settings share one list of floats, while colour parameters have a list of their own
// because a setting carries a single number. The empty default lets a case without colours stop
// after its expected value.
struct CorrectionCase {
    AColor input;
    std::vector<Setting> settings;
    AColor expected;
    std::vector<std::pair<const char*, Color>> colors = {};
};

// Searching backwards from position 0 can match only at the very start, so these are prefix tests.
// An integer parameter outside both prefixes has to be named here, as the lightness mode is, or
// runCases sets it as a float.
bool isIntegerParam(const std::string& name) {
    return name.rfind("rewire_", 0) == 0 || name.rfind("adv_use_", 0) == 0 || name == "lightness_mode";
}

// Builds one plug-in per case in a single scene, then evaluates them in the same order, so index i
// joins a plug-in to its case.
void runCases(const std::vector<CorrectionCase>& cases) {
    TexMaxScene scene;
    std::vector<Plugin*> plugins;
    for (const CorrectionCase& c : cases) {
        Plugin* p = scene.create("ColorCorrection");
        scene.setAColor(p, "source_color", c.input);
        for (const Setting& s : c.settings) {
            if (isIntegerParam(s.name))
                scene.setInt(p, s.name, int(s.value));
            else
                scene.setFloat(p, s.name, s.value);
        }
        for (const auto& color : c.colors) {
            // The hue tint is set as a colour with alpha and gets alpha 1; the other colour
            // parameters take three components.
            if (std::string(color.first) == "hue_tint")
                scene.setAColor(p, color.first, AColor(color.second, 1));
            else
                scene.setColor(p, color.first, color.second);
        }
        plugins.push_back(p);
    }
    // One begin serves all the cases, so each setting has to be in place before it.
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(i);
        expectColorNear(colorOf(plugins[i])->getTexColor(scene.context()), cases[i].expected);
    }
}

TEST(ColorCorrection, HueSaturationAndRewiring) {
    const AColor red(1, 0, 0, 1);
    // The second case has lightness 0.875 and saturation 1.25 / 0.25 = 5, clamped to 1. The
    // components then span 0.75 to 1, and hue 12 puts green a fifth of the way up, at 0.8. Rewire
    // codes 4 to 7 invert a component: code 6 gives 1 - 0.6 = 0.4 and code 7 gives 1 - 2 = -1.
    // Codes 10, 11 and -1 give 0.
    runCases({
        {{0.2f, 0.4f, 0.6f, 0.7f}, {}, {0.2f, 0.4f, 0.6f, 0.7f}},
        {{1.5f, 0.5f, 0.25f, 1}, {}, {1, 0.8f, 0.75f, 1}},  // saturation 5 clamped to 1, then 0-1
        {{0.5f, 0.5f, 0.5f, 1}, {{"saturation", 0.5f}}, {0.75f, 0.25f, 0.25f, 1}},  // grey has hue 0
        {red, {{"hue_shift", 120}}, {0, 1, 0, 1}},
        {red, {{"tint_strength", 1}}, {0, 0, 1, 1}, {{"hue_tint", {0.2f, 0.2f, 0.9f}}}},  // hue 240
        {{0, 1, 0, 1}, {{"tint_strength", 1}}, {1, 0, 0, 1}, {{"hue_tint", {0.4f, 0.4f, 0.4f}}}},  // grey: 0
        {{0.2f, 0.4f, 0.6f, 0.7f}, {{"rewire_alpha", 9}}, {0.2f, 0.4f, 0.6f, 1}},
        {{0.2f, 0.4f, 1.5f, 0.7f}, {{"rewire_red", 8}, {"rewire_green", 8}, {"rewire_blue", 8}}, {0.7f, 0.7f, 0.7f, 0.7f}},
        {{0.2f, 0.4f, 0.6f, 2}, {{"rewire_alpha", 7}}, {0.2f, 0.4f, 0.6f, -1}},  // alpha never clamped
        {{0.2f, 0.4f, 0.6f, 0.7f}, {{"rewire_red", 6}, {"rewire_green", 10}, {"rewire_blue", 11}, {"rewire_alpha", -1}},
         {0.4f, 0, 0, 0}},
    });
}

TEST(ColorCorrection, LightnessModes) {
    const AColor grey(0.25f, 0.25f, 0.25f, 1);
    // The standard mode applies contrast about 0.5 before brightness: (0.25 - 0.5) 2 + 0.5 + 0.1 =
    // 0.1. The advanced contrast is the power 1 / contrast, so 0.25 becomes 0.5 at contrast 2, and
    // adding 0.1 gives 0.6. The base is the point the power leaves fixed: 0.5 (0.25 / 0.5)^2 =
    // 0.125. In the per-channel case the uniform step gives 0.5, then green alone becomes 0.5 x
    // 0.5 + 0.05 = 0.3.
    runCases({
        {grey, {{"brightness", 0.1f}, {"contrast", 2}}, {0.1f, 0.1f, 0.1f, 1}},
        {{0.2f, 0.4f, 0.6f, 1}, {{"lightness_mode", 1}}, {0.2f, 0.4f, 0.6f, 1}},  // defaults as the standard mode
        {grey, {{"lightness_mode", 2}, {"adv_contrast", 2}, {"adv_offset", 0.1f}}, {0.6f, 0.6f, 0.6f, 1}},
        {grey, {{"lightness_mode", 1}, {"adv_contrast", 2}, {"adv_brightness", 4}}, {1, 1, 1, 1}},
        {grey, {{"lightness_mode", 1}, {"adv_contrast", 0.5f}, {"adv_base", 0.5f}}, {0.125f, 0.125f, 0.125f, 1}},
        // the per-channel step follows the uniform one on the chosen channels
        {grey, {{"lightness_mode", 1}, {"adv_brightness", 2}, {"adv_use_green", 1}}, {0.5f, 0.3f, 0.5f, 1},
         {{"adv_rgb_brightness", {0.5f, 0.5f, 0.5f}}, {"adv_rgb_offset", {0, 0.05f, 0}}}},
        {grey, {{"lightness_mode", 0}, {"adv_brightness", 2}, {"adv_use_green", 1}}, {0.25f, 0.25f, 0.25f, 1}},
        // the power of a negative value is not a number: the clamp makes it 0
        {{-0.5f, -0.5f, -0.5f, 1}, {{"lightness_mode", 1}, {"adv_contrast", 2}}, {0, 0, 0, 1}},
    });
}

TEST(ColorCorrection, RangeBumpAndMaterialDescription) {
    TexMaxScene scene;
    Plugin* input = scene.colorInput({0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0.2f}, {1, 1, 1, 0.9f}, {1, 2, 3});
    // Code 7 inverts the input's alpha range and so swaps its ends: 0.2 to 0.9 becomes 1 - 0.9 =
    // 0.1 to 1 - 0.2 = 0.8. Codes 9 and 12 are constants, so both ends agree.
    struct Case {
        int rewireAlpha;
        float lo, hi;
    } cases[] = {{3, 0.2f, 0.9f}, {7, 0.1f, 0.8f}, {9, 1, 1}, {0, 0, 1}, {12, 0, 0}};
    std::vector<Plugin*> plugins;
    for (const Case& c : cases) {
        Plugin* p = scene.create("ColorCorrection");
        scene.connect(p, "texture_map", input);
        scene.setInt(p, "rewire_alpha", c.rewireAlpha);
        plugins.push_back(p);
    }
    Plugin* bare = scene.create("ColorCorrection");
    scene.setAColor(bare, "source_color", {0.25f, 0.64f, 1, 0.4f});
    scene.setInt(bare, "lightness_mode", 1);
    scene.setFloat(bare, "adv_contrast", 2);
    Plugin* standard = scene.create("ColorCorrection");
    scene.connect(standard, "texture_map", input);
    scene.begin();
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(cases[i].rewireAlpha);
        AColor lo, hi;
        colorOf(plugins[i])->getTexColorBounds(lo, hi);
        expectColorNear(lo, AColor(0, 0, 0, cases[i].lo));
        expectColorNear(hi, AColor(1, 1, 1, cases[i].hi));
    }
    AColor lo, hi;
    colorOf(bare)->getTexColorBounds(lo, hi);
    // Without a texture the alpha range shrinks to the source alpha, but the colour range stays 0
    // to 1 whatever the source colour is.
    EXPECT_EQ(lo, AColor(0, 0, 0, 0.4f));
    EXPECT_EQ(hi, AColor(1, 1, 1, 0.4f));
    EXPECT_EQ(colorOf(plugins[0])->getTexBumpVector(scene.context()), Vector(1, 2, 3));
    EXPECT_EQ(colorOf(bare)->getTexBumpVector(scene.context()), Vector());

    // The description carries the colour after the advanced contrast: the square roots of 0.25,
    // 0.64 and 1 are 0.5, 0.8 and 1, and the gamma line is 1 / 2. The standard mode writes no
    // gamma line, and its last line comes from the texture.
    expectGPUTexts({{bare, "OCL", 0, ""},
                    {bare, "MaterialDescriptor", 1, "color 0.5 0.8 1\ngamma 0.5\n"},
                    {standard, "MaterialDescriptor", 1, "color 0 0 0\nfixture color\n"}},
                   "color", "r");
}

}  // namespace
