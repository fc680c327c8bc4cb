// The library as the core meets it: its only export, its name, the enumeration in reverse row
// order and the descriptors' interface tests; and what every node shares: constants while
// unconnected, evaluation of chains at one context, output objects without owner.
#include <dlfcn.h>

#include <set>
#include <string>
#include <vector>

#include "core/tests/CommandOutput.h"
#include "textures/maya/nodes/tests/MayaNodeScene.h"

using namespace mayatest;

namespace {

// Written out as a number here, while the other three IDs come from the shared interface headers.
constexpr InterfaceID fluidID = 2010040601;
constexpr InterfaceID colorID = TextureInterfaceIDs::Texture;
constexpr InterfaceID floatID = TextureInterfaceIDs::TextureFloat;
constexpr InterfaceID materialID = InterfaceIDs::Material;

// What a descriptor accepts is not the same as what an instance answers: MayaGamma has 0 here, yet
// its instance gives a Texture interface, and TexLuminance accepts the colour ID while its
// instance answers TextureFloat.
struct Row {
    const char* name;
    uint64_t id;
    InterfaceID accepts;  // the one ID the descriptor accepts besides 0x7776FFFF (0: none)
};

// Every row, in row order.
const std::vector<Row> rows = {
    {"TexMayaFluid", 2010042501, fluidID},
    {"TexMayaFluidProcedural", 2010042502, fluidID},
    {"TexMayaFluidCombined", 2010052401, fluidID},
    {"TexMayaFluidTransformed", 2010042503, floatID},
    {"TexMayaHairColor", 2010021102, colorID},
    {"TexMayaHairIncandescence", 2010021103, colorID},
    {"TexMayaHairTransparency", 2010021104, colorID},
    {"TexQuilFurSampler", 2010031001, 0},
    {"MayaMultiplyDivide", 2006072902, 0},
    {"MayaGamma", 2006072903, 0},
    {"MayaMtlMatte", 2006113001, 0},
    {"UVWGenMayaPlace2dTexture", 2008041904, colorID},
    {"MayaProjectionTex", 2008052101, colorID},
    {"TexRGBToHSV", 2008061301, colorID},
    {"TexHSVToRGB", 2008061302, colorID},
    {"TexSetRange", 2008082701, colorID},
    {"TexVectorProduct", 2008082702, colorID},
    {"TexVectorToColor", 2008082703, colorID},
    {"TexDistanceBetween", 2008082801, colorID},
    {"TexPlusMinusAverage", 2009021001, colorID},
    {"FloatToTex", 2009021002, colorID},
    {"TransformToTex", 2010021011, colorID},
    {"TexCondition2", 2009021201, colorID},
    {"TexUVWGenToTexture", 2009021202, colorID},
    {"TexMayaContrast", 2009022001, colorID},
    {"TexMeshVertexColor", 2009022301, colorID},
    {"TexMeshVertexColorWithDefault", 2009061101, colorID},
    {"TexMeshVertexColorChannel", 2009052202, colorID},
    {"TexLuminance", 2009052801, colorID},
    {"TexColorAndAlpha", 2009101501, colorID},
    {"TexStencil", 2009110901, colorID},
    {"TexMayaConversion", 2010041401, colorID},
    {"TexVertexColorDirect", 2010041702, colorID},
    {"MtlStreakFade", 2010052001, materialID},
    {"TexTemperatureToColor", 2010101101, colorID},
};

// Gathers the descriptors in the order in which the library hands them out and can break off the
// enumeration. It keeps plain pointers and owns none of them.
class Collect : public EnumPluginDescCallback {
public:
    explicit Collect(int stopAfter) : stopAfter(stopAfter) {}
    // Stores the descriptor first and decides afterwards, so the one that reaches the limit is
    // still collected. With stopAfter 2 the first call gives 1 < 2 and returns 1 to go on, the
    // second gives 2 < 2 and returns 0 to stop.
    int operator()(PluginDesc* desc) override {
        descs.push_back(desc);
        return int(descs.size()) < stopAfter;
    }
    std::vector<PluginDesc*> descs;

private:
    int stopAfter;
};

// Keeps the plugin library loaded for the length of a test. The descriptors come from that
// library, so they are to be used only while this object lives.
struct Library {
    // RTLD_NOW resolves the symbols at load time, so an unresolved function makes dlopen fail here
    // and not at some later call.
    Library() : handle(dlopen(QUIL_PLUGIN_DIR "/quil_TexMaya.so", RTLD_NOW | RTLD_LOCAL)) {
        // A failed load or a missing export ends in a null desc instead of a crash; the test
        // checks desc before it uses it.
        auto get = handle ? reinterpret_cast<PluginLibDesc* (*)()>(dlsym(handle, "getLibDesc")) : nullptr;
        desc = get ? get() : nullptr;
    }
    ~Library() {
        // The check is needed because the handle stays null when dlopen fails.
        if (handle) dlclose(handle);
    }
    void* handle;
    PluginLibDesc* desc;
};

TEST(TexMayaLibrary, ExportsGetLibDescAndEnumeratesInReverseRowOrder) {
    // The sets must be equal, so one more exported symbol fails the test just as a missing
    // getLibDesc does.
    EXPECT_EQ(quiltest::definedDynamicSymbols(QUIL_PLUGIN_DIR "/quil_TexMaya.so"), std::set<std::string>{"getLibDesc"});
    Library lib;
    ASSERT_NE(lib.desc, nullptr);
    EXPECT_STREQ(lib.desc->getLibName(), "MayaTex");
    EXPECT_STREQ(lib.desc->getLibDescription(), "Maya-specific shaders");
    // Without a callback the call just returns the number of descriptors.
    EXPECT_EQ(lib.desc->enumPluginDescs(nullptr), 35);

    // The limit lies far above the 35 rows, so this collector never stops the enumeration.
    Collect all(1000);
    EXPECT_EQ(lib.desc->enumPluginDescs(&all), int(rows.size()));
    // Ends the test on a mismatch, since the loop below indexes all.descs by the row count.
    ASSERT_EQ(all.descs.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Mirrors the index: i = 0 gives rows[34], TexTemperatureToColor, and i = 34 gives
        // rows[0], TexMayaFluid.
        const Row& row = rows[rows.size() - 1 - i];
        PluginDesc* d = all.descs[i];
        EXPECT_STREQ(d->getName(), row.name);
        EXPECT_EQ(d->getPluginID(), row.id) << row.name;
        EXPECT_EQ(d->supportsInterface(InterfaceIDs::QuilPlugin), 1) << row.name;
        // Checks refusals as well as acceptance: a row with colorID must refuse the float, fluid
        // and material IDs, and a row with 0 must refuse all four.
        for (InterfaceID other : {colorID, floatID, fluidID, materialID})
            EXPECT_EQ(d->supportsInterface(other) != 0, other == row.accepts) << row.name << " " << other;
    }

    // The descriptor at which the callback stops is counted too, so the result is 2 and not 1.
    Collect two(2);
    EXPECT_EQ(lib.desc->enumPluginDescs(&two), 2);
    ASSERT_EQ(two.descs.size(), 2u);
    EXPECT_STREQ(two.descs[0]->getName(), "TexTemperatureToColor");
    EXPECT_STREQ(two.descs[1]->getName(), "MtlStreakFade");
    EXPECT_STREQ(all.descs.back()->getName(), "TexMayaFluid");
}

// Asks instances, not descriptors. The interface that carries a node's result must name the node
// as its plugin, in contrast to the output objects tested at the end.
TEST(TexMayaLibrary, NodesAnswerTheirResultInterfaces) {
    NodeScene scene;
    struct Case {
        const char* name;
        InterfaceID result;
    };
    const Case cases[] = {
        {"MayaGamma", TextureInterfaceIDs::Texture},          {"TexSetRange", TextureInterfaceIDs::Texture},
        {"TexLuminance", TextureInterfaceIDs::TextureFloat},  {"TexDistanceBetween", TextureInterfaceIDs::TextureFloat},
        {"TransformToTex", TextureInterfaceIDs::TextureTransform},
    };
    for (const Case& c : cases) {
        Plugin* p = scene.node(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        PluginInterface* result = p->getInterface(c.result);
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(result->getPlugin(), p) << c.name;
        EXPECT_NE(p->getInterface(InterfaceIDs::QuilPlugin), nullptr) << c.name;
    }
    Plugin* gamma = scene.node("MayaGamma");
    EXPECT_NE(gamma->getInterface(TextureInterfaceIDs::RTTex), nullptr);
    // Answering Texture does not imply RTTex: MayaGamma has both, TexSetRange only the first.
    EXPECT_EQ(scene.node("TexSetRange")->getInterface(TextureInterfaceIDs::RTTex), nullptr);
    // The plus/minus/average node is no texture itself.
    EXPECT_EQ(scene.node("TexPlusMinusAverage")->getInterface(TextureInterfaceIDs::Texture), nullptr);
}

// Each node with nothing connected: its constants, and a range of the same.
TEST(MayaNodes, UnconnectedNodesGiveTheirConstants) {
    struct Case {
        const char* name;
        AColor value;
    };
    const Case colorCases[] = {
        {"MayaMultiplyDivide", grey(1.0f)}, {"MayaGamma", grey(1.0f)},       {"TexSetRange", grey(0.0f)},
        {"TexVectorProduct", grey(0.0f)},   {"TexVectorToColor", grey(0.0f)}, {"TexColorAndAlpha", grey(0.0f)},
        {"TexRGBToHSV", grey(0.0f)},        {"TexHSVToRGB", grey(0.0f)},     {"TexUVWGenToTexture", grey(0.0f)},
    };
    NodeScene scene;
    // The nodes share one scene. The first colorOf begins the frame, so the nodes of the later
    // cases are created while it is running.
    for (const Case& c : colorCases) {
        Plugin* p = scene.node(c.name);
        EXPECT_EQ(scene.colorOf(p), c.value) << c.name;
        if (std::string(c.name) == "TexUVWGenToTexture") continue;  // unbounded by design
        AColor lo, hi;
        scene.colorRange(p, lo, hi);
        EXPECT_EQ(lo, c.value) << c.name;
        EXPECT_EQ(hi, c.value) << c.name;
    }
    for (const char* name : {"TexLuminance", "TexMayaConversion", "FloatToTex"}) {
        Plugin* p = scene.node(name);
        EXPECT_EQ(scene.floatOf(p), 0.0f) << name;
        // Both start at 1 so that a call which leaves them untouched fails the comparison with 0.
        float lo = 1.0f, hi = 1.0f;
        scene.floatTex(p)->getTexFloatBounds(lo, hi);
        EXPECT_EQ(lo, 0.0f) << name;
        EXPECT_EQ(hi, 0.0f) << name;
    }
}

// UVW coordinates (the shading point) through a chain: the generator adapter, then a multiply
// by 2, then a gamma of 1; each node asks its input at the caller's context.
TEST(MayaNodes, AChainEvaluatesDepthFirstAtOneContext) {
    NodeScene scene;
    Plugin* uvw = scene.node("TexUVWGenToTexture");
    scene.connect(uvw, "input", scene.uvwGen(true));
    Plugin* twice = scene.node("MayaMultiplyDivide");
    scene.connect(twice, "color1", uvw);
    scene.connect(twice, "color2", scene.color(grey(2.0f)));
    Plugin* gamma = scene.node("MayaGamma");
    // Goes through the named output object of the multiply node, while its own color1 above is
    // connected to the adapter node directly.
    scene.connect(gamma, "input", twice, "color");
    for (float x : {0.25f, 0.5f}) {
        scene.rc().shadePointF = Vector(x, 0.125f, 0.0f);
        ++scene.rc().shadeStamp;  // a new shading point for the generator's cache
        // For x = 0.25 the adapter gives (0.25, 0.125, 0), the multiply node (0.5, 0.25, 0), and
        // the gamma node leaves that as it is.
        EXPECT_EQ(scene.colorOf(gamma), AColor(2.0f * x, 0.25f, 0.0f, 1.0f)) << x;
    }
}

// Compares the two ways to a node's result, through the node itself and through its output
// parameter, and then checks that the output objects stand apart from the node.
TEST(MayaNodes, OutputObjectsHaveNoOwnerAndAreNoInterfaceOfTheNode) {
    NodeScene scene;
    Plugin* md = scene.node("MayaMultiplyDivide");
    scene.connect(md, "color1", scene.color(AColor(0.5f, 1.0f, 2.0f, 0.25f)));
    Plugin* user = scene.node("MayaGamma");
    scene.connect(user, "input", md, "color");
    const AColor viaOutput = scene.colorOf(user);
    // The unconnected color2 and gamma leave the colour unchanged, but the input's alpha of 0.25
    // comes out as 1.
    EXPECT_EQ(viaOutput, AColor(0.5f, 1.0f, 2.0f, 1.0f));
    // Reading the node directly has to give the same colour as reading it through the output.
    EXPECT_EQ(scene.colorOf(md), viaOutput);

    Plugin* pma = scene.node("TexPlusMinusAverage");
    QuilPluginInterface* params =
        static_cast<QuilPluginInterface*>(pma->getInterface(InterfaceIDs::QuilPlugin));
    for (const char* output : {"output1D", "output2D", "output3D"}) {
        PluginInterface* out = params->getParameterList()->getOutputInterface(output);
        ASSERT_NE(out, nullptr) << output;
        EXPECT_EQ(out->getPlugin(), nullptr) << output;
        // Asks the node for the very interface ID that the output object reports. A null answer
        // passes as well as another object; what must not come back is the output itself.
        EXPECT_NE(pma->getInterface(out->getInterfaceID()), out) << output;
    }
    QuilPluginInterface* mdParams = static_cast<QuilPluginInterface*>(md->getInterface(InterfaceIDs::QuilPlugin));
    PluginInterface* mdOut = mdParams->getParameterList()->getOutputInterface("color");
    ASSERT_NE(mdOut, nullptr);
    EXPECT_EQ(mdOut->getPlugin(), nullptr);
    // This node does answer Texture itself, so here two different objects are compared.
    EXPECT_NE(md->getInterface(TextureInterfaceIDs::Texture), mdOut);
}

}  // namespace
