// The listing tool's view of each plug-in: parameters in registration order with types,
// defaults and help texts, compared as whole texts.
#include <string>

#include <gtest/gtest.h>

#include "textures/single/common/tests/OneTextureTestSupport.h"

namespace {

// Compares the text descdumpListing returns for a plug-in with one put together here from a header
// line and literal parameter rows. listing() supplies the header; each test supplies the rows,
// from a table or as one long expression. A row holds a name, a type, an optional default after an
// equals sign and an optional help text after a comma. Because the whole text is compared at once,
// a renamed, moved, added or dropped parameter fails the test, and so does a changed default or a
// single changed character of help.
std::string listing(const char* plugin, const std::string& rows) {
    // The literal is wrapped in std::string first because two character pointers cannot be added.
    // The rows bring their own indentation and final newline.
    return std::string("Parameters for plugin '") + plugin + "'\n" + rows;
}

// The two colour rows of TexMix, placed between the shared rows and its mix rows. The defaults
// differ: white for color1, black with zero alpha for color2.
const std::string colorPair =
    "  color1: acolor texture = AColor(1, 1, 1, 1), First color\n"
    "  color2: acolor texture = AColor(0, 0, 0, 0), Second color\n";

TEST(TexMaxListing, AdaptersAndCombiners) {
    struct Case {
        const char* plugin;
        // Owns its text, because the TexMix and TexCompMax entries are built with + at run time; a
        // plain character pointer would be left pointing into a destroyed temporary.
        std::string rows;
    };
    // Adjacent literals are joined at compile time, so a long row may be split over two source
    // lines, as texture_clamp and operator are, and the newline has to be written out. A row
    // without a default goes from its type straight to the comma, as TexColorToFloat's input does,
    // whereas TexFloatToColor's input shows = 0. A row without help ends after the default, as
    // both ColorTextureToMono rows do.
    const Case cases[] = {
        {"TexColorToFloat", "  input: acolor texture, The color value\n"},
        {"TexFloatToColor", "  input: float texture = 0, The float value\n"},
        {"TexRGBMultiplyMax",
         "  color_a: acolor texture = AColor(1, 1, 1, 1), The first texture\n"
         "  color_b: acolor texture = AColor(1, 1, 1, 1), The second texture\n"
         "  alpha_mode: integer = 2, Alpha mode (0 - from color_a, 1 - from color_b, 2 - multiply\n"},
        {"TexRGBTintMax",
         "  texture: acolor texture = AColor(1, 1, 1, 1), The texture\n"
         "  red: color = Color(1, 0, 0), The red color\n"
         "  green: color = Color(0, 1, 0), The green color\n"
         "  blue: color = Color(0, 0, 1), The blue color\n"},
        {"TexCombineColor",
         "  color: color = Color(0, 0, 0), The color value\n"
         "  texture: acolor texture = AColor(1, 1, 1, 1), The texture\n"
         "  texture_multiplier: float = 1, The texture multiplier (blends between the value and the texture)\n"
         "  result_invert: bool = false, true to invert the result\n"},
        {"TexCombineFloat",
         "  value: float = 0, The scalar value\n"
         "  texture: acolor texture = AColor(0, 0, 0, 1), The texture\n"
         "  texture_multiplier: float = 1, The texture multiplier (blends between the value and the texture)\n"
         "  texture_clamp: bool = false, true if the texture should be clamped to 1 from above (it is always "
         "clamped to 0 from below)\n"},
        {"TexCombineColorLightMtl",
         "  color: color = Color(0, 0, 0), The color value\n"
         "  texture: acolor texture = AColor(1, 1, 1, 1), The texture\n"
         "  result_multiplier: float = 1, A multiplier for the final result\n"},
        {"TexMaskMax",
         "  texture: acolor texture = AColor(1, 1, 1, 1), The base texture\n"
         "  mask: acolor texture = AColor(1, 1, 1, 1), The mask texture\n"
         "  invert_mask: bool = false, true to invert the mask\n"},
        {"TexMix", commonRowsListing() + colorPair +
                       "  mix_map: acolor texture = AColor(0.5, 0.5, 0.5, 1), Mix amount texture\n"
                       "  mix_amount: float = 0, Mix amount\n"
                       "  transition_upper: float = 0.7, Transition zone - upper\n"
                       "  transition_lower: float = 0.3, Transition zone - lower\n"
                       "  use_curve: integer = 0, If true the blend curve is used\n"},
        {"TexCompMax", commonRowsListing() +
                           "  sourceA: acolor texture, Left hand side texture.\n"
                           "  sourceB: acolor texture, Right hand side texture.\n"
                           "  operator: integer = 0, 0:Add, 1:Subtract, 2:Difference, 3:Multiply, 4:Divide, "
                           "5:Minimum, 6:Maximum\n"},
        {"ColorTextureToMono",
         "  value: float = 0\n"
         "  color_texture: acolor texture = AColor(0, 0, 0, 0)\n"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every plug-in that
    // differs. The header in the expected text tells which one it was.
    for (const Case& c : cases) EXPECT_EQ(descdumpListing(c.plugin), listing(c.plugin, c.rows));
}

// The groups in this list differ in small ways that are easy to level out by mistake. The hue
// offset is a plain float in both the hsl and hsv groups, while the other offsets and the gains
// are float textures. The hue gain defaults to 0, but the saturation, lightness and value gains
// default to 1. Up to pre_clamp_normalize the rows have help; after the hsl_on row begins the
// rest, just the four channel rows do.
TEST(TexMaxListing, ColorCorrect) {
    // Help shared by the four channel rows. It starts with the comma that separates default from
    // help and ends the row with a newline, so it can be added directly after the default.
    const std::string codes =
        ", 0-red, 1-green, 2-blue, 3-alpha, 4-intensity, 5-in_red, 6-in_green, 7-in_blue, 8-in_alpha, "
        "9-in_intensity, 10-hsl_hue, 11-hsl_saturation, 12-hsl_lightness, 13-hsv_hue, 14-hsv_saturation, "
        "15-hsv_value\n";
    EXPECT_EQ(descdumpListing("ColorCorrect"),
              listing("ColorCorrect",
                      "  source_color: acolor = AColor(0, 0, 0, 0), Source color\n"
                      "  texture_map: acolor texture, The texture being color corrected\n"
                      "  preprocess: bool = false, true to enable preprocessing\n"
                      "  pre_brightness: float = 0, Added to the texture brightness\n"
                      "  pre_contrast: float = 1, Contrast\n"
                      "  pre_gamma: float = 1, Gamma\n"
                      "  pre_mono: bool = false, true to convert to grayscale\n"
                      "  pre_invert: bool = false, true to invert the input color\n"
                      "  pre_unmult_alpha: bool = false, true to unmultiply alpha\n"
                      "  pre_clamp: bool = false, true to clamp the input color\n"
                      "  pre_clamp_min: float = 0, low clamp value\n"
                      "  pre_clamp_max: float = 1, high clamp value\n"
                      "  pre_clamp_normalize: bool = false, true to normalize the clamped input to 0.0-1.0\n"
                      "  hsl_on: bool = false\n"
                      "  hsl_hue_offset: float = 0\n"
                      "  hsl_hue_gain: float texture = 0\n"
                      "  hsl_saturation_offset: float texture = 0\n"
                      "  hsl_saturation_gain: float texture = 1\n"
                      "  hsl_lightness_offset: float texture = 0\n"
                      "  hsl_lightness_gain: float texture = 1\n"
                      "  hsv_on: bool = false\n"
                      "  hsv_hue_offset: float = 0\n"
                      "  hsv_hue_gain: float texture = 0\n"
                      "  hsv_saturation_offset: float texture = 0\n"
                      "  hsv_saturation_gain: float texture = 1\n"
                      "  hsv_value_offset: float texture = 0\n"
                      "  hsv_value_gain: float texture = 1\n"
                      "  rgba_on: bool = false\n"
                      "  red_channel: integer = 0" + codes +
                      "  red_offset: float texture = 0\n"
                      "  red_gain: float texture = 1\n"
                      "  green_channel: integer = 0" + codes +
                      "  green_offset: float texture = 0\n"
                      "  green_gain: float texture = 1\n"
                      "  blue_channel: integer = 0" + codes +
                      "  blue_offset: float texture = 0\n"
                      "  blue_gain: float texture = 1\n"
                      "  alpha_channel: integer = 0" + codes +
                      "  alpha_offset: float texture = 0\n"
                      "  alpha_gain: float texture = 1\n"
                      "  premultiply_new_alpha: bool = false\n"
                      "  postprocess: bool = false\n"
                      "  post_mono: bool = false\n"
                      "  post_invert: bool = false\n"
                      "  post_clamp: bool = false\n"
                      "  post_clamp_min: float = 0\n"
                      "  post_clamp_max: float = 1\n"
                      "  post_clamp_normalize: bool = false\n"));
}

// The rewiring defaults differ per channel here: 0, 1, 2 and 3, which the code list below reads as
// red, green, blue and alpha, so each channel starts out as itself.
TEST(TexMaxListing, ColorCorrection) {
    // Kept apart from the list in the ColorCorrect test because the codes agree just from 0 to 3.
    // Code 4 is intensity there and redinv here, so one shared string would be wrong for one of
    // the two.
    const std::string codes =
        ", 0-red, 1-green, 2-blue, 3-alpha, 4-redinv, 5-greeninv, 6-blueinv, 7-alphainv, 8-monochrome, 9-One, "
        "10-Zero\n";
    // The rewiring defaults stay in the row literals, outside codes, because they change from row
    // to row. A default quoted inside a help text, as for contrast, is plain text and is compared
    // separately from the printed = 1.
    EXPECT_EQ(descdumpListing("ColorCorrection"),
              listing("ColorCorrection",
                      "  source_color: acolor = AColor(0, 0, 0, 0), Source color\n"
                      "  texture_map: acolor texture, The texture being color corrected\n"
                      "  rewire_red: integer = 0" + codes +
                      "  rewire_green: integer = 1" + codes +
                      "  rewire_blue: integer = 2" + codes +
                      "  rewire_alpha: integer = 3" + codes +
                      "  hue_shift: float = 0, added to the color hue\n"
                      "  saturation: float = 0, added to the color saturation\n"
                      "  hue_tint: acolor = AColor(0, 0, 0, 0), Hue tint\n"
                      "  tint_strength: float = 0, default = 0\n"
                      "  brightness: float = 0, default = 0.0 - value is added to the texture brightness\n"
                      "  contrast: float = 1, default = 1.0f\n"
                      "  lightness_mode: integer = 0, Lightness mode (0 - standard, 1 - advanced)\n"
                      "  adv_brightness: float = 1, Color multiplier\n"
                      "  adv_contrast: float = 1, Color contrast\n"
                      "  adv_base: float = 1, Contrast base\n"
                      "  adv_offset: float = 0, Color offset\n"
                      "  adv_use_red: bool = false, true to use the red component ov the adv_rgb_* parameters\n"
                      "  adv_use_green: bool = false, true to use the green component ov the adv_rgb_* parameters\n"
                      "  adv_use_blue: bool = false, true to use the blue component ov the adv_rgb_* parameters\n"
                      "  adv_rgb_brightness: color = Color(1, 1, 1), Color multiplier rgb\n"
                      "  adv_rgb_contrast: color = Color(1, 1, 1), Color contrast rgb\n"
                      "  adv_rgb_base: color = Color(1, 1, 1), Contrast base rgb\n"
                      "  adv_rgb_offset: color = Color(0, 0, 0), Color offset rgb\n"));
}

}  // namespace
