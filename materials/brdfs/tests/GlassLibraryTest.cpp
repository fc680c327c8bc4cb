// The quil_BRDFGlass library as the renderer and the listing tool see it: exports, descriptors,
// interfaces, both parameter listings, the fill at a hit and the refraction map's registration.
#include <cmath>

#include "GlassScene.h"
#include "core/tests/CommandOutput.h"
#include "materials/brdfs/tests/GlossyScene.h"

namespace {

using namespace QUtils;
using quiltest::GlassPlugin;
using quiltest::expectColor;

// countMessages() compares whole messages with ==, so the trailing newline is part of the match.
const char* const mapNotice = "Registering refraction interpolation map for BRDFGlassGlossy\n";

TEST(GlassLibrary, ExportsDescriptorsAndInterfaces) {
    // Comparing the whole set means an additional exported symbol fails the test as well as a
    // missing getLibDesc.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_BRDFGlass.so"), std::set<std::string>{"getLibDesc"});
    SceneHost host;
    PluginLibDesc* lib = host.loadLibrary(QUIL_PLUGIN_DIR "/quil_BRDFGlass.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->getLibName(), "BRDFGlass");
    EXPECT_STREQ(lib->getLibDescription(), "Clear and frosted glass BRDFs for Quil");
    // A vector comparison, so the order counts too: the library must list the glossy type before
    // the plain one.
    EXPECT_EQ(quiltest::descriptorsOf(lib),
              (std::vector<std::pair<std::string, uint64_t>>{{"BRDFGlassGlossy", 2006130101u}, {"BRDFGlass", 2004110201u}}));
    for (const char* type : {"BRDFGlass", "BRDFGlassGlossy"}) {
        QuilPluginDesc* desc = host.findPluginDesc(type);
        ASSERT_NE(desc, nullptr);
        // The descriptor is asked before any instance exists, and its answer can differ from the
        // instance's. It denies 0x77C0A07E, yet getInterface() on a created plug-in returns
        // EXT_RTMTL for the same ID.
        for (InterfaceID id : {0x77770020ull, 0x7776FFFFull}) EXPECT_EQ(desc->supportsInterface(id), 1) << type;
        for (InterfaceID id : {0x77C0A07Eull, 0x2005072410ull}) EXPECT_EQ(desc->supportsInterface(id), 0) << type;
        GlassPlugin g(type);
        ASSERT_TRUE(g.loaded);
        PluginInterface* gpu = g.plugin->getInterface(0x77C0A07E);
        ASSERT_NE(gpu, nullptr) << type;
        EXPECT_STREQ(gpu->getInterfaceName(), "EXT_RTMTL");
        EXPECT_STREQ(g.plugin->getInterface(0x77770020)->getInterfaceName(), "EXT_BSDF");
        EXPECT_STREQ(g.plugin->getInterface(0x7776FFFF)->getInterfaceName(), "EXT_QUIL_PLUGIN");
    }
}

// Runs the listing tool in a child process and returns what it prints. The variable is removed
// from the child's environment so that the caller's setting can't change the listing. The type
// goes into the command line unquoted, so it must be a single plain word.
std::string listing(const char* type) {
    return quiltest::commandOutput("env -u QUIL_PLUGINS_x86 " QUIL_BIN_DIR "/descdump -plugindir " QUIL_PLUGIN_DIR " " +
                                   std::string(type));
}

// Both outputs are compared as whole strings, so the order, defaults, help texts and spacing of
// the parameters are all fixed here. A parameter added to either plug-in needs its line at the
// same position in these strings.
TEST(GlassLibrary, ParameterListings) {
    const std::string glass =
        "  color: color = Color(1, 1, 1)\n"
        "  color_tex: acolor texture\n"
        "  color_tex_mult: float = 1\n"
        "  transparency: color = Color(0, 0, 0)\n"
        "  transparency_tex: acolor texture\n"
        "  transparency_tex_mult: float = 1\n"
        "  ior: float = 1.55, IOR for the glass; this is ignored if the surface has a volume shader (the volume IOR "
        "is used).\n"
        "  cutoff: float = 0.01\n"
        "  affect_shadows: bool = false\n"
        "  affect_alpha: integer = 0, Specifies how render channels are propagated through the glass (0 - only the "
        "color channel; 1 - color and alpha; 2 - all channels\n"
        "  trace_refractions: bool = true\n"
        "  trace_depth: integer = -1, The maximum refraction bounces (-1 is controlled by the global options)\n"
        "  exit_color_on: bool = false\n"
        "  reflect_exit_color: acolor texture = AColor(0, 0, 0, 0), The color to use when the maximum depth is "
        "reached\n"
        "  refract_exit_color: acolor texture = AColor(0, 0, 0, 0), The color to use when maximum depth is reached "
        "when exit_color_on is true\n"
        "  volume: plugin\n";
    // Only what the glossy type adds. Its listing must be the complete plain listing followed by
    // these lines, so a change to the shared parameters is made once, in the string above.
    const std::string frosted =
        "  glossiness: float = 0.8\n"
        "  glossiness_tex: float texture\n"
        "  glossiness_tex_mult: float = 1\n"
        "  subdivs: integer = 8\n"
        "  dispersion_on: integer = 0\n"
        "  dispersion: float = 1\n"
        "  interpolation_on: integer = 0\n"
        "  imap_min_rate: integer = -1\n"
        "  imap_max_rate: integer = 1\n"
        "  imap_color_thresh: float = 0.25\n"
        "  imap_norm_thresh: float = 0.4\n"
        "  imap_samples: integer = 20\n";
    EXPECT_EQ(listing("BRDFGlass"), "Parameters for plugin 'BRDFGlass'\n" + glass);
    EXPECT_EQ(listing("BRDFGlassGlossy"), "Parameters for plugin 'BRDFGlassGlossy'\n" + glass + frosted);
}

// Colour and transparency by the texture rule, the input gamma on the colour only, the depth
// limit, the volume, the caustics amount of a wrapper's surface properties.
TEST(GlassLibrary, FillAtAHit) {
    GlassPlugin g;
    // The blend weight is alpha times multiplier, 0.5 * 0.5 = 0.25, and takes that share away from
    // the plain colour. The texture's colour is added as 0.5 * 0.5 = 0.25, without a second factor
    // of alpha.
    ConstColorTexture texture(AColor(Color(0.5f, 0.5f, 0.5f), 0.5f));
    ConstColorTexture exit(AColor(Color(0.1f, 0.2f, 0.3f), 1.0f));
    ScriptedVolume volume(1.4f);
    g.set("color", ParamItem::fromColor(Color(0.8f, 0.8f, 0.8f)));
    g.set("color_tex", ParamItem::fromPlugin(&texture));
    g.set("color_tex_mult", ParamItem::fromFloat(0.5f));
    g.set("transparency", ParamItem::fromColor(Color(0.2f, 0.2f, 0.2f)));
    g.set("transparency_tex", ParamItem::fromPlugin(&texture));
    g.set("transparency_tex_mult", ParamItem::fromFloat(0.5f));
    g.set("reflect_exit_color", ParamItem::fromPlugin(&exit));
    g.set("volume", ParamItem::fromPlugin(&volume));
    g.set("trace_depth", ParamItem::fromInt(3));
    // With gamma 2 a converted value is simply squared, which keeps the expected numbers easy to
    // follow. The transparency and the exit colour are expected below without that square.
    g.settings.inputGamma.on = 1;
    g.settings.inputGamma.gamma = 2.0f;
    g.begin();
    GlassBRDF* s = g.hit();
    // colour 0.8 (1 - 0.25) + 0.25 = 0.85, squared; transparency 0.2 * 0.75 + 0.25 = 0.4.
    const float colour = 0.85f * 0.85f;
    expectColor(s->transparency, Color(0.4f, 0.4f, 0.4f), "transparency without gamma");
    // The filter is the colour times what the transparency leaves over: 0.7225 * (1 - 0.4) =
    // 0.4335.
    expectColor(s->filterColor, Color(1, 1, 1) * (colour * 0.6f), "filter colour");
    expectColor(s->reflectExitColor, Color(0.1f, 0.2f, 0.3f), "exit colour");
    EXPECT_EQ(s->refractExitColor, Color()) << "no texture: black";
    EXPECT_EQ(s->maxDepth, 3);
    EXPECT_EQ(s->getVolume(g.context()), static_cast<QuilVolume*>(&volume));
    // The volume's 1.4 doesn't overwrite this field: it keeps the parameter's default even though
    // a volume is set.
    EXPECT_EQ(s->ior, 1.55f);
    g.release(s);

    // A surface plug-in whose only content is its properties interface. The interface is a member
    // of the wrapper, so the destructor unregisters it before the member goes away.
    struct Wrapper : PluginBase {
        struct Properties : DefaultQuilSurfaceProperties {
            PluginBase* getPlugin() override { return owner; }
            PluginBase* owner = nullptr;
        } properties;
        Wrapper() {
            properties.owner = this;
            properties.generateCaustics = 0.5f;
            addInterface(&properties, 0);
        }
        ~Wrapper() override { removeInterface(&properties); }
    } wrapper;
    g.context().surfaceProperties = &wrapper;
    // The amount of 0.5 scales the filter of a caustic ray: 0.7225 * 0.6 * 0.5 = 0.21675. The
    // sampler has to be requested again, since the first one was filled before the wrapper and the
    // flag were set.
    g.context().rayFlags = QuilContext::RAY_CAUSTICS;
    s = g.hit();
    expectColor(s->filterColor, Color(1, 1, 1) * (colour * 0.3f), "generate caustics on a caustic ray");
    g.release(s);
}

// The exponent expected for glossiness g is 1 / (1 - g)^3.5 - 1, about 10.3 for g = 0.5. At g = 1
// that would divide by zero, so -1 stands for a sharp refraction. The same -1 is expected when
// glossy effects are off in the options.
TEST(GlassLibrary, FrostedFill) {
    struct Case {
        const char* what;
        float glossiness;
        bool texture;
        int glossyOn;
        int dispersionOn;
        float dispersion;
        float exponent;
        int dispersionOnAfter;
    };
    // In the texture row the multiplier 0.5 is the blend weight: 1.0 * 0.5 + 0.2 * 0.5 = 0.6,
    // which leaves 0.4 as the base of the power. A negative dispersion clears the switch even
    // though dispersion_on is 1.
    const Case cases[] = {
        {"plain", 0.5f, false, 1, 0, 1.0f, std::pow(2.0f, 3.5f) - 1.0f, 0},
        {"sharp", 1.0f, false, 1, 0, 1.0f, -1.0f, 0},
        {"glossy effects off", 0.5f, false, 0, 0, 1.0f, -1.0f, 0},
        {"texture 0.2 at half", 1.0f, true, 1, 0, 1.0f, 1.0f / std::pow(0.4f, 3.5f) - 1.0f, 0},
        {"dispersion", 0.5f, false, 1, 1, 30.0f, std::pow(2.0f, 3.5f) - 1.0f, 1},
        {"negative dispersion", 0.5f, false, 1, 1, -3.0f, std::pow(2.0f, 3.5f) - 1.0f, 0},
    };
    for (const Case& c : cases) {
        GlassPlugin g("BRDFGlassGlossy");
        ConstFloatTexture texture(0.2f);
        g.set("glossiness", ParamItem::fromFloat(c.glossiness));
        if (c.texture) {
            g.set("glossiness_tex", ParamItem::fromPlugin(&texture));
            g.set("glossiness_tex_mult", ParamItem::fromFloat(0.5f));
        }
        // The sample count is the square of subdivs, so 3 gives the 9 expected below.
        g.set("subdivs", ParamItem::fromInt(3));
        g.set("dispersion_on", ParamItem::fromInt(c.dispersionOn));
        g.set("dispersion", ParamItem::fromFloat(c.dispersion));
        g.settings.options.glossy = c.glossyOn;
        g.begin();
        GlossyGlassBRDF* s = g.frostedHit();
        // The tolerance is relative, because the exponents range from -1 to about 23.7.
        EXPECT_NEAR(s->exponent, c.exponent, 1e-3f * std::fabs(c.exponent)) << c.what;
        EXPECT_EQ(s->numSamples, 9) << c.what;
        EXPECT_EQ(s->dispersionOn, c.dispersionOnAfter) << c.what;
        EXPECT_EQ(s->interpMap, nullptr) << c.what;
        // A sharp sampler without dispersion reports 0 samples although numSamples is still 9, so
        // callers have to ask the method and not read the field.
        EXPECT_EQ(s->getNumSamples(g.context(), 0), c.exponent < 0.0f && !c.dispersionOnAfter ? 0 : 9) << c.what;
        g.release(s);
    }
}

// A negative count takes one sample.
TEST(GlassLibrary, NegativeSubdivsTakeOneSample) {
    GlassPlugin g("BRDFGlassGlossy");
    // Squaring alone would hide the sign and give 10000 samples, so the sign has to be dealt with
    // before the square.
    g.set("subdivs", ParamItem::fromInt(-100));
    g.begin();
    GlossyGlassBRDF* s = g.frostedHit();
    EXPECT_EQ(s->numSamples, 1);
    g.release(s);
}

// Once per render, over several frames; a glossiness texture asks for the map whatever the
// plain glossiness.
TEST(GlassLibrary, RefractionMapRegistration) {
    struct Case {
        const char* what;
        float glossiness;
        bool texture;
        int interpolation;
        int traceRefractions;
        int refraction;
        bool registered;
    };
    // The first row meets all the conditions and the others change one thing each. The map needs
    // interpolation, traced refractions, refraction enabled in the options, and a glossiness below
    // 1 or a glossiness texture.
    const Case cases[] = {
        {"glossy with interpolation", 0.5f, false, 1, 1, 1, true},
        {"interpolation off", 0.5f, false, 0, 1, 1, false},
        {"sharp", 1.0f, false, 1, 1, 1, false},
        {"sharp with a glossiness texture", 1.0f, true, 1, 1, 1, true},
        {"refractions not traced", 0.5f, false, 1, 0, 1, false},
        {"refraction off in the options", 0.5f, false, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        GlassPlugin g("BRDFGlassGlossy");
        ConstFloatTexture texture(0.5f);
        g.set("glossiness", ParamItem::fromFloat(c.glossiness));
        if (c.texture) g.set("glossiness_tex", ParamItem::fromPlugin(&texture));
        g.set("interpolation_on", ParamItem::fromInt(c.interpolation));
        g.set("trace_refractions", ParamItem::fromInt(c.traceRefractions));
        g.settings.options.reflectionRefraction = c.refraction;
        g.begin();
        // Neither frame may register the map again: the count below is still 1 after both.
        g.host.frameBegin(1.0);
        g.host.frameBegin(2.0);
        EXPECT_EQ(g.countMessages(mapNotice), c.registered ? 1 : 0) << c.what;
        EXPECT_EQ(g.registry.getNumOwners(), c.registered ? 1 : 0) << c.what;
        // Comes after begin(), which registers the owner, and before the hit, whose sampler is
        // expected to hold the finished map.
        g.registry.createMaps();
        GlossyGlassBRDF* s = g.frostedHit();
        EXPECT_EQ(s->interpMap != nullptr, c.registered) << c.what;
        g.release(s);
        g.end();
        g.begin();  // a second render registers again
        // The log still holds the first render's notice, so the total is 2. No frame has begun
        // since this begin(), which shows that begin() itself registers the map.
        EXPECT_EQ(g.countMessages(mapNotice), c.registered ? 2 : 0) << c.what;
    }
}

// With a map the frosted glass looks its colour up there (the stand-in computes a new sample).
TEST(GlassLibrary, FrostedGlassThroughItsMap) {
    GlassPlugin g("BRDFGlassGlossy");
    g.set("interpolation_on", ParamItem::fromInt(1));
    // A filter of 0.5 makes a lost factor visible: without the division the result would be 0.2,
    // without the final multiplication 0.8.
    g.set("color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
    g.set("subdivs", ParamItem::fromInt(2));
    g.begin();
    ListTraceScript script;
    TraceAnswer answer;
    answer.color = Color(0.4f, 0.4f, 0.4f);
    script.answers = {answer};
    g.context().traceScript = &script;
    g.registry.createMaps();
    GlossyGlassBRDF* s = g.frostedHit();
    ASSERT_NE(s->interpMap, nullptr);
    s->traceForward(g.context(), 0);
    // subdivs 2 gives 2 * 2 = 4 rays, and the script's single answer serves all of them.
    EXPECT_EQ(script.calls, 4u);
    // The map's colour is the traced colour unfiltered (0.4 / 0.5), the result that times the
    // filter colour.
    expectColor(g.context().mtlResult.color, Color(0.4f, 0.4f, 0.4f), "through the map");
    g.release(s);
}

}  // namespace
