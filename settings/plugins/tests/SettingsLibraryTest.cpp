// The settings library as the host sees it: its one export, the descriptors in enumeration
// order, the interfaces each descriptor and plug-in answers, and the parameter listings.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "SettingsTestSupport.h"
#include "qutils/QuilRenderer.h"

namespace {

using namespace settingstest;

// One row of the plug-in table. The name is both the expected descriptor name and the key passed
// to createPlugin; the ID must agree between the library's descriptor and that of a created
// instance.
struct Expected {
    const char* name;
    uint64_t pluginID;
};

// In enumeration order: the reverse of construction.
const Expected plugins[] = {
    {"SettingsUnitsInfo", 2007041202}, {"SettingsRenderChannels", 2009091601},
    {"SettingsRegionsGenerator", 2006051201},
    {"SettingsRaycaster", 2005052801}, {"SettingsDMCSampler", 2005041201},
    {"SettingsDMCGI", 2004121302},     {"SettingsPhotonMap", 2005041200},  {"SettingsTGA", 2010110801},
    {"SettingsSGI", 2010050701},       {"SettingsTIFF", 2008012406},       {"SettingsJPEG", 2007111506},
    {"SettingsPNG", 2007111503},       {"SettingsEXR", 2007111502},        {"SettingsOutput", 2005052502},
    {"SettingsOptions", 2005112301},   {"SettingsMotionBlur", 2005091901}, {"SettingsLightTree", 2010031002},
    {"SettingsLightCache", 2004121303}, {"SettingsIrradianceMap", 2004121301},
    {"SettingsImageSampler", 2004121210}, {"SettingsGI", 2004121221}, {"SettingsEnvironment", 2005022401},
    {"SettingsDefaultDisplacement", 2006051202}, {"SettingsColorMapping", 2006031300},
    {"SettingsCaustics", 2005061700}, {"SettingsCameraDof", 2005092117}, {"SettingsCamera", 2005092101},
};

// Records the descriptors that an enumeration hands over and gives the same answer to each call. A
// non-zero answer lets enumPluginDescs go on, zero ends it.
struct Collect : EnumPluginDescCallback {
    explicit Collect(int answer) : answer(answer) {}
    int operator()(PluginDesc* desc) override {
        // The descriptor is stored before the answer goes back, so one that gets a zero answer is
        // recorded too; that is why Collect(0) ends with one entry, not none.
        descs.push_back(desc);
        return answer;
    }
    int answer;
    // Borrowed pointers: the tests read them while the host is alive and do not free them.
    std::vector<PluginDesc*> descs;
};

TEST(SettingsLibrary, ExportsOnlyGetLibDesc) {
    // The whole set is compared, so an additional exported symbol fails the test just as a missing
    // getLibDesc does.
    EXPECT_EQ(quiltest::definedDynamicSymbols(libraryPath), std::set<std::string>{"getLibDesc"});
}

TEST(SettingsLibrary, EnumeratesInReverseConstructionOrderAndStopsAtAZeroAnswer) {
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(libraryPath);
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "Settings");
    EXPECT_STREQ(lib->getLibDescription(), "Settings for Quil");
    const int total = int(std::size(plugins));
    // With no callback the call just returns the number of descriptors.
    EXPECT_EQ(lib->enumPluginDescs(nullptr), total);

    Collect all(1);
    // The return value counts the descriptors visited: with an answer of 1 that is the whole
    // table, with the zero answer further down it is 1.
    EXPECT_EQ(lib->enumPluginDescs(&all), total);
    // A wrong size has to stop the test, since the loop indexes descs up to total.
    ASSERT_EQ(int(all.descs.size()), total);
    for (int i = 0; i < total; ++i) {
        SCOPED_TRACE(plugins[i].name);
        PluginDesc* desc = all.descs[i];
        EXPECT_STREQ(desc->getName(), plugins[i].name);
        EXPECT_EQ(desc->getPluginID(), plugins[i].pluginID);
        EXPECT_EQ(desc->getAboutText(), nullptr);
        // The same two IDs for every descriptor, SettingsEXR's included; both words compared.
        EXPECT_TRUE(desc->supportsInterface(0x77770010));
        EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
        // The first two IDs repeat a supported low word with a bit set in the upper one, so a
        // comparison cut to 32 bits would accept them. 0x77770004 and 2008062302 are answered by
        // the SettingsEXR and SettingsCamera plug-ins in the next test, yet their descriptors say
        // no.
        for (InterfaceID other : {0x77770010ull | (1ull << 32), 0x7776FFFFull | (2ull << 32), 0x77770004ull,
                                  2008062302ull, 0x77770002ull})
            EXPECT_FALSE(desc->supportsInterface(other)) << std::hex << other;
    }

    Collect first(0);
    EXPECT_EQ(lib->enumPluginDescs(&first), 1);
    ASSERT_EQ(first.descs.size(), 1u);
    // The one entry is the first of the table, so a stopped enumeration starts at the same end as
    // a full one.
    EXPECT_STREQ(first.descs[0]->getName(), plugins[0].name);
}

TEST(SettingsLibrary, PluginsAnswerTheirSettingsAndParameterInterfaces) {
    SceneHost host;
    ASSERT_NE(host.loadLibrary(libraryPath), nullptr);
    for (const Expected& e : plugins) {
        SCOPED_TRACE(e.name);
        Plugin* plugin = host.createPlugin(e.name);
        ASSERT_NE(plugin, nullptr);
        // SettingsEXR is the one exception in the table: it answers 0x77770004 where the others
        // answer 0x77770010. std::string makes this a comparison of text; == on two char pointers
        // would compare addresses.
        const bool renderView = std::string(e.name) == "SettingsEXR";
        PluginInterface* settings = plugin->getInterface(0x77770010);
        PluginInterface* view = plugin->getInterface(0x77770004);
        // main is the interface the plug-in should have, and the other one must be null. For
        // SettingsEXR main is view and settings is null; for SettingsPNG it is the other way
        // round.
        PluginInterface* main = renderView ? view : settings;
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(renderView ? settings : view, nullptr);
        // Going from the plug-in to its interface and back must end at the same object.
        EXPECT_EQ(main->getPlugin(), plugin);
        EXPECT_EQ(main->getInterfaceName(), nullptr);
        PluginInterface* params = plugin->getInterface(0x7776FFFF);
        ASSERT_NE(params, nullptr);
        EXPECT_STREQ(params->getInterfaceName(), "EXT_QUIL_PLUGIN");
        // Only the camera settings answer the projection set-up.
        PluginInterface* projection = plugin->getInterface(2008062302);
        EXPECT_EQ(projection != nullptr, std::string(e.name) == "SettingsCamera");
        // The same low word with bit 32 set must find nothing, so instances compare the full 64
        // bits of an ID as the descriptors do.
        EXPECT_EQ(plugin->getInterface(main->getInterfaceID() | (1ull << 32)), nullptr);
        EXPECT_EQ(plugin->getPluginDesc()->getPluginID(), e.pluginID);
        // The interface pointers of this pass came from plugin, so none of them is used after this
        // call.
        host.deletePlugin(plugin);
    }
}

// A settings plug-in built without a description has no parameter list.
struct BareSettings : QuilRenderSettings {
    BareSettings() : QuilRenderSettings(nullptr) {}
    // Caching at the sequence start is all that is done here, which lets the test run that step
    // with no parameters to cache.
    void setupSequenceData(QuilSequenceData*) override { cacheAtSequenceStart(); }
};

TEST(SettingsLibrary, ABaseWithoutParametersAnswersNullAndZero) {
    // Built directly on the stack, with no host and no library loaded, so the answers below come
    // from the base class as linked into the test.
    BareSettings bare;
    EXPECT_EQ(bare.getParameter("anything"), nullptr);
    QuilParamValue value("anything");
    // Zero means that the value was not taken, as there is no parameter to receive it.
    EXPECT_EQ(bare.setParameter(&value), 0);
    QuilSequenceData sequence;
    // There is no result to compare: the call only has to get through cacheAtSequenceStart without
    // a parameter list.
    bare.setupSequenceData(&sequence);
    // The cast picks the RenderSettingsInterface part of the object, whose address may differ from
    // that of the whole object when a class has several bases. getInterface has to return the
    // address of that part.
    EXPECT_EQ(bare.getInterface(0x77770010), static_cast<RenderSettingsInterface*>(&bare));
}

TEST(SettingsLibrary, ListsEveryPluginsParameters) {
    // Not const, because the rows from sceneSettingsListings are added below. Each text must be
    // exactly what descdump prints after its heading, including the two leading spaces and the
    // newline of each row.
    std::map<std::string, std::string> listings = {
        {"SettingsImageSampler",
         "  type: integer = 0\n  fixed_subdivs: integer = 1\n  dmc_minSubdivs: integer = 1\n"
         "  dmc_maxSubdivs: integer = 4\n  dmc_threshold: float = 0.01\n  dmc_show_samples: bool = false\n"
         "  subdivision_minRate: integer = -1\n  subdivision_maxRate: integer = 2\n"
         "  subdivision_jitter: bool = true\n  subdivision_threshold: float = 0.15\n"
         "  subdivision_edges: bool = false\n  subdivision_normals: bool = false\n"
         "  subdivision_normals_threshold: float = 0.1\n  subdivision_show_samples: bool = false\n"},
        {"SettingsDMCSampler",
         "  time_dependent: bool = false\n  adaptive_amount: float = 0.85\n  adaptive_threshold: float = 0.005\n"
         "  adaptive_min_samples: integer = 8\n  subdivs_mult: float = 1\n  path_sampler_type: integer = 2\n"},
        {"SettingsColorMapping",
         "  type: integer = 0\n  affect_background: bool = true\n  dark_mult: float = 1\n  bright_mult: float = 1\n"
         "  gamma: float = 1\n  subpixel_mapping: bool = false\n  clamp_output: bool = false\n"
         "  clamp_level: float = 1, The level at which colors will be clamped if clamping is on\n"
         "  adaptation_only: bool = false\n  linearWorkflow: bool = false, true to enforce linear workflow\n"
         "  exposure: color = Color(1, 1, 1), Additional image exposure\n"},
        {"SettingsOptions",
         "  geom_displacement: bool = true\n  geom_doHidden: bool = true\n  light_doLights: bool = true\n"
         "  light_doDefaultLights: bool = true\n  light_doHiddenLights: bool = true\n"
         "  light_doShadows: bool = true\n  light_onlyGI: bool = false\n"
         "  gi_dontRenderImage: bool = false, Don't render final image\n"
         "  mtl_reflectionRefraction: bool = true\n  mtl_limitDepth: bool = false, Limit max depth\n"
         "  mtl_maxDepth: integer = 5, Max. ray depth for reflections and refractions\n"
         "  mtl_doMaps: bool = true\n  mtl_filterMaps: bool = true\n"
         "  mtl_filterMapsForSecondaryRays: bool = true, false to turn off filtering for glossy and GI rays\n"
         "  mtl_transpMaxLevels: integer = 50, Max. transparency levels\n"
         "  mtl_transpCutoff: float = 0.001, Transparency cutoff\n"
         "  mtl_override_on: bool = false, Override material\n  mtl_glossy: bool = true, Glossy effects\n"
         "  geom_backfaceCull: bool = false, If true, back faces will be invisible to camera and shadow rays\n"
         "  ray_bias: float = 0, Secondary ray bias\n  misc_lowThreadPriority: bool = false\n"},
        {"SettingsRaycaster",
         "  maxLevels: integer = 60, Max. tree depth\n  minLeafSize: float = 0, Min. voxel size\n"
         "  faceLevelCoef: float = 2, Balance coefficient between depth and faces per voxel\n"
         "  dynMemLimit: integer = 500, Limit for dynamic geometry, in megabytes\n"
         "  optLevel: integer = 0, Optimization level (must be 0)\n"},
        {"SettingsTGA", "  compression: integer = 2, Compression type for TGA output\n"},
        {"SettingsSGI", "  bits_per_channel: integer = 8, Bits per channel (8 or 16)\n"},
        {"SettingsTIFF",
         "  bits_per_channel: integer = 32, Bits per channel (8, 16 bit fixed or 32-bit floating point)\n"},
        {"SettingsJPEG", "  quality: integer = 85, JPEG quality (1-100)\n"},
        {"SettingsPNG",
         "  compression: integer = 9, Compression for PNG output (0-9)\n"
         "  bits_per_channel: integer = 8, Bits per channel (8 or 16)\n"},
        {"SettingsEXR",
         "  compression: integer = 0, Compression for OpenEXR output (0 - default, 1 - no compression, 2 - RLE, "
         "3 - ZIPS, 4 - ZIP, 5 - PIZ, 6 - pxr24)\n"
         "  bits_per_channel: integer = 16, Bits per channel (16 or 32)\n"
         "  extra_attributes: string = \"\", Extra attributes to write in the header\n"},
        {"SettingsOutput",
         "  img_width: integer = 640, Output image width\n"
         "  img_height: integer = 480, Output image height\n"
         "  img_pixelAspect: float = 1, Output image pixel aspect\n"
         "  img_file: string = \"\", Output image file\n"
         "  img_dir: string = \"\", Output image dir\n"
         "  img_file_needFrameNumber: bool = false, If true, the frame number is added to the image file name\n"
         "  img_separateAlpha: bool = false, If true, the alpha channel will be written to a separate file\n"
         "  img_noAlpha: bool = false, If true, the alpha channel will not be written the final image\n"
         "  img_rawFile: bool = false, If true, Quil will render to a tiled file format (.quimg or .exr). This is "
         "automatically turned on for file formats that only support tiled writing (like .quimg)\n"
         "  img_rawFileVFB: integer = 1, If writing to a tiled file format, specifies whether a memory VFB window "
         "should be displayed (0 - no memory VFB, 1 - full memory VFB, 2 - preview)\n"
         "  anim_start: double = 0, Start of animation range\n"
         "  anim_end: double = 1, End of animation range\n"
         "  anim_frame_padding: integer = 4, Animation Frame Name Padding\n"
         "  anim_renumber_on: bool = false, If true, frame renumbering is used\n"
         "  anim_renumber_start: float = 0, Start number for renumber frames\n"
         "  anim_renumber_step: float = 1, Renumber frames step\n"
         "  anim_ren_frame_start: float = 0, First frame of animation range\n"
         "  frame_start: integer = 0, The frame number at the start of the animation range\n"
         "  frames_per_second: float = 1, Number of frames per unit time\n"
         "  frames: integer, unlimited list, List of frames to be rendered. May contain intervals in the form of "
         "lists with start and end frame\n"
         "  rgn_left: float = 0, Image output region left coord\n"
         "  rgn_width: float = 640, Image output region width\n"
         "  rgn_top: float = 0, Image output region top coord\n"
         "  rgn_height: float = 480, Image output region height\n"
         "  bmp_width: integer = 640, Output bitmap width\n"
         "  bmp_height: integer = 480, Output bitmap height\n"
         "  r_left: integer = 0, Bitmap output region left coord\n"
         "  r_width: integer = 640, Bitmap output region width\n"
         "  r_top: integer = 0, Bitmap output region top coord\n"
         "  r_height: integer = 480, Bitmap output region height\n"
         "  frame_stamp_enabled: bool = false, true to enable the VFB frame stamp\n"
         "  frame_stamp_text: string = \"\", Frame stamp text\n"
         "  relements_separateFolders: bool = false, true to save render elements in separate folders\n"
         "  relements_divider: string = \".\", Render elements name separator\n"},
    };
    // insert skips a key that is already present, so a plug-in listed in both places would keep
    // the rows given here and leave the merged map one short.
    listings.insert(sceneSettingsListings().begin(), sceneSettingsListings().end());
    // Twelve plug-ins from here and fifteen from the shared map make the 27 of the table. A
    // plug-in added to the table without a listing stops the test at this point.
    ASSERT_EQ(listings.size(), std::size(plugins));
    // descdump runs once for each plug-in and its whole output has to match. For SettingsSGI that
    // is the heading Parameters for plugin 'SettingsSGI' followed by the bits_per_channel row.
    // EXPECT_EQ lets the loop go on, so one run shows every plug-in that differs.
    for (const auto& [name, rows] : listings)
        EXPECT_EQ(runDescdump(name.c_str()), "Parameters for plugin '" + name + "'\n" + rows) << name;
}

}  // namespace
