// quil_AAFilters as the host and descdump see it: its one export, the descriptors in
// enumeration order with the interfaces they answer, and the parameter listings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FiltersTestSupport.h"
#include "core/tests/CommandOutput.h"
#include "framework/plugin/RenderSettings.h"

namespace {

using namespace filterstest;

struct Expected {
    const char* name;
    uint64_t pluginID;
    const char* listing;  // descdump's rows below the heading
};

// In enumeration order: the reverse of construction.
const Expected plugins[] = {
    {"FilterMitNet", 2010092707,
     "  size: float = 4, Filter width\n  blur: float = 0.333333\n  ringing: float = 0.333333\n"},
    {"FilterCookVariable", 2010051101, "  size: float = 3, Filter width\n"},
    {"FilterGaussian", 2007020101, "  size: float = 3, Filter width\n"},
    {"FilterSinc", 2005052606, "  size: float = 4, Filter width\n"},
    {"FilterCatmullRom", 2005052605, ""},
    {"FilterLanczos", 2005052604, "  size: float = 1.5, Filter width\n"},
    {"FilterTriangle", 2005052603, "  size: float = 1.5, Filter width\n"},
    {"FilterBox", 2005052602, "  size: float = 1.5, Filter width\n"},
    {"FilterArea", 2005052601, "  size: float = 1.5, Filter width\n"},
};

// Gathers the descriptors in the order they are handed over. They are static objects of the
// library, so the pointers hold only while it stays loaded.
struct Collect : EnumPluginDescCallback {
    int operator()(PluginDesc* desc) override {
        descs.push_back(desc);
        return 1;
    }
    std::vector<PluginDesc*> descs;
};

// Compares the whole set, so a further symbol leaking out of the library fails the test just as a
// missing getLibDesc does.
TEST(FiltersLibrary, ExportsOnlyGetLibDesc) {
    EXPECT_EQ(quiltest::definedDynamicSymbols(libraryPath), std::set<std::string>{"getLibDesc"});
}

// Row i of plugins is checked against the i-th descriptor enumerated, so a changed order of
// construction fails here as well as a wrong name or ID.
TEST(FiltersLibrary, EnumeratesNineSettingsPluginsFromMitNetBackToArea) {
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(libraryPath);
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "Filters");
    EXPECT_STREQ(lib->getLibDescription(), "AA filters for Quil");
    Collect all;
    EXPECT_EQ(lib->enumPluginDescs(&all), int(std::size(plugins)));
    // Fatal, since the loop below indexes descs by the rows of plugins and would read past the end
    // of a shorter list.
    ASSERT_EQ(all.descs.size(), std::size(plugins));
    for (size_t i = 0; i < std::size(plugins); ++i) {
        SCOPED_TRACE(plugins[i].name);
        PluginDesc* desc = all.descs[i];
        EXPECT_STREQ(desc->getName(), plugins[i].name);
        EXPECT_EQ(desc->getPluginID(), plugins[i].pluginID);
        EXPECT_EQ(desc->getAboutText(), nullptr);
        EXPECT_TRUE(desc->supportsInterface(0x77770010));
        EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
        // The first value is an accepted ID with bit 32 set as well, so a comparison cut to the
        // low 32 bits would wrongly accept it.
        for (InterfaceID other : {0x77770010ull | (1ull << 32), 0x77770004ull, 0x77780002ull})
            EXPECT_FALSE(desc->supportsInterface(other)) << std::hex << other;

        // The plug-in answers the settings and parameter interfaces; its kernel is no interface.
        Plugin* plugin = host.createPlugin(plugins[i].name);
        // Fatal, so that no interface is asked of a null plug-in.
        ASSERT_NE(plugin, nullptr);
        EXPECT_NE(PluginBase::getInterface(plugin, 0x77770010), nullptr);
        EXPECT_NE(PluginBase::getInterface(plugin, 0x7776FFFF), nullptr);
    }
}

// Runs the descdump program once per plug-in and compares its complete output, heading included;
// for FilterCatmullRom, which has no parameters, the heading is all that is expected.
TEST(FiltersLibrary, DescdumpListsEachFiltersParameters) {
    // The command drops QUIL_PLUGINS_x86 from the environment, so a value set on the machine
    // running the test cannot reach descdump.
    for (const Expected& p : plugins)
        EXPECT_EQ(quiltest::commandOutput(std::string("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " ") +
                                          p.name),
                  "Parameters for plugin '" + std::string(p.name) + "'\n" + p.listing)
            << p.name;
}

}  // namespace
