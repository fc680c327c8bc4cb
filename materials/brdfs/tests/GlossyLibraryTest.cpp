// The quil_BRDFBlinn library as the renderer and the listing tool see it: exports, library and
// plug-in descriptors, interfaces and the parameter listing of both plug-ins.
#include "GlossyScene.h"
#include "core/tests/CommandOutput.h"

namespace {

using namespace QUtils;
using quiltest::GlossyBRDF;

TEST(GlossyLibrary, ExportsOnlyGetLibDescAndEnumeratesWardThenBlinn) {
    // Compares the whole set of symbols, so a helper that becomes visible by accident fails the
    // test just as a lost entry point does.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_BRDFBlinn.so"), std::set<std::string>{"getLibDesc"});
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFBlinn.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "BRDFGlossy");
    EXPECT_STREQ(lib->getLibDescription(), "Glossy BRDFs for Quil");
    // The order of the pairs is part of the check, as is the number that goes with each name.
    EXPECT_EQ(quiltest::descriptorsOf(lib),
              (std::vector<std::pair<std::string, uint64_t>>{{"BRDFWard", 2007012601u}, {"BRDFBlinn", 2004101903u}}));
    for (const char* type : {"BRDFWard", "BRDFBlinn"}) {
        QuilPluginDesc* desc = host.findPluginDesc(type);
        ASSERT_NE(desc, nullptr);
        // The descriptor answers for these two interfaces only, of the four asked here.
        for (InterfaceID id : {0x77770020ull, 0x7776FFFFull}) EXPECT_EQ(desc->supportsInterface(id), 1) << type;
        // The first is the GPU interface: an instance does provide it, as the next test shows, but
        // the descriptor does not announce it. The second is 0x77770020 with bit 32 set, which
        // would match if the ID were cut to 32 bits.
        for (InterfaceID id : {0x77C0A07Eull, 0x177770020ull}) EXPECT_EQ(desc->supportsInterface(id), 0) << type;
    }
}

TEST(GlossyLibrary, BothPluginsAnswerTheGPUInterfaceFirst) {
    for (const char* type : {"BRDFWard", "BRDFBlinn"}) {
        GlossyBRDF g(type);
        ASSERT_TRUE(g.loaded);
        PluginBase* p = g.plugin;
        PluginInterface* gpu = p->getInterface(0x77C0A07E);
        ASSERT_NE(gpu, nullptr) << type;
        EXPECT_STREQ(gpu->getInterfaceName(), "EXT_RTMTL");
        // The interface leads back to the very plug-in it was asked from, not to a helper object.
        EXPECT_EQ(gpu->getPlugin(), p);
        EXPECT_STREQ(p->getInterface(0x77770020)->getInterfaceName(), "EXT_BSDF");
        EXPECT_STREQ(p->getInterface(0x7776FFFF)->getInterfaceName(), "EXT_QUIL_PLUGIN");
        // The GPU ID with bit 32 set. Instances must compare all 64 bits too, or this would return
        // the GPU interface.
        EXPECT_EQ(p->getInterface(0x177C0A07Eull), nullptr);
    }
}

// Runs the listing tool in a process of its own and returns what it prints. The plug-in path
// variable is removed from its environment, so plug-ins installed elsewhere on the machine cannot
// slip into the listing in place of those in the given directory.
std::string listing(const char* type) {
    return quiltest::commandOutput("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " " +
                                   std::string(type));
}

TEST(GlossyLibrary, BothListTheSameThirtyThreeParameters) {
    // The rows are compared as one text, so order, type, default and help text all count. A row
    // ends after its type when it has no default, and after its default when it has no help text.
    // Adding, moving or rewording a parameter in either plug-in has to be matched here.
    const std::string rows =
        "  color: color = Color(1, 1, 1)\n"
        "  color_tex: acolor texture\n"
        "  color_tex_mult: float = 1\n"
        "  transparency: color = Color(0, 0, 0)\n"
        "  transparency_tex: acolor texture\n"
        "  transparency_tex_mult: float = 1\n"
        "  cutoff: float = 0.01\n"
        "  back_side: bool = false\n"
        "  trace_reflections: bool = true\n"
        "  trace_depth: integer = -1, The maximum reflection depth (-1 is controlled by the global options)\n"
        "  reflect_exit_color: acolor texture = AColor(0, 0, 0, 0), The color to use when the maximum depth is "
        "reached\n"
        "  reflect_dim_distance: float = 1e+18, How much to dim reflection as length of rays increases\n"
        "  reflect_dim_distance_on: bool = false, True to enable dim distance\n"
        "  reflect_dim_distance_falloff: float = 0, Fall off for the dim distance\n"
        "  hilightGlossiness: float = 0.8\n"
        "  hilightGlossiness_tex: float texture\n"
        "  hilightGlossiness_tex_mult: float = 1\n"
        "  reflectionGlossiness: float = 0.8\n"
        "  reflectionGlossiness_tex: float texture\n"
        "  reflectionGlossiness_tex_mult: float = 1\n"
        "  subdivs: integer = 8\n"
        "  glossyAsGI: integer = 1, Determines if the glossy rays are treated by Quil as GI rays: 0 - never; 1 - "
        "only for rays that are already marked as GI rays; 2 - always\n"
        "  soften_edge: float = 0, Soften edge of the BRDF at light/shadow transition\n"
        "  interpolation_on: integer = 0\n"
        "  imap_min_rate: integer = -1\n"
        "  imap_max_rate: integer = 1\n"
        "  imap_color_thresh: float = 0.25\n"
        "  imap_norm_thresh: float = 0.4\n"
        "  imap_samples: integer = 20\n"
        "  anisotropy: float texture, Reflection anisotropy in the range (-1, 1)\n"
        "  anisotropy_uvwgen: plugin\n"
        "  anisotropy_rotation: float texture, Anisotropy rotation in the range [0, 1]\n"
        "  fix_dark_edges: bool = true, true to fix dark edges with glossy reflections; only set this to false for "
        "compatibility with older versions\n";
    // Only the header names the plug-in. Using the same rows for both keeps a scene's parameters
    // interchangeable between Ward and Blinn; a parameter added to just one of them fails here.
    EXPECT_EQ(listing("BRDFWard"), "Parameters for plugin 'BRDFWard'\n" + rows);
    EXPECT_EQ(listing("BRDFBlinn"), "Parameters for plugin 'BRDFBlinn'\n" + rows);
}

}  // namespace
