// Each node (and the fluids, hair, vertex colour textures and materials with parameters of
// kinds the nodes lack) as the parameter listing tool shows it: names, types, defaults and help
// texts.
#include <string>

#include <gtest/gtest.h>

#include "textures/single/common/tests/OneTextureTestSupport.h"

namespace {

// One expected listing. The rows hold just the part after the header line, since the test puts the
// header with the plugin name in front of them itself; a new entry must not repeat it.
struct Listing {
    // Used twice: as the argument of descdumpListing and as the quoted name in the expected
    // header.
    const char* plugin;
    // Compared character by character. Each row starts with two spaces and ends with a newline,
    // the last one included; an empty string, as for TexMayaHairColor, means that the header alone
    // is expected.
    const char* rows;
};

// A row reads name, type, then the default after an equals sign and the help text after a comma,
// where the listing shows them: "gamma" of MayaGamma has help but no default, "fade" of
// MtlStreakFade has both. Adjacent literals join into one string, so a literal without a final
// newline continues in the next one: "Less " and "than; 5" give "Less than; 5" on one line, and
// the space before the break has to stay. The order of rows within an entry matters, the order of
// the entries does not.
const Listing listings[] = {
    {"MayaMultiplyDivide",
     "  color1: acolor texture, First color\n"
     "  color2: acolor texture, Second color\n"
     "  operation: integer = 1, Operation (1 - multiply, 2 - divide, 3 - power)\n"
     "  color: output acolor texture, The resulting color\n"},
    {"MayaGamma",
     "  input: acolor texture, The input color\n"
     "  gamma: acolor texture, Gamma values\n"
     "  color: output acolor texture, The resulting color\n"},
    {"TexPlusMinusAverage",
     "  operation: integer = 1, 0 - No operation; 1 - Sum; 2 - Subtract from first; 3 - Average\n"
     "  input1D: plugin, unlimited list\n"
     "  input2D: plugin, unlimited list\n"
     "  input3D: plugin, unlimited list\n"
     "  output1D: output float texture\n"
     "  output2D: output acolor texture\n"
     "  output3D: output acolor texture\n"},
    {"TexSetRange",
     "  value: acolor texture\n  oldMin: acolor texture\n  oldMax: acolor texture\n  newMin: acolor texture\n"
     "  newMax: acolor texture\n  color: output acolor texture\n"},
    {"TexRGBToHSV", "  inRgb: acolor texture\n  color: output acolor texture\n"},
    {"TexHSVToRGB", "  inHsv: acolor texture\n  color: output acolor texture\n"},
    {"TexLuminance", "  input: acolor texture\n  luminance: output float texture\n"},
    {"TexColorAndAlpha", "  color_input: acolor texture\n  alpha_input: float texture\n"},
    {"TexMayaConversion",
     "  input: float texture\n  conversion_factor: float = 1\n  output: output float texture\n"},
    {"TexCondition2",
     "  operation: integer = 0, 0 : Equal; 1 : Not equal; 2 : Greater than; 3 : Greater or equal; 4 : Less "
     "than; 5 : Less or equal\n"
     "  first_term: float texture = 0\n"
     "  second_term: float texture = 0\n"
     "  color_if_true: acolor texture = AColor(0, 0, 0, 1)\n"
     "  color_if_false: acolor texture = AColor(1, 1, 1, 1)\n"},
    {"TexVectorProduct",
     "  operation: integer = 1, Operation (0 - No operation, 1 - Dot Product, 2 - Cross Product, 3 - Vector "
     "Matrix Product, 4 - Point Matrix Product)\n"
     "  input1: acolor texture\n"
     "  input2: acolor texture\n"
     "  transform: transform texture\n"
     "  normalize: bool = false, When this is true the output vector will be normalized (in case of dot "
     "product, the input vectors are normalized before the operation)\n"
     "  color: output acolor texture\n"},
    {"TexVectorToColor", "  input: vector texture\n  color: output acolor texture\n"},
    {"TexDistanceBetween",
     "  point1: acolor texture\n  point2: acolor texture\n  transform1: transform texture\n"
     "  transform2: transform texture\n  distance: output float texture\n"},
    {"FloatToTex", "  input: float texture = 0\n"},
    {"TexUVWGenToTexture", "  input: plugin\n"},
    {"TransformToTex", "  input: transform texture\n"},
    {"TexMayaFluidTransformed",
     "  object_to_world: transform, list of 1 elements, The transformation from object(texture) space to world "
     "space.\n"
     "  fluid_tex: plugin, The base texture. Should support the EXT_MAYA_FLUID_TEXTURE interface.\n"
     "  fluid_value_scale: float = 1, Multiplier for the value taken from fluid_tex.\n"
     "  noise_tex_on: bool = false, Is the built-in noise enabled ?\n"
     "  noise_tex: acolor texture, The fluid's built-in noise.\n"
     "  noise_gain: float texture = 0, Tells how much of the noise should be blended with the grid/gradient "
     "values.\n"
     "  noise_size_x: float = 1, The X size of the fluid container.\n"
     "  noise_size_y: float = 1, The Y size of the fluid container.\n"
     "  noise_size_z: float = 1, The Z size of the fluid container.\n"},
    {"TexQuilFurSampler",
     "  distance_along_strand: output float texture, Distance along the hair strand where the intersection "
     "occurred, in the [0,1] range.\n"},
    {"TexMayaHairColor", ""},
    {"TexMeshVertexColor",
     "  colors: color, unlimited list\n  alphas: float, unlimited list\n  faces: integer, unlimited list\n"},
    {"TexVertexColorDirect", "  color_set_name: string = \"\"\n  default_color: acolor texture = AColor(0, 0, 0, 1)\n"},
    {"MayaMtlMatte",
     "  mode: integer = 2, The matte mode (0 - black hole; 1 - solid matte; 2 - opacity gain; 3 - solid alpha)\n"
     "  base_mtl: plugin, Base material\n"
     "  matte_opacity: float texture, Matte opacity (0 is transparent; 1 is opaque or normal)\n"
     "  alpha_transparency: float texture, Alpha transparency (used only in mode 3)\n"},
    {"MtlStreakFade", "  base_mtl: plugin, Base material\n  fade: float = 1, 1.0f - no fade, < 1.0f - fade\n"},
};

// Compares the complete text, so a renamed parameter, another default, a reworded help text or a
// changed parameter order in a node makes its entry fail until the table is changed with it. For
// TexRGBToHSV the expected text is the header and two rows, "inRgb" and "color".
TEST(MayaNodeListing, EveryNodeAsItsDescriptionGivesIt) {
    // EXPECT_EQ does not end the test, so one run reports all entries that differ. The expected
    // text has to begin with a std::string, because two plain character pointers can't be joined
    // with +.
    for (const Listing& l : listings)
        EXPECT_EQ(descdumpListing(l.plugin), std::string("Parameters for plugin '") + l.plugin + "'\n" + l.rows);
}

}  // namespace
