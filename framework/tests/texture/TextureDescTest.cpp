// The parameter descriptions of the texture bases, read through the description's read side
// of the fixtures' descriptors: order, types, counts, defaults and help texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/tests/CommandOutput.h"
#include "framework/tests/texture/TextureTestScene.h"

using namespace QUtils;

namespace {

// One expected parameter. Rows are matched by position, not looked up by name, so a table must
// keep the order in which the parameters were declared.
struct Row {
    const char* name;
    int type;
    // Kept as text so that integers, floats, vectors, colours and transforms fit one field; it has
    // to be spelled exactly as defaultOf() prints it, "0.5" and not "0.50".
    const char* defaultText;  // the default as text; null: none
    const char* help;         // null: none
};

// Turns a parameter's default into text, which lets expectRows() compare every type with one
// string test. A parameter without a default gives an empty string, the same as a null defaultText
// in a row. A colour default of (0.5, 0.5, 0.5, 1) gives "0.5,0.5,0.5,1".
std::string defaultOf(const QuilParamDesc& p) {
    if (!p.getHasDefault()) return "";
    // Large enough for the longest case: four %g numbers take at most 13 characters each, so with
    // three commas and the terminator they need 56 bytes.
    char buf[128];
    switch (p.getType()) {
        // A bool default is read through the integer getter, so true appears as "1" in the rows,
        // whereas the descdump listing further down spells it "true".
        case TYPE_INT:
        case TYPE_BOOL: snprintf(buf, sizeof buf, "%d", p.getIntDefault()); break;
        // A float texture's default is a plain number, so it shares the float getter. %g drops
        // trailing zeros: 1.0f becomes "1".
        case TYPE_FLOAT:
        case TYPE_TEXTURE_FLOAT: snprintf(buf, sizeof buf, "%g", p.getFloatDefault()); break;
        case TYPE_VECTOR: {
            const Vector& v = p.getVectorDefault();
            snprintf(buf, sizeof buf, "%g,%g,%g", v.x, v.y, v.z);
            break;
        }
        // The default of a colour texture is a constant colour with alpha as its fourth number, so
        // a wrong alpha fails the comparison as well.
        case TYPE_TEXTURE: {
            const AColor& c = p.getAColorDefault();
            snprintf(buf, sizeof buf, "%g,%g,%g,%g", c.color.r, c.color.g, c.color.b, c.alpha);
            break;
        }
        // Transforms are not printed number by number. They are only compared with Transform(1),
        // so each differing default gives "other" and fails against a row that says "identity".
        case TYPE_TRANSFORM:
        case TYPE_TEXTURE_TRANSFORM:
            return p.transformDefault == Transform(1) ? "identity" : "other";
        // Reached by a type that has a default but no case here. No row holds "?", so such a
        // parameter fails its comparison instead of passing unnoticed.
        default: return "?";
    }
    return buf;
}

// Checks rows.size() consecutive parameters from index first on. The start index lets a derived
// description be checked in pieces, the inherited rows at 0 and its own rows behind them. The
// function has to return void, because the ASSERT macros leave it with a plain return.
void expectRows(const QuilParameterListDesc* desc, const std::vector<Row>& rows, size_t first) {
    ASSERT_NE(desc, nullptr);
    // Keeps each index used below inside the list. It is a lower bound only, so further parameters
    // may follow; tests that want an exact length compare getNumParams() themselves.
    ASSERT_GE(size_t(desc->getNumParams()), first + rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const QuilParamDesc* p = desc->getParamDesc(int(first + i));
        const Row& r = rows[i];
        // The row index is printed here because the name itself is in doubt; the checks after it
        // can identify the row by its name.
        EXPECT_STREQ(p->getName(), r.name) << i;
        EXPECT_EQ(p->getType(), r.type) << r.name;
        // Count and hints have no column in Row, since each parameter described here is expected
        // to have count -1 and no hints.
        EXPECT_EQ(p->getCount(), -1) << r.name;
        EXPECT_TRUE(p->hints.empty()) << r.name;
        // Null and "" mean the same on the expected side, as defaultOf() cannot tell them apart
        // either: both demand a parameter without a default.
        EXPECT_EQ(defaultOf(*p), std::string(r.defaultText ? r.defaultText : "")) << r.name;
        // A row without help demands a null pointer, so an empty help string would fail. Google
        // Test writes its macros so that the else below pairs with this if.
        if (r.help) EXPECT_STREQ(p->getHelp(), r.help) << r.name;
        else EXPECT_EQ(p->getHelp(), nullptr) << r.name;
    }
}

// The 13 parameters that CommonTextureParams registers, in its order: nine inputs at indices 0 to
// 8, then four outputs at 9 to 12, which have no default. Adding, removing or moving one there
// needs the same change here and in the descdump listing, and it shifts the index of every mapped
// parameter.
const std::vector<Row> commonRows = {
    {"compatibility_with", TYPE_INT, "0",
     "This is used to differentiate between textures exported from different applications. The value means : 0 - "
     "3ds Max (this is also the default), 1 - Maya, ..."},
    {"alpha_from_intensity", TYPE_BOOL, "0",
     "If true, the resulting alpha is the color intensity; otherwise the alpha is taken from the bitmap alpha"},
    {"invert", TYPE_BOOL, "0", "If true, the resulting texture color will be inverted"},
    {"invert_alpha", TYPE_BOOL, "1",
     "If true and invert is on, the resulting texture alpha will be inverted too. If false, just the color will be "
     "inverted"},
    {"color_mult", TYPE_TEXTURE, "1,1,1,1", "A multiplier for the texture color"},
    {"color_offset", TYPE_TEXTURE, "0,0,0,0", "An additional offset for the texture color"},
    {"alpha_mult", TYPE_TEXTURE_FLOAT, "1", "A multiplier for the texture alpha"},
    {"alpha_offset", TYPE_TEXTURE_FLOAT, "0", "An additional offset for the texture alpha"},
    {"nouvw_color", TYPE_TEXTURE, "0.5,0.5,0.5,1", "The color when there are no valid uvw coordinates"},
    {"color", TYPE_OUTPUT_TEXTURE, nullptr, "The resulting color"},
    {"out_transparency", TYPE_OUTPUT_TEXTURE, nullptr, "The resulting transparency"},
    {"out_alpha", TYPE_OUTPUT_TEXTURE_FLOAT, nullptr, "The resulting alpha"},
    {"out_intensity", TYPE_OUTPUT_TEXTURE_FLOAT, nullptr, "The resulting intensity"},
};

// A mapped texture lists the common parameters first and its own after them: indices 0 to 12 are
// the common rows and 13 to 30 the mapped ones, 31 in all.
TEST(TextureDescriptions, MappedTexture) {
    TextureTestScene scene;
    QuilPluginDesc* desc = scene.host.findPluginDesc("TexFixtureMapped");
    // Fatal, because the descriptor is dereferenced next; the lookup by name finds it only if the
    // fixture library was loaded by the scene.
    ASSERT_NE(desc, nullptr);
    const QuilParameterListDesc* params = desc->getParameterDesc();
    expectRows(params, commonRows, 0);
    const std::vector<Row> mappedRows = {
        {"tile", TYPE_INT, "1", "0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V"},
        {"use_3d_mapping", TYPE_BOOL, "1", nullptr},
        {"wrap", TYPE_BOOL, "1", nullptr},
        {"uvwgen", TYPE_PLUGIN, nullptr, "The uvw generator for the texture"},
        {"placement_type", TYPE_INT, "0",
         "The way the valid portion of the texture is applied: 0 - the whole texture is valid, 1 - crop, 2 -place"},
        {"u", TYPE_FLOAT, "0", "U coordinate of the valid texture sector"},
        {"v", TYPE_FLOAT, "0", "V coordinate of the valid texture sector"},
        {"w", TYPE_FLOAT, "1", "Width of the valid texture sector"},
        {"h", TYPE_FLOAT, "1", "Height of the valid texture sector"},
        {"jitter", TYPE_FLOAT, "0", "Amount of random placement variation"},
        {"tile_u", TYPE_INT, "0", "If true there is horizontal tiling"},
        {"tile_v", TYPE_INT, "0", "If true there is vertical tiling"},
        {"uv_noise_on", TYPE_INT, "0", "If true the noise is enabled"},
        {"uv_noise_animate", TYPE_INT, "0", "If true the noise is animated"},
        {"uv_noise_amount", TYPE_FLOAT, "1", "UV noise amount"},
        {"uv_noise_levels", TYPE_FLOAT, "1", "UV noise iterations"},
        {"uv_noise_size", TYPE_FLOAT, "1", "UV noise size"},
        {"un_noise_phase", TYPE_FLOAT, "0", "UV noise phase"},
    };
    // The offset is the length of the common table, 13, so the first mapped row, "tile", is
    // expected at index 13.
    expectRows(params, mappedRows, commonRows.size());
    // expectRows() accepts a longer list, so the exact length is checked here to catch a parameter
    // added behind "un_noise_phase".
    EXPECT_EQ(size_t(params->getNumParams()), commonRows.size() + mappedRows.size());
    // Index 13 + 3 = 16 is "uvwgen", the only plug-in parameter in the list. Its interface ID is
    // checked separately because Row has no field for it.
    EXPECT_EQ(params->getParamDesc(int(commonRows.size()) + 3)->pluginInterface, InterfaceID(0x77780002));
}

TEST(TextureDescriptions, CommonTextureAlone) {
    // A common texture that is not mapped has the common rows only.
    TextureTestScene scene;
    QuilPluginDesc* desc = scene.host.findPluginDesc("TexFixtureNoise");
    ASSERT_NE(desc, nullptr);
    expectRows(desc->getParameterDesc(), commonRows, 0);
    // The exact length proves that no mapped parameter such as "tile" or "uvwgen" follows the
    // common ones.
    EXPECT_EQ(size_t(desc->getParameterDesc()->getNumParams()), commonRows.size());
}

// Covers the 14 parameters of the generator base, indices 0 to 13. The fixture appends
// "base_basis" and "base_valid" behind them, so no exact length is asserted here; the descdump
// test sees those two.
TEST(TextureDescriptions, UVWGenerator) {
    TextureTestScene scene;
    QuilPluginDesc* desc = scene.host.findPluginDesc("UVWGenFixture");
    ASSERT_NE(desc, nullptr);
    // The three wrap parameters are expected to carry the same help text, so it is written once.
    const char* wrapHelp = "0 - no wrapping, 1 - wrap, 2 - mirror tile";
    const std::vector<Row> rows = {
        {"uvw_transform", TYPE_TRANSFORM, "identity", "Initial transformation on the uvw coordinates, before mirror, crop etc"},
        {"uvw_transform_tex", TYPE_TEXTURE_TRANSFORM, "identity", nullptr},
        {"tex_transform", TYPE_TRANSFORM, "identity", "Final transformation on the resulting uvw coordinates, after mirror, crop etc"},
        {"nsamples", TYPE_INT, "0", "Number of uvw transform samples"},
        {"wrap_u", TYPE_INT, "0", wrapHelp},
        {"wrap_v", TYPE_INT, "0", wrapHelp},
        {"wrap_w", TYPE_INT, "0", wrapHelp},
        {"crop_u", TYPE_INT, "0", "1 to crop in the u-direction"},
        {"crop_v", TYPE_INT, "0", "1 to crop in the v-direction"},
        {"crop_w", TYPE_INT, "0", "1 to crop in the w-direction"},
        {"coverage", TYPE_VECTOR, "1,1,1", "Coverage"},
        {"uvw_coords", TYPE_OUTPUT_TEXTURE_VECTOR, nullptr,
         "The uvw coordinates for the specified channel at the current shading point"},
        {"wrap_mode", TYPE_INT, "0", "Wrap mode (0 - wrap on 0.5 boundary; 1 - wrap on integer boundary"},
        {"duvw_scale", TYPE_FLOAT, "1", "Additional scale factor for the texture derivatives"},
    };
    const QuilParameterListDesc* params = desc->getParameterDesc();
    expectRows(params, rows, 0);
    // Index 0 is "uvw_transform" and index 2 "tex_transform". Only the first is marked as an
    // object transform; UVWGenTest.cpp sees the frame's origin offset taken off that one.
    EXPECT_EQ(params->getParamDesc(0)->objectTransform, 1);
    EXPECT_EQ(params->getParamDesc(2)->objectTransform, 0);
}

// Runs descdump on one fixture and returns what it prints. The variable QUIL_PLUGINS_x86 is
// removed for the child process only, so a setting in the caller's environment cannot reach the
// tool. Standard error is dropped, which leaves the listing alone to be compared. The leading
// std::string makes the + with the plug-in name a string concatenation.
std::string runDescdump(const char* plugin) {
    return quiltest::commandOutput(
        std::string("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_TEST_PLUGIN_DIR " ") + plugin +
        " 2>/dev/null");
}

// The listing tool prints a mapped texture's and a generator's parameters in order, with their
// defaults and help texts.
TEST(TextureDescriptions, DescdumpListing) {
    // The whole text is compared, line ends and spaces included. A parameter without a default
    // prints no "=" part, and one without help ends after its default: "use_3d_mapping" with
    // default true and null help gives "  use_3d_mapping: bool = true".
    EXPECT_EQ(runDescdump("TexFixtureMapped"),
              "Parameters for plugin 'TexFixtureMapped'\n"
              "  compatibility_with: integer = 0, This is used to differentiate between textures exported from different "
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
              "  nouvw_color: acolor texture = AColor(0.5, 0.5, 0.5, 1), The color when there are no valid uvw coordinates\n"
              "  color: output acolor texture, The resulting color\n"
              "  out_transparency: output acolor texture, The resulting transparency\n"
              "  out_alpha: output float texture, The resulting alpha\n"
              "  out_intensity: output float texture, The resulting intensity\n"
              "  tile: integer = 1, 0: not tiling; 1: tile in UV; 2: tile in U; 3: tile in V\n"
              "  use_3d_mapping: bool = true\n"
              "  wrap: bool = true\n"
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
              "  un_noise_phase: float = 0, UV noise phase\n");
    // Transforms and the matrix print their type alone, although the description holds an identity
    // default for the transforms. The last two lines come from the fixture's own parameters,
    // listed after those inherited from the base.
    EXPECT_EQ(runDescdump("UVWGenFixture"),
              "Parameters for plugin 'UVWGenFixture'\n"
              "  uvw_transform: transform, Initial transformation on the uvw coordinates, before mirror, crop etc\n"
              "  uvw_transform_tex: transform texture\n"
              "  tex_transform: transform, Final transformation on the resulting uvw coordinates, after mirror, crop etc\n"
              "  nsamples: integer = 0, Number of uvw transform samples\n"
              "  wrap_u: integer = 0, 0 - no wrapping, 1 - wrap, 2 - mirror tile\n"
              "  wrap_v: integer = 0, 0 - no wrapping, 1 - wrap, 2 - mirror tile\n"
              "  wrap_w: integer = 0, 0 - no wrapping, 1 - wrap, 2 - mirror tile\n"
              "  crop_u: integer = 0, 1 to crop in the u-direction\n"
              "  crop_v: integer = 0, 1 to crop in the v-direction\n"
              "  crop_w: integer = 0, 1 to crop in the w-direction\n"
              "  coverage: vector = Vector(1, 1, 1), Coverage\n"
              "  uvw_coords: output vector texture, The uvw coordinates for the specified channel at the current shading "
              "point\n"
              "  wrap_mode: integer = 0, Wrap mode (0 - wrap on 0.5 boundary; 1 - wrap on integer boundary\n"
              "  duvw_scale: float = 1, Additional scale factor for the texture derivatives\n"
              "  base_basis: matrix\n"
              "  base_valid: bool = true\n");
}

}  // namespace
