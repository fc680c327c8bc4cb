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
    };
    const Row rows[] = {{"TexXSISnow", 2008102300},   {"TexXSIFlagstone", 2008053001}, {"TexXSIRipple", 2008060601},
                        {"TexXSIFabric", 2008061601}, {"TexXSIVein", 2008052701},      {"TexXSIWood", 2007121400},
                        {"TexXSIRock", 2008010401},   {"TexXSICell", 2008010300}};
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
        EXPECT_FALSE(desc->supportsInterface(0x77780002));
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
    };
    for (const Listing& l : listings) {
        SCOPED_TRACE(l.plugin);
        EXPECT_EQ(descdumpListing(l.plugin), std::string("Parameters for plugin '") + l.plugin + "'\n" +
                                                  commonRowsListing() + mappedRowsListing(l.mappedRows) + l.ownRows);
    }
}

}  // namespace
