// quil_BRDFSimbiont as the renderer and the listing tool see it: its one export, identity,
// interfaces, the 65 parameters in registration order with their hints, and the engine library
// and component folder beside it, which the listing does not take for plug-ins.
#include <sys/stat.h>

#include <set>
#include <string>

#include "DarkTreeScene.h"
#include "core/tests/CommandOutput.h"

namespace {

using namespace QUtils;

// The library is taken through a host's steps: load it, find the descriptor by name, create a
// plug-in, then ask that plug-in for its interfaces.
TEST(SimbiontLibrary, ExportsIdentityAndInterfaces) {
    // Whole sets are compared, so an additional exported symbol fails the test just as a missing
    // getLibDesc does.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_BRDFSimbiont.so"),
              std::set<std::string>{"getLibDesc"});
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFSimbiont.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "BRDFSimbiont");
    EXPECT_STREQ(lib->getLibDescription(), "DarkTree Simbiont BRDF plugin for Quil");
    EXPECT_EQ(lib->enumPluginDescs(nullptr), 1);
    QuilPluginDesc* desc = host.findPluginDesc("BRDFSimbiont");
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getPluginID(), 2007121201u);
    EXPECT_NE(desc->getAboutText(), nullptr);
    Plugin* p = host.createPlugin("BRDFSimbiont");
    EXPECT_STREQ(p->getInterface(0x77770020)->getInterfaceName(), "EXT_BSDF");
    EXPECT_STREQ(p->getInterface(0x7776FFFF)->getInterfaceName(), "EXT_QUIL_PLUGIN");
    EXPECT_EQ(p->getInterface(0x77770020)->getPlugin(), p);
}

TEST(SimbiontLibrary, ParameterListingAndHints) {
    std::string want =
        "Parameters for plugin 'BRDFSimbiont'\n"
        "  file: string = \"\", DarkTree shaded (.dsts) file\n"
        "  uvwgen: plugin, The uvw space that will be used for DarkTree evaluation\n"
        "  bump_scale: float = 1, Bump Scale\n"
        "  near_camera_dist: float = 0, Near Camera Distance\n"
        "  far_camera_dist: float = 5, Far Camera Distance\n";
    // Twelve tweaks of five parameters make 60, which with the five above gives the 65 checked
    // below. The text is compared exactly, so the order within a tweak matters too.
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        want += "  tweak_enable_" + n + ": bool = false, Enable tweak " + n + "\n" + "  tweak_name_" + n +
                ": string = \"\", Tweak " + n + " name\n" + "  tweak_int_" + n + ": integer texture, Tweak " + n +
                " int/bool value\n" + "  tweak_float_" + n + ": float texture, Tweak " + n + " float value\n" +
                "  tweak_color_" + n + ": acolor texture, Tweak " + n + " color value\n";
    }
    // QUIL_PLUGINS_x86 is removed from the child's environment, so a value set on the test machine
    // cannot affect the listing.
    EXPECT_EQ(quiltest::commandOutput("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR
                                      " BRDFSimbiont"),
              want);

    SceneHost host;
    ASSERT_NE(host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFSimbiont.so"), nullptr);
    QuilParameterListDesc* params = host.findPluginDesc("BRDFSimbiont")->getParameterDesc();
    ASSERT_EQ(params->getNumParams(), 65);
    const char* const hints[5] = {"displayName=(File)", "", "displayName=(Bump Scale)", "displayName=(Near)",
                                  "displayName=(Far)"};
    // Entries 0 to 4 are matched against hints; from index 5 on, the tweaks must have an empty
    // hint, as uvwgen at index 1 does.
    for (int i = 0; i < params->getNumParams(); ++i) {
        const QuilParamDesc* p = params->getParamDesc(i);
        EXPECT_EQ(p->count, PARAM_SINGLE) << p->name;
        EXPECT_EQ(p->hints, i < 5 ? hints[i] : "") << p->name;
    }
    // Index 1 is uvwgen, the one plain plugin parameter in the listing, so the interface it asks
    // for is checked here.
    EXPECT_EQ(params->getParamDesc(1)->pluginInterface, 0x77780002u);
}

TEST(SimbiontLibrary, EngineAndComponentsSitBesideTheLibraryAndAreNoPlugins) {
    struct stat info;
    // st_mode is meaningful only after stat succeeds, hence the ASSERT; the later stat reuses info
    // but only its return value counts.
    ASSERT_EQ(stat(QUIL_PLUGIN_DIR "/DTE_Components", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(stat(QUIL_PLUGIN_DIR "/libdte_wrapper.so", &info), 0);
    const std::string listing = quiltest::commandOutput("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR
                                                        "/descdump -plugindir " QUIL_PLUGIN_DIR " -list");
    EXPECT_NE(listing.find("Plugin: 'BRDFSimbiont'"), std::string::npos);
    EXPECT_EQ(listing.find("dte"), std::string::npos);
    // The single quotes keep the backslash, so grep looks for a literal $ORIGIN, and exactly one
    // line must match. That entry makes the dynamic loader search the library's own folder for its
    // dependencies.
    EXPECT_EQ(quiltest::commandOutput("readelf -d " QUIL_PLUGIN_DIR "/quil_BRDFSimbiont.so | grep -c 'RUNPATH.*\\$ORIGIN'"),
              "1\n");
}

}  // namespace
