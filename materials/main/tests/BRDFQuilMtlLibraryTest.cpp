// The quil_BRDFQuilMtl library as a renderer and the listing tool see it: its exports, library
// and plug-in descriptors, interfaces and parameter listing.
#include <typeinfo>

#include "core/tests/CommandOutput.h"
#include "MainMaterialScene.h"

namespace {

using namespace QUtils;
using quiltest::MainMaterial;

// The three checks run from the outside in: the file's dynamic symbols, then the library
// descriptor the host gets by loading it, then the plug-in descriptor found by name. The lookup by
// name uses the same host that loaded the library, so the load has to come first.
TEST(BRDFQuilMtlLibrary, ExportsOnlyGetLibDescAndDescribesOnePlugin) {
    // Comparing whole sets makes an extra exported symbol fail just as a missing getLibDesc does.
    // The path is built by joining adjacent literals, so QUIL_PLUGIN_DIR must be defined as a
    // quoted string.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_BRDFQuilMtl.so"),
              std::set<std::string>{"getLibDesc"});
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFQuilMtl.so");
    // ASSERT rather than EXPECT: the checks below dereference lib, so a failed load has to end the
    // test here.
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "BRDFQuilMtl");
    EXPECT_STREQ(lib->getLibDescription(), "The BRDF of the QuilMtl");
    // With null as the argument, only the returned count is of interest.
    EXPECT_EQ(lib->enumPluginDescs(nullptr), 1);
    QuilPluginDesc* desc = host.findPluginDesc("BRDFQuilMtl");
    ASSERT_NE(desc, nullptr);
    // The ID is pinned apart from the name: a changed number fails here even while the lookup by
    // name still succeeds. The u suffix keeps both sides of the comparison unsigned.
    EXPECT_EQ(desc->getPluginID(), 2009042303u);
    // These are the ids under which the next test gets EXT_BSDF and EXT_QUIL_PLUGIN from an
    // instance.
    for (InterfaceID id : {0x77770020ull, 0x7776FFFFull}) EXPECT_EQ(desc->supportsInterface(id), 1) << id;
    // The descriptor answers for less than the instance does: 0x77C0A07E is refused here, yet
    // getInterface returns EXT_RTMTL for it in the next test. The last two ids are the supported
    // ones plus 2^32. Cut to 32 bits, 0x177770020 becomes 0x77770020, so a descriptor that
    // compared only the low word would wrongly accept it.
    for (InterfaceID id : {0x77C0A07Eull, 0x77780002ull, 0x177770020ull, 0x17776FFFFull})
        EXPECT_EQ(desc->supportsInterface(id), 0) << id;
}

// Each interface is checked twice over: the pointer must not be null, and the name read through it
// must fit the id. A mix-up between two ids would pass the first check and fail the second.
TEST(BRDFQuilMtlLibrary, AnswersItsThreeInterfacesOnlyWithHighWordZero) {
    MainMaterial m;
    // Must hold before m.plugin is used, since every query below goes through that pointer.
    ASSERT_TRUE(m.loaded);
    PluginBase* p = m.plugin;
    auto* gpu = p->getInterface(0x77C0A07E);
    auto* bsdf = p->getInterface(0x77770020);
    auto* params = p->getInterface(0x7776FFFF);
    ASSERT_NE(gpu, nullptr);
    EXPECT_STREQ(gpu->getInterfaceName(), "EXT_RTMTL");
    ASSERT_NE(bsdf, nullptr);
    EXPECT_STREQ(bsdf->getInterfaceName(), "EXT_BSDF");
    ASSERT_NE(params, nullptr);
    EXPECT_STREQ(params->getInterfaceName(), "EXT_QUIL_PLUGIN");
    // The first three ids repeat the accepted low words with a high word of 1, so they catch an id
    // narrowed to 32 bits on its way to the comparison. The fourth differs in both halves: its
    // high word is 0x20 and its low word, 0x05072410, is none of the three.
    for (InterfaceID id : {0x177C0A07Eull, 0x177770020ull, 0x17776FFFFull, 0x2005072410ull})
        EXPECT_EQ(p->getInterface(id), nullptr) << id;
    // Closes the circle: from the plug-in to its interface and back to the same object, compared
    // by address.
    EXPECT_EQ(gpu->getPlugin(), p);
}

// The number in the test's name is not checked by itself; it follows from the rows of the expected
// text. Adding, removing or moving a parameter, or changing its type, default or description,
// means editing the matching row here.
TEST(BRDFQuilMtlLibrary, ListsItsFiftyFiveParameters) {
    // env -u drops QUIL_PLUGINS_x86 for the child process only, so a value set in the developer's
    // shell cannot affect the listing, and the test's own environment stays as it was.
    const std::string listing = quiltest::commandOutput(
        "env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " BRDFQuilMtl");
    // The output is compared as one exact string, including row order, the two-space indent and
    // the final newline. Adjacent literals are joined by the compiler, so a row ends only at its
    // \n: hilight_glossiness_lock takes two source lines but is one line of output. Rows for
    // parameters listed without a default, such as anisotropy_uvwgen and environment_override, go
    // straight from the type to the comma, with no equals sign.
    EXPECT_EQ(
        listing,
        "Parameters for plugin 'BRDFQuilMtl'\n"
        "  opacity: float texture = 1, The opacity of the material\n"
        "  diffuse: acolor texture = AColor(0.5, 0.5, 0.5, 1), The diffuse color of the material\n"
        "  roughness: float texture = 0, The roughness of the diffuse part of the material\n"
        "  brdf_type: integer = 1, The BRDF type (0 - Phong, 1 - Blinn, 2 - Ward)\n"
        "  reflect: acolor texture = AColor(0, 0, 0, 1), The reflection color of the material\n"
        "  reflect_glossiness: float texture = 1, The glossiness of the reflections\n"
        "  hilight_glossiness: float texture = 1, The glossiness of the hilights\n"
        "  hilight_glossiness_lock: bool = true, true to use the reflection glossiness also for hilights "
        "(hilight_glossiness is ignored)\n"
        "  fresnel: bool = false, true to enable fresnel reflections\n"
        "  fresnel_ior: float texture = 1.6, The ior for calculating the Fresnel term\n"
        "  fresnel_ior_lock: bool = true, true to use the refraction ior also for the Fresnel term (fresnel_ior is "
        "ignored)\n"
        "  reflect_subdivs: integer = 8, Subdivs for glossy reflectons\n"
        "  reflect_trace: bool = true, true to trace reflections and false to only do hilights\n"
        "  reflect_depth: integer = 5, The maximum depth for reflections\n"
        "  reflect_exit_color: color = Color(0, 0, 0), The color to use when the maximum depth is reached\n"
        "  hilight_soften: float = 0, How much to soften hilights and reflections at grazing light angles\n"
        "  reflect_dim_distance: float = 1e+18, How much to dim reflection as length of rays increases\n"
        "  reflect_dim_distance_on: bool = false, True to enable dim distance\n"
        "  reflect_dim_distance_falloff: float = 0, Fall off for the dim distance\n"
        "  anisotropy: float texture = 0, The anisotropy for glossy reflections, from -1 to 1 (0.0 is isotropic "
        "reflections)\n"
        "  anisotropy_rotation: float texture = 0, The rotation of the anisotropy axes, from 0.0 to 1.0\n"
        "  anisotropy_derivation: integer = 0, What method to use for deriving anisotropy axes (0 - local object "
        "axis; 1 - a specified uvw generator)\n"
        "  anisotropy_axis: integer = 2, Which local object axis to use when anisotropy_derivation is 0\n"
        "  anisotropy_uvwgen: plugin, The uvw generator to use for anisotropy when anisotropy_derivation is 1\n"
        "  refract: acolor texture = AColor(0, 0, 0, 1), The refraction color of the material\n"
        "  refract_ior: float texture = 1.6, The IOR for refractions\n"
        "  refract_glossiness: float texture = 1, Glossiness for refractions\n"
        "  refract_subdivs: integer = 8, Subdivs for glossy refractions\n"
        "  refract_trace: bool = true, 1 to trace refractions; 0 to disable them\n"
        "  refract_depth: integer = 5, The maximum depth for refractions\n"
        "  refract_exit_color: color = Color(0, 0, 0), The color to use when maximum depth is reached when "
        "refract_exit_color_on is true\n"
        "  refract_exit_color_on: bool = false, If false, when the maximum refraction depth is reached, the "
        "material is assumed transparent, instead of terminating the ray\n"
        "  refract_affect_alpha: integer = 0, Determines how refractions affect the alpha channel (0 - opaque "
        "alpha; 1 - alpha is taken from refractions; 2 - all channels are propagated\n"
        "  refract_affect_shadows: bool = false, true to enable the refraction to affect the shadows cast by the "
        "material (as transparent shadows)\n"
        "  dispersion_on: bool = false, true to enable dispersion\n"
        "  dispersion: float = 50, abbe value\n"
        "  fog_color: color = Color(1, 1, 1), The absorption (fog) color\n"
        "  fog_mult: float = 1, Multiplier for the absorption\n"
        "  fog_bias: float = 0, Bias for the absorption\n"
        "  fog_unit_scale_on: bool = true, Enable unit scale multiplication, when calculating absorption\n"
        "  translucency: integer = 0, Translucency mode (0 - none)\n"
        "  translucency_color: acolor texture = AColor(1, 1, 1, 1), Filter color for the translucency effect\n"
        "  translucency_light_mult: float = 1, A multiplier for the calculated lighting for the translucency "
        "effect\n"
        "  translucency_scatter_dir: float = 0.5, Scatter direction (0.0f is backward, 1.0f is forward)\n"
        "  translucency_scatter_coeff: float = 0, Scattering cone (0.0f - no scattering, 1.0f - full "
        "scattering\n"
        "  translucency_thickness: float = 1e+18, Maximum distance to trace inside the object\n"
        "  option_double_sided: bool = true, true if the material is double-sided\n"
        "  option_reflect_on_back: bool = false, true to compute reflections for back sides of objects\n"
        "  option_glossy_rays_as_gi: integer = 1, Specifies when to treat GI rays as glossy rays (0 - never; 1 - "
        "only for rays that are already GI rays; 2 - always\n"
        "  option_cutoff: float = 0.001, Specifies a cutoff threshold for tracing reflections/refractions\n"
        "  option_use_irradiance_map: bool = true, false to perform local brute-force GI calculatons and true to "
        "use the current GI engine\n"
        "  option_energy_mode: integer = 0, Energy preservation mode for reflections and refractions (0 - color, "
        "1 - monochrome)\n"
        "  option_fix_dark_edges: integer = 1, true to fix dark edges for glossy reflections with low samples; "
        "only set this to false for compatibility with older versions\n"
        "  environment_override: acolor texture, Environment override texture\n"
        "  environment_priority: integer = 0, Environment override priority (used when several materials "
        "override it along a ray path)\n");
}

}  // namespace
