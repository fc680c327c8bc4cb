// The library quil_TexSampler as the renderer and descdump see it: its one export, the
// enumeration order, the descriptors' IDs and interface tests, and the parameter listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/tests/CommandOutput.h"
#include "framework/plugin/PluginDesc.h"
#include "qutils/SceneHost.h"
#include "textures/single/common/tests/OneTextureTestSupport.h"
#include "textures/single/sampler/tests/SamplerTestScene.h"

using namespace QUtils;
using quiltest::commandOutput;

namespace {

// The listings are compared as whole strings, so a changed parameter name, type, default,
// description, order or even indentation makes a test fail.
std::string descdump(const char* plugin) { return descdumpListing(plugin); }

// Records the descriptor names in the order in which the library hands them over. The order
// matters as much as the names, so they go into a vector and not into a set.
class NameCollector : public EnumPluginDescCallback {
public:
    int operator()(PluginDesc* desc) override {
        names.push_back(desc->getName());
        // With this return value the enumeration carries on to the next descriptor; the test below
        // relies on it to collect all five names in one pass.
        return 1;
    }
    std::vector<std::string> names;
};

// Both libraries of this set: the sampler library and the switch textures.
TEST(SamplerLibrary, ExportsOnlyGetLibDesc) {
    for (const char* file : {"/quil_TexSampler.so", "/quil_TexSwitch.so"}) {
        // The -D option lists the dynamic symbol table and --defined-only drops the imports, so
        // what is left is what the library itself exports, one symbol per line.
        const std::string symbols = commandOutput(std::string("nm -D --defined-only ") + QUIL_PLUGIN_DIR + file);
        // The T marks a global function in the code section. The blank before it and the line end
        // after the name make the match exact, so a longer name that merely begins or ends with
        // getLibDesc does not count.
        EXPECT_NE(symbols.find(" T getLibDesc\n"), std::string::npos) << file;
        int defined = 0;
        // Counts lines by their line ends. The step past each one found keeps the search from
        // finding it again: for "a\nb\n" it stops at 1 and 3 and counts 2. On failure the whole
        // symbol list is printed, which shows the surplus exports.
        for (size_t at = 0; (at = symbols.find('\n', at)) != std::string::npos; ++at) ++defined;
        EXPECT_EQ(defined, 1) << symbols;
    }
}

TEST(SamplerLibrary, EnumeratesFivePluginsInReverseBuildOrder) {
    SceneHost host;
    // The macro is joined to the file name by literal concatenation, so QUIL_PLUGIN_DIR has to be
    // defined as a quoted string.
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_TexSampler.so");
    // An ASSERT and not an EXPECT, because the lines below use the pointer and must not run if
    // loading failed.
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "SamplerInfo");
    EXPECT_STREQ(lib->getLibDescription(), "Sampler info texture and vector/color operations for Quil");
    // Without a callback the call just returns the number of descriptors; with one it returns the
    // same number and also visits them.
    EXPECT_EQ(lib->enumPluginDescs(nullptr), 5);
    NameCollector names;
    EXPECT_EQ(lib->enumPluginDescs(&names), 5);
    EXPECT_EQ(names.names,
              (std::vector<std::string>{"Float3ToAColor", "TexAColorOp", "TexFloatOp", "TexVectorOp", "TexSampler"}));

    // Listed in the opposite order to the enumeration above. The lookup goes by name, so the order
    // of this table has no effect on the result. The IDs are written out as literals so that any
    // change to a descriptor's ID is noticed here.
    const struct {
        const char* name;
        uint64_t id;
        bool texture;
    } plugins[] = {{"TexSampler", 2005072201, false},
                   {"TexVectorOp", 2005072202, false},
                   {"TexFloatOp", 2005072205, false},
                   {"TexAColorOp", 2005072206, false},
                   {"Float3ToAColor", 2005081818, true}};
    for (const auto& p : plugins) {
        QuilPluginDesc* desc = host.findPluginDesc(p.name);
        ASSERT_NE(desc, nullptr) << p.name;
        EXPECT_EQ(desc->getPluginID(), p.id) << p.name;
        EXPECT_TRUE(desc->supportsInterface(0x7776FFFF)) << p.name;
        // Only Float3ToAColor announces this interface in its descriptor. TexAColorOp does not,
        // although its instances do return it, as the OwnInterfaces test shows; descriptor and
        // instance have to be checked separately. The cast to bool turns whatever the call returns
        // into a plain yes or no for the comparison.
        EXPECT_EQ(bool(desc->supportsInterface(0x77780002)), p.texture) << p.name;
        EXPECT_FALSE(desc->supportsInterface(0x7782F8E5)) << p.name;
        // The lower 32 bits equal the ID accepted above and only a higher bit differs. A
        // descriptor that cut the ID down to 32 bits would wrongly say yes, so this checks that
        // the full 64 bits are compared.
        EXPECT_FALSE(desc->supportsInterface(0x100000000ull | 0x7776FFFF)) << p.name;
    }
}

// The operators and the sampler are textures only through their outputs, except the colour
// operator and Float3ToAColor, which are colour textures themselves.
TEST(SamplerLibrary, OwnInterfaces) {
    // Works on instances, where the test above asks descriptors. A single scene holds all the
    // plug-ins, since nothing here connects them or begins a frame.
    SamplerTestScene scene;
    const struct {
        const char* name;
        bool color;
    } plugins[] = {{"TexSampler", false}, {"TexVectorOp", false}, {"TexFloatOp", false}, {"TexAColorOp", true},
                   {"Float3ToAColor", true}};
    for (const auto& p : plugins) {
        Plugin* plugin = scene.create(p.name);
        ASSERT_NE(plugin, nullptr) << p.name;
        EXPECT_NE(plugin->getInterface(0x7776FFFF), nullptr) << p.name;
        // The pointer is reduced to whether it is null, so that one line covers both kinds: the
        // two colour textures must return an interface and the other three must return none.
        EXPECT_EQ(plugin->getInterface(0x77780002) != nullptr, p.color) << p.name;
        EXPECT_EQ(plugin->getInterface(0x7782F8E5), nullptr) << p.name;
        // The two neighbouring IDs are refused by each of the plug-ins, the colour textures
        // included, so a plug-in that answered to any ID at all would fail here.
        EXPECT_EQ(plugin->getInterface(0x7782F8E6), nullptr) << p.name;
    }
}

TEST(SamplerLibrary, ListingsOfTheOperators) {
    // Each entry reads as name, type, then description, and output parameters have "output" before
    // the type. Inputs come first here, followed by the results in the order in which they are
    // listed.
    EXPECT_EQ(descdump("TexFloatOp"),
              "Parameters for plugin 'TexFloatOp'\n"
              "  float_a: float texture, The first number\n"
              "  float_b: float texture, The second number\n"
              "  product: output float texture, float_a*float_b\n"
              "  ratio: output float texture, float_a/float_b\n"
              "  sum: output float texture, float_a+float_b\n"
              "  difference: output float texture, float_a-float_b\n"
              "  power: output float texture, The first number raised to the power of the second number\n"
              "  sin: output float texture, sin(float_a*float_b)\n"
              "  cos: output float texture, cos(float_a*float_b)\n"
              "  min: output float texture, min(float_a, float_b)\n"
              "  max: output float texture, max(float_a, float_b)\n");
    // Four inputs are followed by nine outputs, one for each output object that TexVectorOp holds.
    // A new output there needs a line here at the matching place.
    EXPECT_EQ(descdump("TexVectorOp"),
              "Parameters for plugin 'TexVectorOp'\n"
              "  vector_a: vector texture, The first vector\n"
              "  vector_b: vector texture, The second vector\n"
              "  mult_a: float texture, Multiplier for the first vector\n"
              "  mult_b: float texture, Multiplier for the second vector\n"
              "  dot_product: output float texture, The dot product\n"
              "  cross_product: output vector texture, The cross product\n"
              "  sum: output vector texture, The sum\n"
              "  difference: output vector texture, The difference\n"
              "  result_a: output vector texture, The first vector times the first multiplier\n"
              "  result_b: output vector texture, The second vector times the second multiplier\n"
              "  x: output float texture, The x-component of the first vector\n"
              "  y: output float texture, The y-component of the first vector\n"
              "  z: output float texture, The z-component of the first vector\n");
    // An entry ends only at its line-end character; neighbouring literals are joined by the
    // compiler, so the long texts of result_alpha and mode are single lines in the listing. The
    // mode entry also shows how a default is printed, with "= 0" between type and description.
    // Power stands last, after the component outputs, and not with the other colour results.
    EXPECT_EQ(descdump("TexAColorOp"),
              "Parameters for plugin 'TexAColorOp'\n"
              "  color_a: acolor texture, The first color\n"
              "  color_b: acolor texture, The second color\n"
              "  mult_a: float texture, Multiplier for the first color\n"
              "  mult_b: float texture, Multiplier for the second color\n"
              "  result_alpha: float texture, The alpha for the result; if not specified, the resulting alpha taken "
              "from the first color)\n"
              "  mode: integer = 0, Which output should be considered as the output of the main texture (0 - "
              "result_a, 1 - result_b, 2 - product, 3 - sum, 4 - difference, 5 - power, 6 - division, 7 - Minimum, "
              "8 - Maximum, 9 - absolute difference)\n"
              "  product: output acolor texture, (color_a*mult_a)*(color_b*mult_b)\n"
              "  division: output acolor texture, (color_a*mult_a)/(color_b*mult_b)\n"
              "  minimum: output acolor texture, Min(color_a*mult_a , color_b*mult_b)\n"
              "  maximum: output acolor texture, Max(color_a*mult_a , color_b*mult_b)\n"
              "  sum: output acolor texture, (color_a*mult_a)+(color_b*mult_b)\n"
              "  difference: output acolor texture, (color_a*mult_a)-(color_b*mult_b)\n"
              "  result_a: output acolor texture, color_a*mult_a\n"
              "  result_b: output acolor texture, color_b*mult_b\n"
              "  red: output float texture, (color_a*mult_a).r\n"
              "  green: output float texture, (color_a*mult_a).g\n"
              "  blue: output float texture, (color_a*mult_a).b\n"
              "  alpha: output float texture, (color_a*mult_a).a\n"
              "  intensity: output float texture, mult_a*(color_a.r+color_a.g+color_a.b)/3.0\n"
              "  power: output acolor texture, (color_a*mult_a)^mult_b\n");
    // The output stands between the inputs and the invert switch, so the listing is not sorted
    // into inputs and outputs. The invert entry has no description, and then the comma after the
    // default is left out as well.
    EXPECT_EQ(descdump("Float3ToAColor"),
              "Parameters for plugin 'Float3ToAColor'\n"
              "  float1: float texture, First color\n"
              "  float2: float texture, Second color\n"
              "  float3: float texture, Third color\n"
              "  alpha: float texture, Alpha\n"
              "  color: output acolor texture, The resulting color\n"
              "  invert: bool = false\n");
}

TEST(SamplerLibrary, ListingOfTheSampler) {
    // The sampler has outputs only, so there is nothing to connect or to set on it. Most results
    // are vectors or floats; camToWorld is a transform and material_id an integer, and each must
    // be listed with its own type. The long descriptions are split over several literals, and the
    // blank at the end of each piece belongs to the expected text.
    EXPECT_EQ(descdump("TexSampler"),
              "Parameters for plugin 'TexSampler'\n"
              "  point: output vector texture, The shading point in world space\n"
              "  pointObject: output vector texture, The shading point in object space\n"
              "  pointCamera: output vector texture, The shading point in camera space\n"
              "  normal: output vector texture, The smooth normal in world space\n"
              "  normalCamera: output vector texture, The smooth normal in camera space\n"
              "  normalObject: output vector texture, The smooth normal in object space\n"
              "  gnormal: output vector texture, The geometric normal in world space\n"
              "  camToWorld: output transform texture, The transformation from camera to world space\n"
              "  view_dir: output vector texture, The viewing direction\n"
              "  frame_time: output float texture, The current frame (image) time\n"
              "  ray_time: output float texture, The ray time within the motion blur interval\n"
              "  facing_ratio: output float texture, The cosine of the angle between the normal and the viewing "
              "direction\n"
              "  material_id: output integer texture, The surface material id, if the surface supports it\n"
              "  flipped_normal: output float texture, Zero if the face is front facing and one if it is backfacing "
              "the camera\n"
              "  cameraNearClipPlane: output float texture, The camera near clipping plane, calculated from the scene "
              "bounding box and the camera transform in the frame data.\n"
              "  cameraFarClipPlane: output float texture, The camera far clipping plane, calculated from the scene "
              "bounding box and the camera transform in the frame data.\n"
              "  uvCoord: output vector texture, The uvw coordinates of the point being shaded. These are the "
              "coordinates of channel 0.\n"
              "  rayDirection: output vector texture, The viewing direction in camera space. Used for the samplerInfo "
              "node in Maya.\n"
              "  pixelCenter: output vector texture, The current sample image coordinates. Used for the samplerInfo "
              "node in Maya.\n"
              "  tangentUCamera: output vector texture, The U axis of the currently shaded point's UVW space, "
              "transformed in camera space. UV channel 0 is used.\n"
              "  tangentVCamera: output vector texture, The V axis of the currently shaded point's UVW space, "
              "transformed in camera space. UV channel 0 is used.\n");
}

}  // namespace
