// quil_TexXSI as the core sees it: library descriptor, descriptors in enumeration order, and
// the listing of each plug-in.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/plugin/PluginDesc.h"
#include "platform/os/DynamicLibrary.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

namespace {

const std::string libraryPath = std::string(QUIL_PLUGIN_DIR) + "/quil_TexXSI.so";

struct CollectDescs final : EnumPluginDescCallback {
    int operator()(PluginDesc* desc) override {
        descs.push_back(desc);
        return 1;
    }
    std::vector<PluginDesc*> descs;
};

TEST(TexXSILibrary, DescriptorsInReverseRowOrder) {
    QUtils::os::LibraryHandle lib = QUtils::os::loadLibrary(libraryPath.c_str());
    ASSERT_NE(lib, nullptr) << QUtils::os::lastLibraryErrorText();
    auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(QUtils::os::findSymbol(lib, "getLibDesc"));
    ASSERT_NE(getLibDesc, nullptr);
    PluginLibDesc* libDesc = getLibDesc();
    EXPECT_STREQ(libDesc->getLibName(), "XSITex");
    EXPECT_STREQ(libDesc->getLibDescription(), "Softimage XSI - specific shaders");

    struct Row {
        const char* name;
        uint64_t id;
        bool answersTexture;  // 0x77780002: colour texture or UVW generator
    };
    const Row rows[] = {{"TexXSINormalMap", 2008121932, false},     {"TexXSISnow", 2008102300, false},
                        {"TexXSIFlagstone", 2008053001, false},     {"TexXSIRipple", 2008060601, false},
                        {"TexBillboardParticle", 2008111056, false}, {"TexParticleShape", 2008111407, false},
                        {"TexXSIFabric", 2008061601, false},        {"TexXSIVein", 2008052701, false},
                        {"TexXSIBitmap", 2008013019, true},         {"TexXSIGradient", 2007102219, false},
                        {"TexXSIWood", 2007121400, false},          {"TexXSIRock", 2008010401, false},
                        {"xsiUVWGenEnvironment", 2009061543, true}, {"TexXSICell", 2008010300, false},
                        {"xsiUVWGenChannel", 2009041481, true}};
    const int count = int(sizeof(rows) / sizeof(rows[0]));
    EXPECT_EQ(libDesc->enumPluginDescs(nullptr), count);
    CollectDescs collect;
    EXPECT_EQ(libDesc->enumPluginDescs(&collect), count);
    ASSERT_EQ(int(collect.descs.size()), count);
    for (int i = 0; i < count; ++i) {
        PluginDesc* desc = collect.descs[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(desc->getName(), rows[i].name);
        EXPECT_EQ(desc->getPluginID(), rows[i].id);
        EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
        EXPECT_EQ(desc->supportsInterface(0x77780002) != 0, rows[i].answersTexture);
        EXPECT_FALSE(desc->supportsInterface(0x7782F8E5));
        Plugin* plugin = desc->newPlugin(nullptr);
        ASSERT_NE(plugin, nullptr);
        desc->deletePlugin(plugin);
    }
    EXPECT_TRUE(QUtils::os::unloadLibrary(lib));
    EXPECT_EQ(exportedSymbols(libraryPath), std::set<std::string>{"getLibDesc"});
}

TEST(TexXSILibrary, Listings) {
    struct Listing {
        const char* plugin;
        int mappedRows;
        const char* ownRows;
    };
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
        EXPECT_EQ(descdumpListing(l.plugin), std::string("Parameters for plugin '") + l.plugin + "'\n" +
                                                  commonRowsListing() + mappedRowsListing(l.mappedRows) + l.ownRows);
    }
}

// The UVW generators list no texture rows: the shared generator rows (the channel generator)
// or their own alone.
TEST(TexXSILibrary, GeneratorListings) {
    EXPECT_EQ(descdumpListing("xsiUVWGenChannel"),
              "Parameters for plugin 'xsiUVWGenChannel'\n" + uvwGenRowsListing() +
                  "  uvw_channel: integer = 1\n"
                  "  uvwgen: plugin, Optional UVWGen from which the initial uvw coordinates will be taken, instead "
                  "of the surface point\n"
                  "  u_alternate: integer = 0, alternate image in u direction\n"
                  "  v_alternate: integer = 0, alternate image in v direction\n");
    EXPECT_EQ(descdumpListing("xsiUVWGenEnvironment"),
              "Parameters for plugin 'xsiUVWGenEnvironment'\n"
              "  uvw_matrix: matrix, Transformation of the input directions\n"
              "  uvw_transform: transform, Transformation of the resulting UVW coordinates\n"
              "  mapping_type: integer = 1, spherical(0), cylindrical(1), cubic strip(2), cubic cross sideways(3), "
              "cubic cross(4)\n");
}

}  // namespace
