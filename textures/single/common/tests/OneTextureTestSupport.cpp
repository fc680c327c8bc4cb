/*
 * Checks a texture library from the outside and supplies the text its parameter listing must
 * match. One helper loads the shared library by path, fetches its descriptor through the
 * getLibDesc symbol, compares what it reports with the caller's facts, then unloads it and checks
 * the file's exported symbols. Another runs the descdump tool and returns its output. The
 * remaining functions build expected listing lines, which a test joins after a heading and
 * compares with that output as one string, so spacing, order and line ends all count.
 */
#include "textures/single/common/tests/OneTextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "core/tests/CommandOutput.h"
#include "framework/plugin/PluginDesc.h"
#include "platform/os/DynamicLibrary.h"

namespace {

class CollectDescs : public EnumPluginDescCallback {
public:
    // Stores the pointers it is handed without taking ownership. They come from the loaded
    // library, so they must be used before that library is unloaded.
    int operator()(PluginDesc* desc) override {
        descs.push_back(desc);
        return 1;
    }
    std::vector<PluginDesc*> descs;
};

}  // namespace

std::set<std::string> exportedSymbols(const std::string& path) { return quiltest::definedDynamicSymbols(path); }

void expectOneTextureLibrary(const OneTextureLibraryFacts& facts) {
    SCOPED_TRACE(facts.name);
    // The one name serves as file name, library name and plug-in name: "TexRamp" gives
    // quil_TexRamp.so, and the checks below expect both getLibName and getName to return
    // "TexRamp".
    const std::string path = std::string(QUIL_PLUGIN_DIR) + "/quil_" + facts.name + ".so";
    QUtils::os::LibraryHandle lib = QUtils::os::loadLibrary(path.c_str());
    // A failed ASSERT leaves only this helper; the calling test carries on with its next
    // statement. It is used where the following lines would dereference a null pointer or index an
    // empty list.
    ASSERT_NE(lib, nullptr) << QUtils::os::lastLibraryErrorText();
    auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(QUtils::os::findSymbol(lib, "getLibDesc"));
    ASSERT_NE(getLibDesc, nullptr);
    PluginLibDesc* libDesc = getLibDesc();
    EXPECT_STREQ(libDesc->getLibName(), facts.name);
    EXPECT_STREQ(libDesc->getLibDescription(), facts.description);
    // Enumeration must return 1 without a callback as well as with one. The number of descriptors
    // is checked separately, through what the callback collected.
    EXPECT_EQ(libDesc->enumPluginDescs(nullptr), 1);
    CollectDescs collect;
    EXPECT_EQ(libDesc->enumPluginDescs(&collect), 1);
    ASSERT_EQ(collect.descs.size(), 1u);
    PluginDesc* desc = collect.descs[0];
    EXPECT_STREQ(desc->getName(), facts.name);
    EXPECT_EQ(desc->getPluginID(), facts.pluginID);
    EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
    EXPECT_TRUE(desc->supportsInterface(0x77780002));
    EXPECT_FALSE(desc->supportsInterface(0x7782F8E5));
    // The low 32 bits of this ID, 0x177780002, equal the supported 0x77780002. The check fails if
    // the descriptor cuts the 64-bit ID down to 32 bits before comparing.
    EXPECT_FALSE(desc->supportsInterface(0x100000000ull | 0x77780002));
    // libDesc and desc were obtained from the library, so every check that uses them has to come
    // before this line.
    EXPECT_TRUE(QUtils::os::unloadLibrary(lib));
    // Works from the file's path, not from the handle, so it can follow the unload.
    EXPECT_EQ(exportedSymbols(path), std::set<std::string>{"getLibDesc"});
}

// Removes QUIL_PLUGINS_x86 from the tool's environment, so the plug-in folder comes from the
// command line and not from the caller's settings. Error output is dropped, which keeps messages
// out of the compared text. The name goes into the command unquoted, so it must be a plain word.
std::string descdumpListing(const char* pluginName) {
    return quiltest::commandOutput(
        std::string("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " ") + pluginName +
        " 2>/dev/null");
}

// Each row has two leading spaces, the type, the default if there is one, the description and a
// line end. A changed default or description in the common parameters must be repeated here, or
// the listing test of each texture using these rows fails.
std::string commonRowsListing() {
    return "  compatibility_with: integer = 0, This is used to differentiate between textures exported from different "
           "applications. The value means : 0 - 3ds Max (this is also the default), 1 - Maya, ...\n"
           "  alpha_from_intensity: bool = false, If true, the resulting alpha is the color intensity; otherwise the "
           "alpha is taken from the bitmap alpha\n"
           "  invert: bool = false, If true, the resulting texture color will be inverted\n"
           "  invert_alpha: bool = true, If true and invert is on, the resulting texture alpha will be inverted too. If "
           "false, just the color will be inverted\n"
           "  color_mult: acolor texture = AColor(1, 1, 1, 1), A multiplier for the texture color\n"
           "  color_offset: acolor texture = AColor(0, 0, 0, 0), An additional offset for the texture color\n"
           "  alpha_mult: float texture = 1, A multiplier for the texture alpha\n"
           "  alpha_offset: float texture = 0, An additional offset for the texture alpha\n"
           "  nouvw_color: acolor texture = AColor(0.5, 0.5, 0.5, 1), The color when there are no valid uvw "
           "coordinates\n"
           "  color: output acolor texture, The resulting color\n"
           "  out_transparency: output acolor texture, The resulting transparency\n"
           "  out_alpha: output float texture, The resulting alpha\n"
           "  out_intensity: output float texture, The resulting intensity\n";
}

// Optional rows come first, in the fixed order tile, use_3d_mapping, wrap, whatever the flags. For
// example, 1 gives the tile row and then the fixed rows, while 10 (2 + 8) gives use_3d_mapping and
// wrap before them. Other bits add no row here.
std::string mappedRowsListing(int registrationFlags) {
    std::string rows;
    if (registrationFlags & 1) rows += "  tile: integer = 1, 0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V\n";
    if (registrationFlags & 2) rows += "  use_3d_mapping: bool = true\n";
    if (registrationFlags & 8) rows += "  wrap: bool = true\n";
    return rows +
           "  uvwgen: plugin, The uvw generator for the texture\n"
           "  placement_type: integer = 0, The way the valid portion of the texture is applied: 0 - the whole texture "
           "is valid, 1 - crop, 2 -place\n"
           "  u: float = 0, U coordinate of the valid texture sector\n"
           "  v: float = 0, V coordinate of the valid texture sector\n"
           "  w: float = 1, Width of the valid texture sector\n"
           "  h: float = 1, Height of the valid texture sector\n"
           "  jitter: float = 0, Amount of random placement variation\n"
           "  tile_u: integer = 0, If true there is horizontal tiling\n"
           "  tile_v: integer = 0, If true there is vertical tiling\n"
           "  uv_noise_on: integer = 0, If true the noise is enabled\n"
           "  uv_noise_animate: integer = 0, If true the noise is animated\n"
           "  uv_noise_amount: float = 1, UV noise amount\n"
           "  uv_noise_levels: float = 1, UV noise iterations\n"
           "  uv_noise_size: float = 1, UV noise size\n"
           "  un_noise_phase: float = 0, UV noise phase\n";
}

std::string uvwGenRowsListing() {
    // The three wrap rows differ only in name, so they share this tail, which includes the line
    // end. Being a std::string, it also makes the + joins below valid, since two literals cannot
    // be added.
    const std::string wrap = ": integer = 0, 0 - no wrapping, 1 - wrap, 2 - mirror tile\n";
    return "  uvw_transform: transform, Initial transformation on the uvw coordinates, before mirror, crop etc\n"
           "  uvw_transform_tex: transform texture\n"
           "  tex_transform: transform, Final transformation on the resulting uvw coordinates, after mirror, crop "
           "etc\n"
           "  nsamples: integer = 0, Number of uvw transform samples\n"
           "  wrap_u" + wrap + "  wrap_v" + wrap + "  wrap_w" + wrap +
           "  crop_u: integer = 0, 1 to crop in the u-direction\n"
           "  crop_v: integer = 0, 1 to crop in the v-direction\n"
           "  crop_w: integer = 0, 1 to crop in the w-direction\n"
           "  coverage: vector = Vector(1, 1, 1), Coverage\n"
           "  uvw_coords: output vector texture, The uvw coordinates for the specified channel at the current "
           "shading point\n"
           "  wrap_mode: integer = 0, Wrap mode (0 - wrap on 0.5 boundary; 1 - wrap on integer boundary\n"
           "  duvw_scale: float = 1, Additional scale factor for the texture derivatives\n";
}
