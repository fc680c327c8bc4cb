// The parameter descriptions of the light bases for the four option words, as the listing tool
// prints them and as the description's read side gives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qutils/RenderChannels.h"
#include "qutils/SceneHost.h"

namespace {

using namespace QUtils;

// Adjacent string literals join at compile time, so QUIL_TEST_PLUGIN_DIR has to be a macro that
// expands to a string literal. Both tests load from this folder.
const char* const LIGHT_PLUGIN_DIR = QUIL_TEST_PLUGIN_DIR "/light";

// The listing line of every parameter of the bases, in registration order.
const std::vector<std::string> commonLines = {
    "  enabled: bool = true, true if the light is casting light (turned on) and false otherwise; it only makes "
    "sense to use this parameter if it is animated, or if another object depends on this node but it must not be "
    "rendered",
    "  transform: transform",
    "  color: color = Color(1, 1, 1), Color of the light",
    "  color_tex: acolor texture, A color texture that if present will override the color parameter",
    "  shadows: bool = true, true if the light casts shadows and false otherwise",
    "  shadowColor: color = Color(0, 0, 0), The shadow color. Anything but black is not physically accurate.",
    "  shadowColor_tex: acolor texture, A color texture that if present will override the shadowColor parameter",
    "  shadowBias: float = 0, Shadow offset from the surface. Helps to prevent polygonal shadow artifacts on "
    "low-poly surfaces.",
    "  photonSubdivs: integer = 500",
    "  causticSubdivs: integer = 1000",
    "  diffuseMult: float = 1, Multiplier for the diffuse photons.",
    "  causticMult: float = 1, Multiplier for the caustic photons.",
    "  cutoffThreshold: float = 0.001, Light cut-off threshold (speed optimization). If the light intensity for a "
    "point is below this threshold, the light will not be computed.",
    "  affectDiffuse: bool = true, true if the light produces diffuse lighting and false otherwise",
    "  affectSpecular: bool = true, true if the light produces specular hilights and false otherwise",
    "  bumped_below_surface_check: bool = false, true if the bumped normal should be used to check if the light "
    "dir is below the surface",
    "  nsamples: integer = 0, Number of parameter samples for motion blur.",
    "  diffuse_contribution: float = 1, Diffuse contribution for the light",
    "  specular_contribution: float = 1, Specular contribution for the light",
    "  channels: plugin, unlimited list, Render channels the result of this light will be written to",
    "  channels_raw: plugin, unlimited list, Render channels the raw diffuse result of this light will be written "
    "to",
    "  channels_diffuse: plugin, unlimited list, Render channels the diffuse result of this light will be written "
    "to",
    "  channels_specular: plugin, unlimited list, Render channels the specular result of this light will be "
    "written to",
    "  use_global_light_level: bool = true, true if the light should use the global light level setting",
};
// Expected only when bit 1 of the option word is clear, directly after the common lines.
const std::vector<std::string> intensityLines = {
    "  units: integer = 0, Units for the intensity (0 - default, 1 - lumens, 2 - lm/m/m/sr, 3 - watts, 4 - "
    "w/m/m/sr)",
    "  intensity: float = 1, Light intensity",
    "  intensity_tex: float texture, A float texture that if present will override the intensity parameter",
};
// Expected only when bit 2 of the option word is clear, after the intensity lines if those are
// present.
const std::vector<std::string> shadowRadiusLines = {
    "  shadowRadius: float = 0, The size of the light; 0.0 is a point light, larger values produces soft (area) "
    "shadows",
    "  areaSpeculars: bool = false, If true, the hilights will match the shape of the light; if false, hilights "
    "will always be calculated as from a point light",
};
// Expected for every option word. It is kept apart from commonLines because it comes after the two
// optional groups, and the listings are compared with their order.
const std::string subdivsLine = "  shadowSubdivs: integer = 8";
// Expected only for option word 0, as the last lines of the listing.
const std::vector<std::string> fixtureLines = {
    "  shadowShape: integer = 1, 0 - box, 1 - sphere",
    "  shadowRadius1: float = 0, Size of the box along the light's y axis",
    "  shadowRadius2: float = 0, Size of the box along the light's z axis",
    "  filter_color: color = Color(1, 1, 1), Constant light filter",
};

// Pairs a plugin name with the option word its expected listing is built from. The two must agree,
// since nothing here reads the word back from the plugin.
struct OptionsCase {
    const char* plugin;
    int options;
};
// Covers all four combinations of the two option bits.
const OptionsCase optionCases[] = {
    {"TestPointLight", 0},
    {"TestPointLightOptions1", 1},
    {"TestPointLightOptions2", 2},
    {"TestPointLightOptions3", 3},
};

// Builds the whole expected text, header included, by appending the groups in registration order.
// Word 0 gives 24 common, 3 intensity, 2 radius, 1 subdivs and 4 fixture lines, 34 in all; word 3
// leaves only the common lines and the subdivs line, 25.
std::string expectedListing(const OptionsCase& c) {
    std::vector<std::string> lines = commonLines;
    // A set bit takes its group away, so word 1 drops the intensity lines and keeps the radius
    // lines.
    if (!(c.options & 1))
        lines.insert(lines.end(), intensityLines.begin(), intensityLines.end());
    if (!(c.options & 2))
        lines.insert(lines.end(), shadowRadiusLines.begin(), shadowRadiusLines.end());
    lines.push_back(subdivsLine);
    // This tests the whole word, not a bit: either option alone is enough to drop the fixture
    // lines.
    if (c.options == 0)
        lines.insert(lines.end(), fixtureLines.begin(), fixtureLines.end());
    std::string text = std::string("Parameters for plugin '") + c.plugin + "'\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The format must hold exactly one conversion that takes a double, because that is the only
// argument passed.
std::string format(const char* fmt, double value) {
    char buffer[64];
    // Text longer than 63 characters would be cut short here rather than overrun the buffer.
    std::snprintf(buffer, sizeof buffer, fmt, value);
    return buffer;
}

// One listing line from the read side of a description (the types the light bases use).
std::string listingLine(const QuilParamDesc& p) {
    std::string line = std::string("  ") + p.getName() + ": ";
    // Only the number, bool and colour cases print a default. A type outside this list yields text
    // that no expected line contains, so the final comparison fails and shows it.
    switch (p.getType()) {
        case TYPE_INT: line += "integer = " + std::to_string(p.getIntDefault()); break;
        // Six significant digits hide float rounding: 0.001f widened to double still prints as
        // 0.001.
        case TYPE_FLOAT: line += "float" + format(" = %g", p.getFloatDefault()); break;
        // A bool default is read through the integer getter, where nonzero means true.
        case TYPE_BOOL: line += std::string("bool = ") + (p.getIntDefault() ? "true" : "false"); break;
        case TYPE_COLOR: {
            const Color& c = p.getColorDefault();
            line += "color" + format(" = Color(%g", c.r) + format(", %g", c.g) + format(", %g)", c.b);
            break;
        }
        case TYPE_TRANSFORM: line += "transform"; break;
        case TYPE_PLUGIN: line += "plugin"; break;
        case TYPE_TEXTURE: line += "acolor texture"; break;
        case TYPE_TEXTURE_FLOAT: line += "float texture"; break;
        default: line += "unexpected type"; break;
    }
    // Count 0 marks a list without a limit; the single parameters report -1 and get no suffix.
    if (p.getCount() == 0)
        line += ", unlimited list";
    // Help may be null, as for photonSubdivs, whose line ends after its default. Appending a null
    // pointer to a string would be undefined.
    if (p.getHelp())
        line += std::string(", ") + p.getHelp();
    return line;
}

class LightParams : public ::testing::TestWithParam<OptionsCase> {};

// Rebuilds the listing from the description and compares it as one text, so a missing, extra or
// reordered parameter fails too. The checks inside the loop cover fields that the text does not
// show.
TEST_P(LightParams, DescriptionReadsAsListed) {
    SceneHost host;
    ASSERT_EQ(host.loadFolder(LIGHT_PLUGIN_DIR), 1);
    const QuilPluginDesc* desc = host.findPluginDesc(GetParam().plugin);
    // Stops the test here on an unknown name, since the description is dereferenced next.
    ASSERT_NE(desc, nullptr);
    const QuilParameterListDesc* params = desc->getParameterDesc();
    std::string text = std::string("Parameters for plugin '") + GetParam().plugin + "'\n";
    for (int i = 0; i < params->getNumParams(); ++i) {
        const QuilParamDesc& p = *params->getParamDesc(i);
        text += listingLine(p) + "\n";
        // Textures carry no default; the lists are of render channels; one object transform.
        const bool texture = p.getType() == TYPE_TEXTURE || p.getType() == TYPE_TEXTURE_FLOAT;
        // Written as an implication: only textures are required to have no default, other types
        // pass unchecked.
        EXPECT_TRUE(!texture || p.getHasDefault() == 0) << p.getName();
        const bool channels = p.getType() == TYPE_PLUGIN;
        EXPECT_EQ(p.pluginInterface, channels ? RenderChannelInterface::ID : 0) << p.getName();
        EXPECT_EQ(p.getCount(), channels ? 0 : -1) << p.getName();
        EXPECT_EQ(p.objectTransform, p.name == "transform" ? 1 : 0) << p.getName();
        EXPECT_TRUE(p.hints.empty()) << p.getName();
        // Exact float comparison, because the listing's %g would print a slightly different value
        // the same way.
        EXPECT_TRUE(p.name != "cutoffThreshold" || p.getFloatDefault() == 0.001f);
        // The listing shows no default for a transform, so it is checked here.
        EXPECT_TRUE(p.name != "transform" || p.transformDefault == Transform(1));
    }
    EXPECT_EQ(text, expectedListing(GetParam()));
}

// Runs the real tool in a child process and holds it to the same expected text as the read side,
// so the two cannot drift apart unnoticed.
TEST_P(LightParams, DescdumpListsThem) {
    const std::string program = QUIL_BIN_DIR "/descdump";
    // Opened only to see whether the program exists. Without this probe the shell would start,
    // fail to find it, and the test would fail instead of being skipped.
    if (FILE* probe = std::fopen(program.c_str(), "rb"))
        std::fclose(probe);
    else
        GTEST_SKIP() << "descdump is not built";
    const std::string command = program + " -plugindir " + LIGHT_PLUGIN_DIR + " " + GetParam().plugin;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads until end of file before the pipe is closed, so the child can finish writing. The
    // length is passed to append because fread does not terminate the buffer.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    // Waits for the child and returns its exit status; 0 means the tool ended normally and
    // reported success.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, expectedListing(GetParam()));
}

// The generator names each case by its option word, such as Options3. Test names must be unique
// and free of punctuation, which the plain number ensures.
INSTANTIATE_TEST_SUITE_P(Options, LightParams, ::testing::ValuesIn(optionCases),
                         [](const ::testing::TestParamInfo<OptionsCase>& info) {
                             return "Options" + std::to_string(info.param.options);
                         });

}  // namespace
