// BRDFSSS2Complex as the listing tool and the renderer see it: the library's two descriptors
// in their order, the exact parameter listing, the light map's settings taken at render begin,
// and the "channels" list turned into the table of channel indices.
#include <string>
#include <utility>
#include <vector>

#include "SSSComplexScene.h"
#include "core/tests/CommandOutput.h"
#include "core/tests/material/MaterialTestDoubles.h"

namespace {

using namespace QUtils;
using quiltest::ComplexMaterial;

// Checks the library in two stages: first the descriptors that the host reads from the loaded
// file, then the interfaces of a live instance made by ComplexMaterial. The asserts on lib, desc
// and m.loaded stop the test before a null pointer or an unloaded plug-in is used.
TEST(SSSComplexLibrary, TwoDescriptorsLastBuiltFirst) {
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFSSS2.so");
    ASSERT_NE(lib, nullptr);
    // The vectors are compared pair by pair, so order, name and number must all match. Swapping
    // the two entries fails just as a changed number does.
    EXPECT_EQ(quiltest::descriptorsOf(lib),
              (std::vector<std::pair<std::string, uint64_t>>{{"BRDFSSS2Complex", 2009061901u}, {"BRDFSSS2", 2008100201u}}));
    QuilPluginDesc* desc = host.findPluginDesc("BRDFSSS2Complex");
    ASSERT_NE(desc, nullptr);
    // The descriptor answers for these two ids without an instance, and must say 0 for the third
    // id below. The same two ids are then looked up on the instance, where each must yield an
    // interface with the expected name.
    for (InterfaceID id : {0x77770020ull, 0x7776FFFFull}) EXPECT_EQ(desc->supportsInterface(id), 1);
    EXPECT_EQ(desc->supportsInterface(0x77C0A07Eull), 0);

    ComplexMaterial m;
    ASSERT_TRUE(m.loaded);
    EXPECT_STREQ(m.plugin->getInterface(0x77770020)->getInterfaceName(), "EXT_BSDF");
    EXPECT_STREQ(m.plugin->getInterface(0x7776FFFF)->getInterfaceName(), "EXT_QUIL_PLUGIN");
}

TEST(SSSComplexLibrary, ParameterListing) {
    // env -u drops QUIL_PLUGINS_x86 from the child's environment, so a value set in the caller's
    // shell cannot reach descdump; the plug-in directory comes from the command line alone.
    const std::string listing = quiltest::commandOutput(
        "env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " BRDFSSS2Complex");
    // One exact string comparison: parameter order, default values, help text and the final
    // newline all count, so adding or rewording a parameter means editing this text. Adjacent
    // literals join without a separator, which is why a split help text keeps its space at the end
    // of the first piece.
    EXPECT_EQ(listing,
              "Parameters for plugin 'BRDFSSS2Complex'\n"
              "  prepass_rate: integer = -1, Sampling density for the illumination map\n"
              "  interpolation_accuracy: float = 1, Interpolation accuracy for the illumination map; normally 1.0 "
              "is fine.\n"
              "  scale: float = 1, Values below 1.0 will make the object look as if it is bigger. Values above 1.0 "
              "will make it look as if it is smaller\n"
              "  ior: float = 1.5\n"
              "  overall_color: acolor texture = AColor(1, 1, 1, 1)\n"
              "  diffuse_color: acolor texture = AColor(0.5, 0.5, 0.5, 1)\n"
              "  diffuse_amount: float texture = 0\n"
              "  sub_surface_color: acolor texture = AColor(0.5, 0.5, 0.5, 1)\n"
              "  scatter_radius: acolor texture = AColor(0.92, 0.52, 0.175, 1), This is measured in centimeters\n"
              "  scatter_radius_mult: float texture = 2, The scatter radius will be multiplied by this number\n"
              "  phase_function: float = 0\n"
              "  specular_color: acolor texture = AColor(1, 1, 1, 1)\n"
              "  specular_amount: float texture = 1\n"
              "  specular_glossiness: float texture = 0.6\n"
              "  specular_subdivs: integer = 8\n"
              "  cutoff_threshold: float = 0.01\n"
              "  trace_reflections: bool = false\n"
              "  reflection_depth: integer = 5\n"
              "  single_scatter: integer = 1\n"
              "  subdivs: integer = 8, Single scatter subdivisions\n"
              "  refraction_depth: integer = 5\n"
              "  front_scatter: bool = true\n"
              "  back_scatter: bool = true\n"
              "  scatter_gi: bool = false\n"
              "  prepass_blur: float = 1.2\n"
              "  channels: plugin, unlimited list, Render channels the result of this BRDF will be written to\n");
}

// Render begin takes over the light-map settings (BRDFSSS2 does it at frame begin) and
// registers the map; the profile binds what both plug-ins share, with the lod threshold left at
// its default.
TEST(SSSComplexLibrary, RenderBeginSetsUpTheLightMap) {
    // The 3 is the thread count that must come back as lightMap.threads. Each value set below
    // differs from its listed default, for example prepass_rate -2 against -1, so a setting that
    // was not taken over would show.
    ComplexMaterial m(3);
    m.set("prepass_rate", ParamItem::fromInt(-2));
    m.set("interpolation_accuracy", ParamItem::fromFloat(2.5f));
    m.set("refraction_depth", ParamItem::fromInt(7));
    m.set("prepass_blur", ParamItem::fromFloat(0.5f));
    m.set("single_scatter", ParamItem::fromInt(3));
    m.begin();
    const SSSPrepassMap& profile = m.complex().getPrepass();
    // Index 0 is the first map in this material's registry; the second material below shows -1 for
    // no map.
    EXPECT_EQ(profile.lightMap.mapIndex, 0);
    EXPECT_EQ(profile.lightMap.rate, -2);
    EXPECT_EQ(profile.lightMap.threads, 3);
    EXPECT_FLOAT_EQ(profile.lightMap.accuracy, 2.5f);
    EXPECT_EQ(profile.refractionDepth, 7);
    EXPECT_FLOAT_EQ(profile.blur, 0.5f);
    EXPECT_FLOAT_EQ(profile.lodThreshold, 4.0f);
    EXPECT_EQ(profile.singleScatter, 2);  // the refractive mode traces as mode 2 through the volume
    // Addresses are compared, not contents: the volume must refer to this material's own profile
    // and to the material itself.
    EXPECT_EQ(m.complex().getVolume().prepass, &profile);
    EXPECT_EQ(m.complex().getVolume().plugin, &m.complex());
    m.end();

    // With front and back scatter both off no map is needed, so render begin registers no owner
    // and the index stays at -1.
    ComplexMaterial quiet;
    quiet.set("front_scatter", ParamItem::fromBool(false));
    quiet.set("back_scatter", ParamItem::fromBool(false));
    quiet.begin();
    EXPECT_EQ(quiet.complex().getPrepass().lightMap.mapIndex, -1);
    EXPECT_EQ(quiet.registry.getNumOwners(), 0);
}

// Null entries and plug-ins without the render-channel interface are skipped; the layered BSDF
// of every hit carries the table; render end empties it.
TEST(SSSComplexLibrary, ChannelsListBecomesTheTableOfIndices) {
    // Declared before the material, so they are destroyed after it; the parameter list is given
    // their addresses.
    FixedRenderChannel first(12), second(40);
    ConstFloatTexture notAChannel(1.0f);
    ComplexMaterial m;
    // Four entries go in and two indices come out: 12, null, a texture and 40 become {12, 40}, in
    // list order and with no gaps for the skipped ones.
    m.set("channels", ParamItem::list({ParamItem::fromPlugin(&first), ParamItem::fromPlugin(nullptr),
                                       ParamItem::fromPlugin(&notAChannel), ParamItem::fromPlugin(&second)}));
    m.begin();
    const Table<int>& ids = m.complex().getChannelIds();
    ASSERT_EQ(ids.count(), 2);
    EXPECT_EQ(ids[0], 12);
    EXPECT_EQ(ids[1], 40);
    FastSSS2ComplexBSDF* s = m.layered();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getChannelTableCount(), 2);
    EXPECT_EQ(s->getChannelTable()[0], 12);
    EXPECT_EQ(s->getChannelTable()[1], 40);
    EXPECT_EQ(s->getRenderChannels(), nullptr);
    // The BSDF goes back while the render is still open, before render end empties the table it
    // was checked against.
    m.release(s);
    m.end();
    EXPECT_EQ(m.complex().getChannelIds().count(), 0);
    // A capacity of 0, not just a count of 0, shows that the table's storage is given up too.
    EXPECT_EQ(m.complex().getChannelIds().capacity(), 0);
}

}  // namespace
