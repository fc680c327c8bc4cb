// quil_TexXSI as the core sees it: library descriptor, descriptors in enumeration order, and
// the listing of each plug-in.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/plugin/PluginDesc.h"
#include "platform/os/DynamicLibrary.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

namespace {

// The path is used twice, once to load the library and once to read its exported symbols, so both
// checks look at the same file. QUIL_PLUGIN_DIR must expand to something a std::string can be
// built from; the explicit std::string is there because two plain character strings cannot be
// joined with +.
const std::string libraryPath = std::string(QUIL_PLUGIN_DIR) + "/quil_TexXSI.so";

// Collects what enumPluginDescs hands out, in the order of arrival. The test compares this order
// position by position with its table, so the callback must neither filter nor sort.
struct CollectDescs final : EnumPluginDescCallback {
    int operator()(PluginDesc* desc) override {
        descs.push_back(desc);
        // Returns 1 for each descriptor; the test then requires that every one of the 31 has
        // arrived, so a value that ended the enumeration early would show up as a size mismatch.
        return 1;
    }
    // Borrowed pointers: the collector never deletes them. They belong to the loaded library and
    // must not be followed once unloadLibrary has run.
    std::vector<PluginDesc*> descs;
};

// Walks the route a host takes: load the library, look up its one entry point, enumerate the
// descriptors, create and delete a plug-in from each, unload. The order matters, because the
// descriptors and the plug-ins run code that lives in the library, so nothing obtained from it may
// be used after the unload.
TEST(TexXSILibrary, DescriptorsInReverseRowOrder) {
    QUtils::os::LibraryHandle lib = QUtils::os::loadLibrary(libraryPath.c_str());
    // ASSERT rather than EXPECT, since the symbol lookup below needs a real handle. The streamed
    // error text is evaluated only when the check fails.
    ASSERT_NE(lib, nullptr) << QUtils::os::lastLibraryErrorText();
    // The symbol is looked up by its plain name, so the cast is the only place that states its
    // signature. The compiler cannot check it against the library: if the entry point ever changes
    // its return type or takes arguments, this line must be changed by hand.
    auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(QUtils::os::findSymbol(lib, "getLibDesc"));
    ASSERT_NE(getLibDesc, nullptr);
    // The library descriptor is borrowed as well; the test calls it but does not delete it.
    PluginLibDesc* libDesc = getLibDesc();
    EXPECT_STREQ(libDesc->getLibName(), "XSITex");
    EXPECT_STREQ(libDesc->getLibDescription(), "Softimage XSI - specific shaders");

    // One expected descriptor. Its position in the table counts as much as its fields, because row
    // i is compared with the i-th descriptor collected.
    struct Row {
        const char* name;
        uint64_t id;
        InterfaceID extra;  // the one interface accepted besides 0x7776FFFF; 0 for none
    };
    // The volumetric ID needs more than 32 bits, so InterfaceID has to be a wider type. Cut to its
    // low 32 bits it would be 0x05072410, a value the loop below tests separately.
    const InterfaceID texture = 0x77780002, floatTexture = 0x7782F8E5, volumetric = 0x2005072410ULL;
    // The names are compared character by character, so spellings such as
    // TexDisplacacementRestrict and the lower-case start of texXSIColor2Vector must stay as the
    // library reports them. A new plug-in needs a row at the place where the enumeration delivers
    // it, the literal 31 below raised, and an entry in one of the listing tests; no check here
    // notices if that last entry is left out.
    const Row rows[] = {{"TexXSIMulti", 2008110452, floatTexture},
                        {"TexXSIIntensity", 2008041244, 0},
                        {"TexXSINormalMap", 2008121932, 0},
                        {"TexXSISnow", 2008102300, 0},
                        {"TexXSIFalloff", 2008041801, 0},
                        {"TexXSIFlagstone", 2008053001, 0},
                        {"TexXSIColorMix", 2008072550, 0},
                        {"TexXSIRipple", 2008060601, 0},
                        {"texXSIColor2Vector", 2009082112, 0},
                        {"texXSIColor2Alpha", 2009040833, 0},
                        {"TexXSIScalar2Color", 2008021428, 0},
                        {"TexColor2Scalar", 2008090815, floatTexture},
                        {"TexBillboardParticle", 2008111056, 0},
                        {"TexXSIColorCorrection", 2008112750, 0},
                        {"TexParticleShape", 2008111407, 0},
                        {"TexXSIFabric", 2008061601, 0},
                        {"TexXSIVein", 2008052701, 0},
                        {"TexDisplacacementRestrict", 2008052854, floatTexture},
                        {"TexInterpLinear", 2008033150, floatTexture},
                        {"TexScalarMathBasic", 2008030757, floatTexture},
                        {"TexXSILayered", 2008040248, texture},
                        {"TexXSIBitmap", 2008013019, texture},
                        {"TexXSIGradient", 2007102219, 0},
                        {"TexXSIWood", 2007121400, 0},
                        {"volumeXSIMulti", 2009042405, volumetric},
                        {"TexSurfIncidence", 2008020819, floatTexture},
                        {"TexXSIRock", 2008010401, 0},
                        {"xsiUVWGenEnvironment", 2009061543, texture},
                        {"TexColor8Mix", 2007112600, 0},
                        {"TexXSICell", 2008010300, 0},
                        {"xsiUVWGenChannel", 2009041481, texture}};
    const int count = int(sizeof(rows) / sizeof(rows[0]));
    // With a null callback the call only reports the number of descriptors. The 31 is written out
    // instead of using count, so that a row lost from the table together with its plug-in still
    // fails here.
    EXPECT_EQ(libDesc->enumPluginDescs(nullptr), 31);
    CollectDescs collect;
    // The same call with a callback must return the same number, and the collector must really
    // have been called that often.
    EXPECT_EQ(libDesc->enumPluginDescs(&collect), count);
    // Has to stop the test on failure: the loop indexes descs with the table's row numbers and
    // would read past the end of a shorter vector.
    ASSERT_EQ(int(collect.descs.size()), count);
    for (int i = 0; i < count; ++i) {
        PluginDesc* desc = collect.descs[i];
        // Adds the row's name to any failure reported in this pass, which would otherwise show
        // only the line and the values.
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(desc->getName(), rows[i].name);
        EXPECT_EQ(desc->getPluginID(), rows[i].id);
        // Required of every row, whatever its kind: the volume and UVW generator descriptors must
        // accept this ID just as the textures do.
        EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
        // Each row is tried against all four IDs, so wrongly accepted interfaces fail as well as
        // missing ones. With extra 0 none of the four matches and all must be refused. For
        // volumeXSIMulti only the full 0x2005072410 may be accepted; its low half 0x05072410 must
        // be refused, which catches an ID narrowed to 32 bits on the way. The comparison with 0
        // turns the returned value into a bool before it is compared with the expected one.
        for (InterfaceID id : {texture, floatTexture, volumetric, volumetric & 0xFFFFFFFFu})
            EXPECT_EQ(desc->supportsInterface(id) != 0, id == rows[i].extra);
        // newPlugin gives the plug-in part, which answers the interface of the row's kind.
        Plugin* plugin = desc->newPlugin(nullptr);
        // Stops the test before the null pointer could be used for getInterface below.
        ASSERT_NE(plugin, nullptr);
        // Only the float texture and volumetric rows are asked for their interface. Rows of the
        // texture kind, such as TexXSILayered and TexXSIBitmap, and rows with extra 0 are covered
        // by the non-null check alone.
        if (rows[i].extra == floatTexture || rows[i].extra == volumetric) {
            EXPECT_NE(plugin->getInterface(rows[i].extra), nullptr);
        }
        // The plug-in goes back to the descriptor that made it, not to a plain delete in the
        // test's own module, and this has to happen while the library is still loaded.
        desc->deletePlugin(plugin);
    }
    // By now every plug-in has been deleted. From here on lib, libDesc and the collected
    // descriptors are stale, although the variables are still in scope.
    EXPECT_TRUE(QUtils::os::unloadLibrary(lib));
    // Works from the path, not the handle, so it can follow the unload. The set must match
    // exactly: a missing getLibDesc fails, and so does any additional symbol that becomes visible,
    // for instance a helper that loses its hidden visibility.
    EXPECT_EQ(exportedSymbols(libraryPath), std::set<std::string>{"getLibDesc"});
}

// Covers thirteen plug-ins whose listing has the same shape: a title line, the common rows, the
// mapped rows, then the plug-in's own rows. Together with the sixteen in NodeListings and the two
// generators, each of the 31 descriptors in the table above has its listing checked once.
TEST(TexXSILibrary, Listings) {
    struct Listing {
        const char* plugin;
        // Passed on to mappedRowsListing; 0, 1 and 2 occur here. It is the registration flags
        // value, not a number of rows, so 0 does not mean that the mapped rows are left out. A
        // plug-in without them belongs in NodeListings, which can leave that part away.
        int mappedRows;
        // The text after the shared rows: two spaces of indent and a closing newline for each row.
        // A row reads name, type, default, description; textures show no default, and a list shows
        // its length in place of one, as invert_direction does with "list of 1 elements".
        const char* ownRows;
    };
    // The whole text is compared, so row order counts: TexXSIFlagstone lists color2 before color1.
    // Unusual punctuation and spaces before a line end are part of the expected text too. Escapes
    // such as \x92 stand for one byte each. A hex escape swallows every hex digit after it, so if
    // the next letter is a to f, or a digit, the literal has to be split there; in "gradient\x92s"
    // the s ends it.
    const Listing listings[] = {
        {"TexXSICell", 0,
         "  cells_color_tex: acolor texture\n"
         "  background_color_tex: acolor texture\n"},
        {"TexXSIRock", 2,
         "  color1_tex: acolor texture\n"
         "  color2_tex: acolor texture\n"
         "  grain_size: float = 0.01\n"
         "  diffusion: float = 1\n"
         "  mix_ratio: float = 0.5\n"},
        {"TexXSIWood", 0,
         "  filler_color_tex: acolor texture\n"
         "  vein_color_tex: acolor texture\n"
         "  vein_spread: float = 0.25\n"
         "  grain_color_tex: acolor texture\n"
         "  grain_bias: float = 0.5\n"
         "  grain_size: float = 0.5\n"
         "  grain_density: float = 0.5\n"
         "  wobbly_struct: bool = true\n"
         "  age: float = 50\n"
         "  layer_size: float = 0.05\n"
         "  randomness: float = 0.5\n"
         "  center_u: float = 0.5\n"
         "  center_v: float = -0.5\n"
         "  ratio: float = 0.35\n"
         "  complexity: float = 0.35\n"
         "  u_amp: float = 0\n"
         "  v_amp: float = 0\n"
         "  frequency: vector = Vector(1, 1, 1)\n"
         "  absolute: bool = false\n"},
        {"TexXSIVein", 2,
         "  color1: acolor texture\n"
         "  color2: acolor texture\n"
         "  complexity: float = 2\n"
         "  thickness: float = 0.5\n"
         "  falloff: float = 0.5\n"
         "  sharpness: float = 0.5\n"
         "  intensity: float = 1\n"
         "  time: float = 0\n"},
        {"TexXSIFabric", 2,
         "  uthread_color: acolor texture\n"
         "  vthread_color: acolor texture\n"
         "  gap_color: acolor texture\n"
         "  uthread_width: float = 0.5\n"
         "  vthread_width: float = 0.5\n"
         "  u_wave: float = 0.5\n"
         "  v_wave: float = 0.5\n"
         "  randomness: float = 0.5\n"
         "  width_variation: float = 0.5\n"
         "  bright_variation: float = 0.5\n"},
        {"TexXSIRipple", 2,
         "  color1: acolor texture\n"
         "  color2: acolor texture\n"
         "  Amplitude: float = 1\n"
         "  Origin: vector = Vector(-1, -1, 0)\n"
         "  Time: float = 1\n"
         "  Frequency: float = 10\n"
         "  Decay: float = 0\n"
         "  Group_Velocity: float = 0\n"
         "  Phase_Velocity: float = 0\n"
         "  Spread_Start: float = 1\n"
         "  Spread_Rate: float = 0\n"},
        {"TexXSIFlagstone", 0,
         "  color2: acolor texture\n"
         "  color1: acolor texture\n"
         "  mortar_width: float = 0.05\n"},
        {"TexXSISnow", 0,
         "  snow_col: acolor texture\n"
         "  surface_col: acolor texture\n"
         "  threshold: float = 0.9\n"
         "  depth_decay: float = 5\n"
         "  thickness: float = 0.7\n"
         "  randomness: float = 0.5\n"
         "  rand_freq: float = 15\n"},
        {"TexXSIGradient", 0,
         "  color1: acolor texture\n  color2: acolor texture\n  color3: acolor texture\n  color4: acolor texture\n"
         "  color5: acolor texture\n  color6: acolor texture\n  color7: acolor texture\n  color8: acolor texture\n"
         "  pos_color1: float = 0\n  pos_color2: float = 1\n  pos_color3: float = -1\n  pos_color4: float = -1\n"
         "  pos_color5: float = -1\n  pos_color6: float = -1\n  pos_color7: float = -1\n  pos_color8: float = -1\n"
         "  gradient_type: integer = 0, Gradient type: 0 (Vertical), 1(Horizontal), 2(Radial Wave), 3(RadialRainbow), "
         "4(DiagonalDown), 5(DiagonalUp)\n"
         "  invert_direction: bool, list of 1 elements, Inverts gradient directions if true\n"
         "  clip: bool = false, If true, the gradient ends at the edge of the outermost color. Otherwise the "
         "outermost color bleeds over the untextured portion of the object\n"
         "  alpha_output: bool = false, If true, copies the gradient\x92s alpha channel into the RGB channels, "
         "creating a grayscale image.\n"
         "  alpha_factor: float texture, Determines the factor by which the Alpha is multiplied when it is copied "
         "into the RGB channels\n"
         "  input: float = -1, Especially for XSI Gradient Mixer, when input type is scalar\n"},
        {"TexXSIBitmap", 1,
         "  bitmap: plugin\n"
         "  hue: float = 0, Controls a 360 degrees hue shift through HLS color space spectrum without modifying the "
         "intensity or saturation of the color.\n"
         "  saturation: float = 100, Adjusts the saturation or amount of \x93pigment\x94 in a color.\n"
         "  gain: float = 100, Increases and decreases the contrast levels between light and dark colors. 0.5 = no "
         "change in contrast.\n"
         "  brightness: float = 0, Controls the brightness of the image clip. A negative value darkens the image "
         "and a positive value brightens it.\n"
         "  rgba_to_grayscl: bool = false, If true, converts the image to a gray scale (black and white) image.\n"
         "  flip_u: bool = false, Flip horizontal\n"
         "  flip_v: bool = false, Flip vertical\n"
         "  enable_effects: bool = false, Enable effects\n"
         "  exposure: float = 0, HDR exposure\n"},
        {"TexParticleShape", 0,
         "  clr_txt: acolor texture, Color texture, the particles'color\n"
         "  Falloff: integer = 0, Falloff Type - None(0), Linear(1), Square(2), Smooth(3), Cubic(4), Gaussian(5), "
         "User-defined(6)\n"
         "  FalloffX: float = 0.5\n  FalloffY: float = 0.5\n"
         "  FalloffRGB: integer = 0\n  FalloffAlpha: integer = 1\n"
         "  FalloffRGBInvert: integer = 0\n  FalloffAlphaInvert: integer = 0\n"
         "  FalloffStart: float = 0\n  FalloffEnd: float = 1\n  Exponent: float = 3\n  GaussRate: float = 1\n"
         "  Shape: integer = 0, Shape - None(0), Step(1), Sine(2), Star3), Beam(4), Symmetry(5), Noise(6), "
         "Turbulence(7), Fractal(8)\n"
         "  ShapeX: float = 0.5\n  ShapeY: float = 0.5\n"
         "  ShapeRGB: integer = 0\n  ShapeAlpha: integer = 1\n"
         "  ShapeRGBInvert: integer = 0\n  ShapeAlphaInvert: integer = 0\n"
         "  StepWidth: float = 0.4\n  SineScale: float = 11\n  StarBranches: float = 4\n  BeamWidth: float = 0.02\n"
         "  SymmetryWidth: float = 0.2\n  NoiseTime: float = 0\n  NoiseScale: float = 1\n"
         "  TurbTime: float = 0\n  TurbScale: float = 1\n  TurbLoFreq: float = 1\n  TurbHiFreq: float = 4\n"
         "  FracTime: float = 0\n  FracScale: float = 0.4\n  FracWeight: float = 0.5\n  FracGranular: float = 1\n"
         "  FracOctave: integer = 4\n"},
        {"TexBillboardParticle", 0,
         "  clr_txt: acolor texture, Color texture, the particles'color\n"
         "  NormalType: integer = 0, Surface Normal Type: Billboard or Spherical\n"
         "  Direction: integer = 0, Face Direction: Camera, Incoming ray, Camera and Lights, Use Rotation\n"
         "  TextureSpace: integer = 0, Planar, Particle\x92s Local Space, Cloud\x92s Local Space, World Space\n"
         "  Shape: integer = 0, Shape: Square, Rectangular or Circular\n"
         "  FollowVelocity: integer = 0, Particle billboard rotates in the direction of the velocity. This is "
         "disabled if the billboard Face Direction is set to Use Rotation\n"
         "  SelfShadow: float = 1, Shadows cast by the particles onto themselves are attenuated by this factor\n"
         "  UseShading: integer = 0, Applies a simple shading model to the particles. If not selected, only shadows "
         "are calculated, and the particles are still visible even if no lights are applied to the cloud.\n"
         "  AmbientType: integer = 0, % of Base Color (particle type color), Use Ambient Color (the values of the "
         "Color sliders below), or None.\n"
         "  AmbienceClr: acolor texture, Ambience colour\n"
         "  AmbientClr: acolor texture, Ambient colour\n"
         "  AmbientPart: float = 1, Ambient % of base\n"
         "  SpecularType: integer = 0, Specular type (0 = none, 1 = colour, 2 = % of base \n"
         "  SpecularClr: acolor texture, Specular colour\n"
         "  SpecularPart: float = 1, Specular % of base\n"
         "  SpecularCoeff: float = 1, Specular coeff\n"
         "  IrradianceType: integer = 0, Irradiance type (0 = none, 1 = colour, 2 = % of base \n"
         "  IrradianceClr: acolor texture, Irradiance colour\n"
         "  IrradiancePart: float = 1, Irradiance % of base\n"
         "  RadianceType: integer = 0, Radiance type (0 = none, 1 = colour, 2 = % of base \n"
         "  RadianceClr: acolor texture, Radiance colour\n"
         "  RadiancePart: float = 1, Radiance % of base\n"
         "  ColourBurn: float = 0, Amount of colour burn to apply\n"},
        {"TexXSINormalMap", 0,
         "  xsi_color: acolor texture, Color or Texture\n"
         "  tangents: acolor texture, Vertex color map\n"
         "  dir_tex: acolor texture, Direction texture of type (r, 0, 0)\n"
         "  TangentsAreUnbiased: integer = 0, Unbiased Tangents\n"},
    };
    for (const Listing& l : listings) {
        SCOPED_TRACE(l.plugin);
        // The std::string around the first literal is needed because the next operand is a plain
        // pointer, and two pointers cannot be added. For TexXSIRock the expected text is the title
        // line, the common rows, mappedRowsListing(2) and then five rows from color1_tex to
        // mix_ratio. One comparison of the full text also catches rows that were added.
        EXPECT_EQ(descdumpListing(l.plugin), std::string("Parameters for plugin '") + l.plugin + "'\n" +
                                                  commonRowsListing() + mappedRowsListing(l.mappedRows) + l.ownRows);
    }
}

// The UVW generators list no texture rows: the shared generator rows (the channel generator)
// or their own alone.
TEST(TexXSILibrary, GeneratorListings) {
    // The shared generator rows come first and the four own rows follow. No common or mapped
    // texture rows are expected, so a generator registered like a texture would fail here.
    EXPECT_EQ(descdumpListing("xsiUVWGenChannel"),
              "Parameters for plugin 'xsiUVWGenChannel'\n" + uvwGenRowsListing() +
                  "  uvw_channel: integer = 1\n"
                  "  uvwgen: plugin, Optional UVWGen from which the initial uvw coordinates will be taken, instead "
                  "of the surface point\n"
                  "  u_alternate: integer = 0, alternate image in u direction\n"
                  "  v_alternate: integer = 0, alternate image in v direction\n");
    // This generator does not take the shared rows either: apart from the title, its three own
    // rows are the complete listing. Both matrix rows are printed without a default.
    EXPECT_EQ(descdumpListing("xsiUVWGenEnvironment"),
              "Parameters for plugin 'xsiUVWGenEnvironment'\n"
              "  uvw_matrix: matrix, Transformation of the input directions\n"
              "  uvw_transform: transform, Transformation of the resulting UVW coordinates\n"
              "  mapping_type: integer = 1, spherical(0), cylindrical(1), cubic strip(2), cubic cross sideways(3), "
              "cubic cross(4)\n");
}

}  // namespace

// The mixing, colour, scalar and multi nodes: the mapped ones after the common and mapped rows
// (registration flags 0), the common ones after the common rows, the rest alone.
TEST(TexXSILibrary, NodeListings) {
    // Some descriptions of TexXSILayered contain this run of tabs and two spaces in mid-text, once
    // in mask_modes and twice in blend_modes. There is no newline with it, so each of these stays
    // a single row of the listing.
    const std::string tabs = "\t\t\t\t\t\t\t\t\t\t  ";
    // Starts with base_color and the five rows of layer 1, the only layer whose rows have
    // descriptions; that is why it is written out and not produced by the loop below.
    std::string mixerRows =
        "  base_color: acolor texture, Defines the base (ambient) color to use while mixing\n"
        "  color1: acolor texture, Defines the compositing color. When using a texture, this parameter is used to "
        "define the image.\n"
        "  mode1: integer = 0, Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate "
        "(Blend)), 5(Add Bound), 6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue "
        "Offset), 12(Screen)\n"
        "  weight1: acolor texture, Defines the mix layer\x92s intensity in relation to the base color.\n"
        "  alpha1: bool = false, Multiply weight by Alpha\n"
        "  inuse1: bool = false, Computes this color, weight, and mixing mode.\n";
    // Layers 2 to 7 repeat the five rows without descriptions. For i = 2 the loop adds color2,
    // mode2, weight2, alpha2 and inuse2. The eight colours are thus base_color and color1 to
    // color7, and the node has 1 + 7 * 5 = 36 rows of its own.
    for (int i = 2; i <= 7; ++i) {
        const std::string n = std::to_string(i);
        mixerRows += "  color" + n + ": acolor texture\n  mode" + n + ": integer = 0\n  weight" + n +
                     ": acolor texture\n  alpha" + n + ": bool = false\n  inuse" + n + ": bool = false\n";
    }
    // Two prefixes for the table: common is the common rows alone, mapped is the common rows
    // followed by the mapped ones for flags 0. An entry that uses neither expects its own rows
    // directly after the title.
    const std::string common = commonRowsListing(), mapped = commonRowsListing() + mappedRowsListing(0);
    // The second member is a std::string so that each entry can be put together from a prefix and
    // its own rows. Four entries start with mapped, four with common, and eight have no prefix.
    // Those eight include all six plug-ins that accept floatTexture in the descriptor table, and
    // also volumeXSIMulti and TexXSIFalloff. Moving a plug-in to another base registration means
    // changing its prefix here.
    const std::pair<const char*, std::string> listings[] = {
        {"TexColor8Mix", mapped + mixerRows},
        {"TexXSILayered",
         common +
             "  textures: plugin, unlimited list\n"
             "  mask_textures: plugin, unlimited list\n"
             "  mask_modes: integer, unlimited list, Combination of following 0:NoMask, 1:InvertMask, "
             "2:MaskConnectionPoint," + tabs + "4:InputAlphaMask, 8:IntensityMask, 16:ThresholdMask\n"
             "  blend_modes: integer, unlimited list, 0:Over, 1:In, 2:Out, 3:Plus, 4:BoundedPlus, "
             "5:Hide-Reveal(Multiply)," + tabs + "6:Hide-Reveal Bonded, 7:Difference, 8:Darken, 9:Lighten, "
             "10:Hard Light," + tabs + "11:Soft Light, 12:Screen, 13:Overlay, 14:Blend\n"
             "  alpha: float texture\n"
             "  weights: float, unlimited list, Weight list\n"
             "  maskthresholds: float, unlimited list, Layer threshold list\n"},
        {"TexXSIColorMix",
         common +
             "  xsi_color: acolor texture, Color or Texture\n"
             "  xsi_scale: float = 1, Scale color parameter\n"
             "  use_alpha: bool = false, Use alpha of the texture as return greyscale value\n"
             "  xsi_invert: bool = false, Invert\n"
             "  fix_alpha_to_1: bool = false, Make result alpha 1\n"},
        {"TexXSIIntensity",
         common + "  xsi_color: acolor texture, Color or Texture\n  factor: float = 1, multiply factor\n"},
        {"TexXSIColorCorrection",
         common +
             "  xsi_color: acolor texture, Input texture\n"
             "  gamma: float = 1, Used to compensate for non-linearity in displays. Often used as a general "
             "brightness control.\n"
             "  contrast: float = 0.5, Increases and decreases the contrast levels between light and dark colors. "
             "0.5 = no change in contrast\n"
             "  hue: float = 0, Controls a 360 degrees hue shift through the HLS color space spectrum without "
             "modifying the intensity or saturation of the color\n"
             "  saturation: float = 0, Adjusts the saturation, or amount of <pigment> in a color. A value of 1 "
             "results in no white and all color; a value of 0 results in no color, just white light\n"
             "  level: float = 0, Adjusts the level or luminance of a color. Similar to intensity or brightness\n"},
        {"TexColor2Scalar",
         "  clr_txt: acolor texture, Color texture, which intensity will be used\n"
         "  mult: float texture, intensity multiplier\n"
         "  use_alpha: integer = 0, add alpha in the average calculation\n"},
        {"TexXSIScalar2Color",
         mapped +
             "  clr_txt: acolor texture, Scalar2Color will be calculated on the base of a color or float texture\n"
             "  float_txt: float texture, Specifies the input scalar value (value between 0 and 1) to be copied "
             "to RGB channels\n"
             "  alpha: float = 1, Specifies the input scalar value to be copied to the alpha channel of the "
             "output\n"},
        {"texXSIColor2Alpha",
         mapped +
             "  clr_txt: acolor texture, Scalar2Alpha will be calculated on the base of a color texture\n"
             "  intensity_txt: float texture, The intensity to output\n"},
        {"texXSIColor2Vector",
         mapped +
             "  clr_txt: acolor texture, Scalar2Vector will be calculated on the base of a color texture\n"
             "  output_scale: float texture, list of 1 elements, The intensity to output\n"
             "  method: integer = 0, method: direct copy(0), normal map(1)\n"},
        {"TexScalarMathBasic",
         "  op: integer = 0, Operation: Add(), Subtract(), Multiply(), Divide(), Minimum(), Maximum()\n"
         "  input1: float texture, The first scalar input\n"
         "  input2: float texture, The second scalar input\n"
         "  max_displacement: float = -1, Specifies the maximum displacement value.  If the displacement value "
         "is higher than the Max Displacement value, displacement will be clipped\n"},
        {"TexInterpLinear",
         "  input: float texture, scalar value to be remapped\n"
         "  oldrange_min: float texture, start of the current range of values\n"
         "  oldrange_max: float texture, end of the current range of values\n"
         "  newrange_min: float texture, start of the new range of values\n"
         "  newrange_max: float texture, end of the new range of values\n"},
        {"TexDisplacacementRestrict",
         "  input_tex: float texture, Input Float Texture\n"
         "  max_displacement: float = -1, Specifies the maximum displacement value.  If an input value is higher "
         "than the Max Displacement value, it will be clipped\n"},
        {"TexSurfIncidence",
         "  inc_mode: integer = 0, Incidence mode\n"
         "  bias: float = 100, Controls the contrast between dark and light areas of shading\n"
         "  gain: float = 100, Controls the brightness of the effect\n"
         "  custom_vector: vector = Vector(0, 0, 0), custom vector\n"
         "  invert: integer = 0, Invert if enabled\n"
         "  range: integer = 0, Range (0 - 0 to 90 degrees, 1 - 0 to 180 degrees)\n"},
        {"TexXSIMulti",
         "  textures: plugin, unlimited list, A list of float textures\n"
         "  ids_list: integer, unlimited list, A list of material IDs\n"},
        {"volumeXSIMulti",
         "  volumes: plugin, unlimited list, A list of volume plugins\n"
         "  ids_list: integer, unlimited list, A list of material IDs\n"},
        {"TexXSIFalloff",
         "  curve_falloff: float = 1, Curve falloff\n"
         "  facing_refl: float = 1, Facing reflectivity\n"
         "  perp_refl: float = 1, Perpendicular reflectivity\n"
         "  white_color: acolor texture, Refraction (front) color\n"
         "  black_color: acolor texture, Reflection (side) color\n"},
    };
    for (const auto& l : listings) {
        // Names the plug-in in a failure message; the compared texts are long and many rows look
        // alike between the nodes.
        SCOPED_TRACE(l.first);
        // Only the title is added here, since each entry already carries its shared rows. For
        // TexXSIMulti the expected text is therefore three lines: the title, textures and
        // ids_list.
        EXPECT_EQ(descdumpListing(l.first), std::string("Parameters for plugin '") + l.first + "'\n" + l.second);
    }
}
