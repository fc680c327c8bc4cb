// The listing tool's view of the pattern textures, compared as whole texts.
#include <string>

#include <gtest/gtest.h>

#include "textures/single/common/tests/OneTextureTestSupport.h"

namespace {

// Puts the tool's header line in front of the rows. The rows are appended as they are, so they
// must bring their own two-space indent and a newline after each row, including the last.
std::string listing(const char* plugin, const std::string& rows) {
    // The leading std::string makes the chain a string concatenation; two plain character pointers
    // cannot be added.
    return std::string("Parameters for plugin '") + plugin + "'\n" + rows;
}

// Each listing is compared as one exact text, so the order of the parameters, their types, printed
// defaults and descriptions are all part of the expectation. Adding, moving or rewording a
// parameter in a plug-in means changing the matching row here, and one differing character fails
// the whole comparison for that plug-in.
TEST(PatternListing, GradientsFalloffAndTiles) {
    // Three of the four textures begin with these rows, the common ones first and the mapped ones
    // after them. The order counts because the texts are compared from the start.
    const std::string mapped = commonRowsListing() + mappedRowsListing(0);
    // Neighbouring string literals are joined before the + is applied, so a description broken
    // over two source lines is still one row; only \n ends a row. The break must keep the space on
    // one side, as in "4:linear, " followed by "5:mapped". The two lists show no shared form:
    // positions prints a default of 0.5, while colors is marked as an unlimited list and prints
    // none. Spelling in names and descriptions is copied as the plug-in prints it.
    EXPECT_EQ(descdumpListing("TexGradRamp"),
              listing("TexGradRamp",
                      mapped +
                          "  positions: float = 0.5, positions of the given colors\n"
                          "  colors: acolor texture, unlimited list, the given colors\n"
                          "  texture_map: acolor texture, the texture used for mapped gradient ramp\n"
                          "  gradient_type: integer = 0, 0:four corner, 1:box, 2:diagonal, 3:lighting, 4:linear, "
                          "5:mapped, 6:normal, 7:pong, 8:radial, 9:spiral, 10:sweep, 11:tartan\n"
                          "  interpolation: integer = 1, 0:none, 1:linear, 2:expUp, 3:expDown, 4:smooth, 5:bump, "
                          "6:spike\n"
                          "  noise_amount: float = 0, Distortion noise amount\n"
                          "  noise_type: integer = 0, 0:regular, 1:fractal, 2:turbulence\n"
                          "  noise_size: float = 1, default = 1.0\n"
                          "  noise_phase: float = 0, default = 0.0\n"
                          "  noise_levels: float = 4, default = 4.0\n"
                          "  noise_treshold_low: float = 0, default = 0.0f\n"
                          "  noise_treshold_high: float = 0, default = 1.0f\n"
                          "  noise_smooth: float = 0, default = 0.0f\n"));
    // Whole-valued floats are printed without a decimal point, so noise_iterations reads "float =
    // 4" and only the type word tells it from an integer. The three colours are textures with a
    // plain colour as default, stepping from black through 0.5 grey to white, and their alpha of 1
    // is printed as the fourth component.
    EXPECT_EQ(descdumpListing("TexGradient"),
              listing("TexGradient",
                      mapped +
                          "  color1: acolor texture = AColor(0, 0, 0, 1), First color\n"
                          "  color2: acolor texture = AColor(0.5, 0.5, 0.5, 1), Middle color\n"
                          "  color3: acolor texture = AColor(1, 1, 1, 1), End color\n"
                          "  has_textures: bool = false, This affects bump mapping, following a peculiarity in the "
                          "3ds Max implementation\n"
                          "  middle: float = 0.5, Middle color position\n"
                          "  type: integer = 0, Gradient type (0 - linear, 1 - radial)\n"
                          "  noise_amount: float = 0, Noise amount\n"
                          "  noise_size: float = 1, Noise size\n"
                          "  noise_type: integer = 0, Noise type (0 - regular, 1 - fractal, 2 - turbulence)\n"
                          "  noise_iterations: float = 4, Noise iterations\n"
                          "  noise_phase: float = 0, Noise phase\n"
                          "  noise_low: float = 0, Noise low threshold\n"
                          "  noise_high: float = 1, Noise high threshold\n"
                          "  noise_smooth: float = 0, Threshold smoothing\n"));
    // This texture starts from the common rows alone, so the mapped prefix built above must not be
    // used for it. Two rows have a different shape: blend_output is an output and prints no
    // default, and use_blend_input has no description, so its row ends right after the value
    // without a comma. The default of color2 has alpha 0, unlike the opaque white of color1.
    EXPECT_EQ(descdumpListing("TexFalloff"),
              listing("TexFalloff",
                      commonRowsListing() +
                          "  color1: acolor texture = AColor(1, 1, 1, 1), First color\n"
                          "  color2: acolor texture = AColor(0, 0, 0, 0), Second color\n"
                          "  type: integer = 0, Type (0 - towards/away, 1 - perpendicular/parallel, 2 - Fresnel, "
                          "3 - shadow/light, 4 - distance blend)\n"
                          "  direction_type: integer = 0, Direction type (0 - viewZ, 1 - viewX, 2 - viewY, 3 - "
                          "explicit, 4 - localX, 5 - localY, 6 - localZ, 7 - worldX, 8 - worldY, 9 - worldZ)\n"
                          "  fresnel_ior: float = 1.6, IOR for the Fresnel falloff type\n"
                          "  dist_extrapolate: bool = false, Extrapolate for the distance blend falloff type\n"
                          "  dist_near: float = 0, Near distance for the distance blend falloff type\n"
                          "  dist_far: float = 100, Far distance for the distance blend falloff type\n"
                          "  explicit_dir: vector = Vector(0, 0, 1), Direction for the explicit direction type\n"
                          "  blend_output: output float texture, The blending amount, based on the parameters\n"
                          "  use_blend_input: bool = false\n"
                          "  blend_input: float texture = 0.5, If specified and use_blend_input is true, the final "
                          "blending amount will be taken from this texture\n"));
    // The pattern names are part of one description row although they span three source lines.
    // row_modify and column_modify are integers used as switches, so their defaults print as 0 and
    // not as false. The per_row and row_change pair and its column counterpart default to 1, which
    // is the value to expect here when nothing has been set.
    EXPECT_EQ(descdumpListing("TexTiles"),
              listing("TexTiles",
                      mapped +
                          "  color_mortar: acolor texture = AColor(0.7, 0.7, 0.7, 1), Mortar color\n"
                          "  color_tiles: acolor texture = AColor(0.6, 0.5, 0.4, 1), Tiles color\n"
                          "  horizontal_count: float = 1, Tiles horizontal count\n"
                          "  vertical_count: float = 1, Tiles vertical count\n"
                          "  color_variance: float = 0, Color variance\n"
                          "  horizontal_gap: float = 0, Horizontal gap between tiles\n"
                          "  vertical_gap: float = 0, Vertical gap between tiles\n"
                          "  pattern_type: integer = 0, Tiles pattern: 0-Custom Tiles, 1-Running Bond, 2-Common "
                          "Flemish Bond, 3-English Bond, 4-1/2 Running Bond, 5-Stack Bond, 6-Fine Running Bond, "
                          "7-Fine Stack Bond\n"
                          "  line_shift: float = 0.5, Line shift\n"
                          "  random_shift: float = 0, Random shift\n"
                          "  edge_roughness: float = 0, Edge roughness\n"
                          "  holes: integer = 0, Holes\n"
                          "  random_seed: integer = 0, Random seed\n"
                          "  fade_variance: float = 0, Fade variance\n"
                          "  row_modify: integer = 0, if 1 - custom row parameters\n"
                          "  column_modify: integer = 0, if 1 - custom column parameters\n"
                          "  per_row: integer = 1, every per_row row is modified by corresponding change value\n"
                          "  row_change: float = 1, row change value modifying the number of tiles in affected "
                          "rows\n"
                          "  per_column: integer = 1, every per_column column is modified by corresponding change "
                          "value\n"
                          "  column_change: float = 1, column change value modifying the number of tiles in "
                          "affected columns\n"));
}

}  // namespace
