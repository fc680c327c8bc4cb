// The library quil_TexSwitch: its enumeration, descriptors, interface lookups and listings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/plugin/PluginDesc.h"
#include "qutils/SceneHost.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"

using namespace QUtils;

namespace {

std::string descdump(const char* plugin) { return descdumpListing(plugin); }

// Records the descriptor names in the order the library visits them, which the test compares with
// the build order reversed.
class NameCollector : public EnumPluginDescCallback {
public:
    int operator()(PluginDesc* desc) override {
        names.push_back(desc->getName());
        // The enumeration goes on to the next descriptor after a 1: the test expects five names
        // from a callback that returns nothing else.
        return 1;
    }
    std::vector<std::string> names;
};

TEST(SwitchLibrary, EnumerationDescriptorsAndInterfaces) {
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexSwitch.so");
    // ASSERT rather than EXPECT, because the lines below dereference the library pointer.
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "SwitchTextures");
    EXPECT_STREQ(lib->getLibDescription(),
                 "Textures that switch their output between different values based on the object being shaded");
    NameCollector names;
    EXPECT_EQ(lib->enumPluginDescs(&names), 5);
    // A null callback is accepted and gives the same count without visiting anything.
    EXPECT_EQ(lib->enumPluginDescs(nullptr), 5);
    EXPECT_EQ(names.names, (std::vector<std::string>{"TexSwitchInt", "TexSwitchTransform", "TexSwitchMatrix",
                                                      "TexSwitchFloat", "TexSwitch"}));
    // One row per plug-in: its name, its plug-in ID and the ID of the interface that carries its
    // result.
    const struct {
        const char* name;
        uint64_t id;
        InterfaceID result;
    } plugins[] = {{"TexSwitch", 2009100801, 0x77780002},
                   {"TexSwitchFloat", 2009100802, 0x7782F8E5},
                   {"TexSwitchMatrix", 2010100105, 0x7782F8E7},
                   {"TexSwitchTransform", 2010100106, 0x7782F8E9},
                   {"TexSwitchInt", 2009100803, 0x7782F8EA}};
    for (const auto& p : plugins) {
        QuilPluginDesc* desc = host.findPluginDesc(p.name);
        ASSERT_NE(desc, nullptr) << p.name;
        EXPECT_EQ(desc->getPluginID(), p.id) << p.name;
        // The address comparison is true only for the plug-in's own row, so each descriptor has to
        // support its own result interface and refuse the other four.
        for (const auto& q : plugins) EXPECT_EQ(bool(desc->supportsInterface(q.result)), &q == &p) << p.name;
        // This ID is shared by all five plug-ins, and the created plug-in has to answer it as well
        // as the descriptor.
        EXPECT_TRUE(desc->supportsInterface(0x7776FFFF)) << p.name;
        Plugin* plugin = host.createPlugin(p.name);
        PluginInterface* result = plugin->getInterface(p.result);
        ASSERT_NE(result, nullptr) << p.name;
        // The lookup has to work both ways: the interface reports the ID it was asked for, and its
        // getPlugin leads back to the object that host created.
        EXPECT_EQ(result->getInterfaceID(), p.result) << p.name;
        EXPECT_EQ(result->getPlugin(), plugin) << p.name;
        EXPECT_NE(plugin->getInterface(0x7776FFFF), nullptr) << p.name;
    }
}

// The four texture switches differ in the type word of default_texture, which shows that each
// declares a default of its own kind. The lists print as plain "plugin", whatever interface they
// ask for.
TEST(SwitchLibrary, Listings) {
    EXPECT_EQ(descdump("TexSwitch"),
              "Parameters for plugin 'TexSwitch'\n"
              "  nodes: plugin, unlimited list\n"
              "  textures: plugin, unlimited list\n"
              "  default_texture: acolor texture\n");
    EXPECT_EQ(descdump("TexSwitchFloat"),
              "Parameters for plugin 'TexSwitchFloat'\n"
              "  nodes: plugin, unlimited list\n"
              "  textures: plugin, unlimited list\n"
              "  default_texture: float texture\n");
    EXPECT_EQ(descdump("TexSwitchMatrix"),
              "Parameters for plugin 'TexSwitchMatrix'\n"
              "  nodes: plugin, unlimited list\n"
              "  textures: plugin, unlimited list\n"
              "  default_texture: matrix texture\n");
    EXPECT_EQ(descdump("TexSwitchTransform"),
              "Parameters for plugin 'TexSwitchTransform'\n"
              "  nodes: plugin, unlimited list\n"
              "  textures: plugin, unlimited list\n"
              "  default_texture: transform texture\n");
    // The integer switch lists "values" in place of "textures", and its default is a plain number,
    // so the listing shows its initial value 0.
    EXPECT_EQ(descdump("TexSwitchInt"),
              "Parameters for plugin 'TexSwitchInt'\n"
              "  nodes: plugin, unlimited list\n"
              "  values: integer, unlimited list\n"
              "  default: integer = 0\n");
}

}  // namespace
