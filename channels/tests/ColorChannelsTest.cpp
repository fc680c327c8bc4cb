// quil_RenderChannelColor as the host and descdump see it, and the colour channel's settings.
#include <cstdint>
#include <string>
#include <vector>

#include "ChannelScene.h"
#include "core/tests/CommandOutput.h"

namespace {

using namespace channeltest;

// Checks the two channel libraries from outside, by their exported symbols, descriptors and
// command-line listing, and then the colour channel's settings from inside a scene. A Listed row
// holds what one plug-in should report, and a vector of rows describes a library in its
// enumeration order. expectLibrary loads the library, collects its descriptors and walks them in
// step with the rows, creating each plug-in and comparing the text descdump prints for it. Because
// rows are matched by position, a reordered enumeration fails just as a changed default does.
struct Listed {
    const char* name;
    uint64_t pluginID;
    const char* listing;  // descdump's rows below the heading
};

// Runs the tool in a separate process and returns its output. The environment variable is unset
// for that process, so a developer's own plug-in path can't influence the result.
std::string descdump(const char* plugin) {
    return quiltest::commandOutput(std::string("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " ") +
                                   plugin);
}

struct Collect : EnumPluginDescCallback {
    int operator()(PluginDesc* desc) override {
        descs.push_back(desc);
        // Returning 1 lets the enumeration go on to the next descriptor.
        return 1;
    }
    // Borrowed pointers, used only while the host that loaded the library is alive.
    std::vector<PluginDesc*> descs;
};

// Loads the library and checks its names, its enumeration order, the descriptors' interfaces and
// each plug-in's descdump listing.
void expectLibrary(const char* path, const char* libName, const char* libDescription, const std::vector<Listed>& plugins) {
    // Exact set comparison: one more exported symbol fails the test as surely as a missing
    // getLibDesc.
    EXPECT_EQ(quiltest::definedDynamicSymbols(path), std::set<std::string>{"getLibDesc"});
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(path);
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), libName);
    EXPECT_STREQ(lib->getLibDescription(), libDescription);
    Collect all;
    // The return value is the number of descriptors enumerated, and it is checked apart from the
    // number of callbacks received.
    EXPECT_EQ(lib->enumPluginDescs(&all), int(plugins.size()));
    // Has to be an ASSERT, because the loop below indexes descs by the position of each expected
    // row.
    ASSERT_EQ(all.descs.size(), plugins.size());
    for (size_t i = 0; i < plugins.size(); ++i) {
        SCOPED_TRACE(plugins[i].name);
        PluginDesc* desc = all.descs[i];
        EXPECT_STREQ(desc->getName(), plugins[i].name);
        EXPECT_EQ(desc->getPluginID(), plugins[i].pluginID);
        EXPECT_EQ(desc->getAboutText(), nullptr);
        EXPECT_TRUE(desc->supportsInterface(2005101401));
        EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
        // The first ID equals the supported one in its low 32 bits and differs only in bit 32, so
        // a comparison cut down to 32 bits would accept it wrongly. The other two are IDs the
        // descriptors must refuse.
        for (InterfaceID other : {2005101401ull | (1ull << 32), 0x77770010ull, 0x77780002ull})
            EXPECT_FALSE(desc->supportsInterface(other));
        Plugin* plugin = host.createPlugin(plugins[i].name);
        ASSERT_NE(plugin, nullptr);
        auto* channel = static_cast<RenderChannelInterface*>(PluginBase::getInterface(plugin, 2005101401));
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->getInterfaceName(), nullptr);
        // Going from the plug-in to its channel interface and back must give the same object, so
        // the pointers are compared after conversion to the common PluginBase type.
        EXPECT_EQ(channel->getPlugin(), static_cast<PluginBase*>(plugin));
        EXPECT_NE(PluginBase::getInterface(plugin, 0x7776FFFF), nullptr);
        // The whole output is compared, heading and rows, so parameter order, type names, defaults
        // and spacing all count.
        EXPECT_EQ(descdump(plugins[i].name), "Parameters for plugin '" + std::string(plugins[i].name) + "'\n" + plugins[i].listing);
    }
}

// Each listing row reads name, type and default, followed by a comma and the description where a
// parameter has one, as color_mapping does. A new parameter needs its row at the place where
// descdump prints it.
TEST(ColorChannels, LibraryEnumeratesFromBucketToColorWithTheirListings) {
    expectLibrary(colorLibrary, "RenderChannels", "Render channels for Quil",
                  {
                      {"RenderChannelDRBucket", 2011100401, "  name: string = \"DR\"\n  text_alignment: integer = 1\n"},
                      {"RenderChannelNodeID", 2010210101, "  name: string = \"ObjectID\"\n"},
                      {"RenderChannelCoverage", 2010081001, "  name: string = \"Coverage\"\n"},
                      {"RenderChannelExtraTex", 2009190301,
                       "  name: string = \"ExtraTexChannel\"\n  consider_for_aa: bool = true\n"
                       "  affect_matte_objects: bool = true\n  texmap: acolor texture = AColor(0, 0, 0, 1)\n"
                       "  filtering: bool = true\n"},
                      {"RenderChannelVelocity", 2008250201,
                       "  name: string = \"Velocity\"\n  clamp_velocity: bool = true\n  max_velocity: float = 1\n"
                       "  max_velocity_last_frame: float = 0\n  ignore_z: bool = true\n  filtering: bool = true\n"},
                      {"RenderChannelRenderID", 2005141005, "  name: string = \"RenderID\"\n"},
                      {"RenderChannelZDepth", 2005141004,
                       "  name: string = \"ZDepth\"\n  depth_from_camera: bool = false\n  depth_black: float = 0\n"
                       "  depth_white: float = 1000\n  depth_clamp: bool = true\n  filtering: bool = true\n"},
                      {"RenderChannelNormals", 2005141003, "  name: string = \"Normals\"\n  filtering: bool = true\n"},
                      {"RenderChannelColor", 2005141002,
                       "  name: string = \"ColorChannel\"\n  alias: integer = 1000\n"
                       "  color_mapping: bool = false, true to apply color mapping to the channel; false otherwise\n"
                       "  consider_for_aa: bool = false\n  filtering: bool = true\n"},
                  });
}

// The ID parameters default to 0, which their descriptions give as the value that disables a
// colour of MultiMatte; ObjectSelect's id has no such note.
TEST(MultiMatteChannels, LibraryEnumeratesObjectSelectFirstWithTheirListings) {
    expectLibrary(multiMatteLibrary, "RenderChannelMultiMatte", "MultiMatte render channel for Quil",
                  {
                      {"RenderChannelObjectSelect", 2010041201,
                       "  name: string = \"ObjectSelect\"\n"
                       "  id: integer = 0, The object/material ID that will be extracted\n"
                       "  use_mtl_id: bool = false, true to use the material IDs instead of the object IDs\n"
                       "  affect_matte_objects: bool = true, false to not affect Matte Objects\n"
                       "  consider_for_aa: bool = false\n"},
                      {"RenderChannelMultiMatte", 2008121101,
                       "  name: string = \"MultiMatte\"\n"
                       "  red_id: integer = 0, The object ID that will be written as the red channel (0 to disable the red channel)\n"
                       "  green_id: integer = 0, The object ID that will be written as the green channel (0 to disable the green channel)\n"
                       "  blue_id: integer = 0, The object ID that will be written as the blue channel (0 to disable the blue channel)\n"
                       "  use_mtl_id: bool = false, true to use the material IDs instead of the object IDs\n"
                       "  affect_matte_objects: bool = true, false to not affect Matte Objects\n"},
                  });
}

// Settings reach the callback at registration; the channel chooses its callback anew each time.
TEST(ColorChannels, ColorChannelSettingsAtEachRegistration) {
    ChannelScene scene(colorLibrary);
    Plugin* color = scene.create("RenderChannelColor");
    // A negative alias must arrive as it is, without clamping or conversion to unsigned.
    scene.set(color, "alias", ParamItem::fromInt(-3));
    scene.set(color, "consider_for_aa", ParamItem::fromBool(true));
    RegionChannelCallback* withAA = scene.callback(scene.setup(color));
    EXPECT_EQ(withAA->getAlias(), -3);
    const Color value(0.2f, 0.4f, 0.6f);
    // With consider_for_aa on, the colour is passed through for antialiasing, while alpha stays 0.
    AColor aa = withAA->getAAColor(&value);
    EXPECT_EQ(aa.color, value);
    EXPECT_EQ(aa.alpha, 0.0f);

    scene.set(color, "consider_for_aa", ParamItem::fromBool(false));
    scene.set(color, "name", ParamItem::fromString("second"));
    RegionChannelCallback* plain = scene.callback(scene.setup(color));
    // The earlier callback remains in the table, so the second registration must supply another
    // object; reusing one would change the settings behind the first entry.
    EXPECT_NE(plain, withAA);
    aa = plain->getAAColor(&value);
    // With consider_for_aa off the same input gives black, so the channel adds nothing to the
    // antialiasing decision.
    EXPECT_EQ(aa.color, Color(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(aa.alpha, 0.0f);
    EXPECT_STREQ(plain->getName(), "second");
    // The alias was not set again, which shows that parameters keep their values from one
    // registration to the next.
    EXPECT_EQ(plain->getAlias(), -3);
}

}  // namespace
