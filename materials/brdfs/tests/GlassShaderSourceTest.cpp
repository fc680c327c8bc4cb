// The material descriptions of both glass plug-ins and the OpenCL text of BRDFGlass, item by
// item: whole texts, textures with and without a GPU source, the process locale, and a syntax
// check of the items against the core's kernel library.
#include <string>
#include <vector>

#include "GlassScene.h"
#include "core/tests/CommaLocale.h"
#include "core/tests/material/MaterialKernelCheck.h"
#include "materials/main/core/RTMtlInterface.h"

namespace {

using namespace QUtils;
using quiltest::GlassPlugin;

// Loads one glass plug-in and hands out its generated text item by item. The colours and index are
// chosen so that each number in a text can be traced to its parameter. The constructor leaves out
// g.begin(), so a test can still set parameters; it must call begin() itself before it asks for an
// item.
struct GPUGlass {
    explicit GPUGlass(const char* type = "BRDFGlass") : g(type) {
        g.set("transparency", ParamItem::fromColor(Color(0.25f, 0.5f, 0.75f)));
        g.set("color", ParamItem::fromColor(Color(0.5f, 1.0f, 1.0f)));
        g.set("ior", ParamItem::fromFloat(1.33f));
        g.set("trace_depth", ParamItem::fromInt(4));
        gpu = static_cast<RTMtlInterface*>(PluginBase::getInterface(g.plugin, RTMtlInterface::ID));
    }
    // Each call starts from a fresh source and fresh data, so the returned text holds this one
    // item and nothing from earlier calls. The return value of emitShaderSource goes to result
    // when a test passes a pointer for it.
    std::string item(const char* name, const char* resultVar = "r", const char* target = "OCL", int* result = nullptr) {
        ShaderSource source;
        OCLData data;
        const int written = gpu->emitShaderSource(name, resultVar, target, source, data);
        if (result) *result = written;
        // An item has to close each indentation level it opens, or the text that follows it in a
        // shared source would shift.
        EXPECT_EQ(source.getIndentLevel(), 0) << name;
        return source.text();
    }
    GlassPlugin g;
    RTMtlInterface* gpu = nullptr;
};

// The block both plug-ins write in the middle of their description. The expected texts below are
// put together around it, so a change of one default here shows in both glasses.
const char* const flags = "lock_glossiness 1\naffect_shadows 0\ndouble_sided 0\nreflect_on_backside 0\nclamp_colors 1\n";

TEST(GlassGPU, MaterialDescriptions) {
    {
        GPUGlass m;
        m.g.begin();
        // The item name does not matter for this target: "anything" yields the whole description.
        // The colour line is one minus the transparency, 1 - (0.25, 0.5, 0.75) = (0.75, 0.5,
        // 0.25), and the refraction colour does not enter it. With no exit colour switched on, the
        // fourth exit number is -1.
        EXPECT_EQ(m.item("anything", "r", "MaterialDescriptor"),
                  std::string("refraction\ncolor 0.750000 0.500000 0.250000\n") + flags +
                      "refraction_maxdepth 4\nrefraction_ior\nfloat 1.330000\nrefraction_exitcolor "
                      "0.000000,0.000000,0.000000,-1.000000\n");
    }
    {
        GPUGlass m;
        ConstColorTexture exit(AColor(Color(0.1f, 0.2f, 0.3f), 1.0f));
        m.g.set("refract_exit_color", ParamItem::fromPlugin(&exit));
        m.g.set("exit_color_on", ParamItem::fromInt(1));
        m.g.begin();
        const std::string text = m.item("initBRDF", "r", "MaterialDescriptor");
        // With the exit colour on, the fourth number turns from -1 to 0. It is not the texture's
        // alpha, which is 1 here.
        EXPECT_NE(text.find("refraction_exitcolor 0.100000,0.200000,0.300000,0.000000\n"), std::string::npos) << text;
    }
    // The texture of the colour, else of the transparency, with the transparency's multiplier.
    for (bool colourTexture : {true, false}) {
        // The first pass fills both texture slots with different greys, so the expected 0.5 proves
        // that the colour slot wins over the 0.9 of the other. The second pass fills the
        // transparency slot alone.
        GPUGlass m("BRDFGlassGlossy");
        ConstColorTexture texture(AColor(Color(0.5f, 0.5f, 0.5f), 1.0f)), other(AColor(Color(0.9f, 0.9f, 0.9f), 1.0f));
        if (colourTexture) m.g.set("color_tex", ParamItem::fromPlugin(&texture));
        m.g.set("transparency_tex", ParamItem::fromPlugin(colourTexture ? &other : &texture));
        m.g.set("color_tex_mult", ParamItem::fromFloat(0.25f));
        // The two multipliers differ so that the text shows which one was taken: bitmap_mult is
        // 0.75 in both passes, even when the texture comes from the colour slot.
        m.g.set("transparency_tex_mult", ParamItem::fromFloat(0.75f));
        m.g.begin();
        EXPECT_EQ(m.item("x", "r", "MaterialDescriptor"),
                  std::string("refraction\ncolor 0.750000 0.500000 0.250000\n = (float4)(0.5, 0.5, 0.5, 1);\n"
                              "bitmap_mult 0.750000\n") +
                      flags + "refraction_ior\nfloat 1.330000\n");
        // Starts at 1 so that the zero checked below must have come from the call.
        int written = 1;
        EXPECT_EQ(m.item("initBRDF", "r", "OCL", &written), "");
        EXPECT_EQ(written, 0) << "the frosted glass has no OpenCL text";
    }
}

// Builds the text of a plain colour item between its BEGIN and END markers. The values are the
// three channels already formatted with six decimals; the fourth component is a fixed 0.0f. The 1
// in the markers is the instance number that also ends the variable names.
std::string colorItem(const char* item, const char* var, const char* values) {
    return std::string("// BRDFGlass 1: BEGIN \"") + item + "\"\n" + var + " = (float4)( " + values +
           ", 0.0f );\n// BRDFGlass 1: END \"" + item + "\"\n";
}

// A plain colour in the texture slot is bound as a texture without an owner: its GPU text is the
// colour that the CPU sampler shades with.
TEST(GlassGPU, PlainTextureValuesWriteTheSamplersColour) {
    GPUGlass m;
    // The plain transparency of the fixture stays set at (0.25, 0.5, 0.75), so the blue of 0.4
    // checked below can only come from the texture slot.
    m.g.set("transparency_tex", ParamItem::fromColor(Color(0.2f, 0.3f, 0.4f)));
    m.g.begin();
    GlassBRDF* s = m.g.hit();
    ASSERT_NE(s, nullptr);
    const Color cpu = s->getTransparency(m.g.context());
    m.g.release(s);
    EXPECT_NEAR(cpu.b, 0.4f, 1e-6f);
    // This form differs from colorItem: the value is written by the bound texture, with 1 as its
    // fourth component.
    EXPECT_EQ(m.item("getTransparencyColor", "c"),
              "// BRDFGlass 1: BEGIN \"getTransparencyColor\"\n  c=(float4)(0.200000f, 0.300000f, 0.400000f, 1.000000f);\n"
              "// BRDFGlass 1: END \"getTransparencyColor\"\n");
    const std::string descriptor = m.item("x", "r", "MaterialDescriptor");
    // The plain transparency still gives the first colour line; the value in the texture slot
    // follows it as a colour line of its own.
    EXPECT_NE(descriptor.find("refraction\ncolor 0.750000 0.500000 0.250000\ncolor 0.200000 0.300000 0.400000\n"),
              std::string::npos)
        << descriptor;
}

TEST(GlassGPU, Items) {
    GPUGlass m;
    m.g.begin();
    // The order of the statements matters. hasRefraction is taken from the refraction colour
    // before that colour is multiplied by one minus the transparency, so a fully transparent glass
    // still counts as refracting. Here the largest channel is 1, hence doubleSided is 0 and a
    // back-side hit flips the normal on transparent shadow rays alone.
    const std::string init =
        std::string("//BRDFGlass::initBRDF()\n// Initialize BRDF for plugin glass\n") +
        "float4 refractionColor_1 = (float4)(0.f,0.f,0.f,0.f);\n"
        "float4 transparencyColor_1 = (float4)(0.f,0.f,0.f,0.f);\n"
        "float4 refractNormal_1;\n"
        "float ior_1=1.6f;\n"
        "float4 refractDir_1;\n"
        "ior_1=1.330000f;\n" +
        colorItem("getRefractionColor", "refractionColor_1", "0.500000, 1.000000, 1.000000") +
        colorItem("getTransparencyColor", "transparencyColor_1", "0.250000, 0.500000, 0.750000") +
        "int backSide_1=backSide;\n"
        "int hasRefraction_1=max(refractionColor_1.x, max(refractionColor_1.y, refractionColor_1.z))>1e-6f;\n"
        "int doubleSided_1=(!hasRefraction_1);\n"
        "int realBack_1=backSide_1;\n"
        "int flipNormal_1=(backSide_1 && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_1));\n"
        "float nrmMult_1=(flipNormal_1? -1.0f : 1.0f);\n"
        "float4 normal_1=nrmMult_1*normal;\n"
        "float4 gnormal_1=nrmMult_1*rayState->rayHitGeomNormal;\n"
        "if (flipNormal_1) backSide_1=!backSide_1;\n"
        "refractionColor_1 = refractionColor_1 * ((float4)(1.f,1.f,1.f,0.f) - transparencyColor_1);\n"
        "int internalReflection_1=false;\n"
        "float fresnelCoeff_1=1.0f;\n"
        "if (hasRefraction_1) {\n"
        "  refractDir_1=getRefractDir(viewDir, normal_1, ior_1, &internalReflection_1);\n"
        "} else {\n"
        "  internalReflection_1=false;\n"
        "  refractDir_1=-normal_1;\n"
        "}\n"
        "refractCaustics=1;\n";
    EXPECT_EQ(m.item("initBRDF"), init);
    // The result name "light" leaves no trace in this item: it scales the kernel's own
    // lightAmount. The next item does write to the name it is given.
    EXPECT_EQ(m.item("evalBRDF", "light"), "//BRDFGlass::evalBRDF()\nlightAmount = transparencyColor_1*lightAmount;\n");
    EXPECT_EQ(m.item("getRefractionIOR", "v"), "v=1.330000f;\n");
    // One random number chooses the branch and is then stretched for reuse. The mean transparency
    // is 0.5, so transpProbT is 0.5: a chooser of 0.2 refracts and becomes 0.2 / 0.5 = 0.4, while
    // 0.8 goes straight on and becomes (0.8 - 0.5) / 0.5 = 0.6. Each branch divides the ray's
    // multiplier by its own probability. At the bounce limit the refraction branch spawns no ray
    // and reports false.
    const std::string trace =
        "//BRDFGlass::traceForward()\n"
        "// Generate rays for plugin glass\n"
        "{\n"
        "  float transpProbT = (transparencyColor_1.x + transparencyColor_1.y + transparencyColor_1.z) / 3.0f;\n"
        "  transpProbT = 1.0f - transpProbT;\n"
        "  if (RAY_STATE_GET_FLAG(RT_PATH_GI)!=0) {\n"
        "    if (!refractCaustics) transpProbT=0.0f;\n"
        "  }\n"
        "  float t = RAY_STATE_PATH_CHOOSER;\n"
        "  if( t < (transpProbT) )\n"
        "  {\n"
        "    if (RAY_STATE_DEPTH>=renderData->numBounces) {\n"
        "      traced=false;\n"
        "    } else {\n"
        "      makeSpawnedRay(rayState, RT_REFRACTION | RT_PATH_REFRACTION | RT_SHADED_PER_ITER, refractDir_1, 0.0f, "
        "1e18f);\n"
        "      RAY_STATE_DEPTH+=1.0f;\n"
        "      rayState->rayMultResult *= refractionColor_1/transpProbT;\n"
        "      RAY_STATE_PATH_CHOOSER=(t)/transpProbT;\n"
        "      rayState->rayMiscParams3.y=1e18f;\n"
        "      traced=1;\n"
        "    }\n"
        "  }\n"
        "  else {\n"
        "      RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbT) / (1.0f-transpProbT);\n"
        "      rayState->rayMultResult *= ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - refractionColor_1) * "
        "(1.0f/(1.0f-transpProbT));\n"
        "    traced=2;\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(m.item("traceForward", "traced"), trace);
    int written = 1;
    // An item the glass does not write gives an empty text and the result 0.
    EXPECT_EQ(m.item("getReflectionColor", "r", "OCL", &written), "");
    EXPECT_EQ(written, 0);

    // With affect_shadows the refraction ray keeps its per-ray value.
    GPUGlass shadows;
    shadows.g.set("affect_shadows", ParamItem::fromInt(1));
    shadows.g.begin();
    EXPECT_EQ(shadows.item("traceForward", "traced").find("rayMiscParams3"), std::string::npos);
}

TEST(GlassGPU, Textures) {
    GPUGlass m;
    ConstColorTexture gpuTexture(AColor(Color(0.25f, 0.5f, 0.75f), 1.0f));
    m.g.set("color_tex", ParamItem::fromPlugin(&gpuTexture));
    m.g.begin();
    // The texture's own line stands between the glass's markers, and the plain colour (0.5, 1, 1)
    // of the fixture does not appear.
    EXPECT_EQ(m.item("getRefractionColor", "c"), "// BRDFGlass 1: BEGIN \"getRefractionColor\"\n"
                                                 "  c = (float4)(0.25, 0.5, 0.75, 1);\n"
                                                 "// BRDFGlass 1: END \"getRefractionColor\"\n");
    // A texture without a GPU source: nothing, 0.
    struct CPUColor : PluginBase, TextureInterface {
        CPUColor() { addInterface(static_cast<TextureInterface*>(this), 0); }
        ~CPUColor() override { removeInterface(static_cast<TextureInterface*>(this)); }
        PluginBase* getPlugin() override { return this; }
        AColor getTexColor(QuilContext&) override { return AColor(Color(0.5f, 0.5f, 0.5f), 1.0f); }
        void getTexColorBounds(AColor& a, AColor& b) override { a = b = AColor(); }
    } cpuTexture;
    GPUGlass cpu;
    cpu.g.set("transparency_tex", ParamItem::fromPlugin(&cpuTexture));
    cpu.g.begin();
    int written = 1;
    EXPECT_EQ(cpu.item("getTransparencyColor", "c", "OCL", &written), "");
    EXPECT_EQ(written, 0);
    // The description follows the same rule: without GPU text there is no bitmap line either, so
    // the multiplier is not left standing alone.
    EXPECT_EQ(cpu.item("x", "r", "MaterialDescriptor").find("bitmap_mult"), std::string::npos);
}

TEST(GlassGPU, TextDoesNotFollowTheProcessLocale) {
    GPUGlass m;
    m.g.begin();
    // The reference texts have to be made before the locale changes; made afterwards, both sides
    // could carry the same commas and still compare equal.
    const std::string items[] = {m.item("initBRDF"), m.item("traceForward"), m.item("evalBRDF"),
                                 m.item("x", "r", "MaterialDescriptor")};
    GPUGlass glossy("BRDFGlassGlossy");
    glossy.g.begin();
    const std::string description = glossy.item("x", "r", "MaterialDescriptor");
    // From here on the process formats numbers with a decimal comma. A writer that follows it
    // would turn 1.330000f into 1,330000f, which the OpenCL compiler reads as two expressions.
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma locale on this machine";
    EXPECT_EQ(m.item("initBRDF"), items[0]);
    EXPECT_EQ(m.item("traceForward"), items[1]);
    EXPECT_EQ(m.item("evalBRDF"), items[2]);
    EXPECT_EQ(m.item("x", "r", "MaterialDescriptor"), items[3]);
    EXPECT_EQ(glossy.item("x", "r", "MaterialDescriptor"), description);
}

TEST(GlassGPU, ItemsCompileAgainstTheKernelLibrary) {
    GPUGlass m;
    m.g.begin();
    // The order is that of a kernel: initBRDF declares the suffixed variables that the other two
    // items read, and traceForward assigns to traced, which the text has to declare first.
    quiltest::expectMaterialCompiles({"int traced=0;\n", m.item("initBRDF"), m.item("evalBRDF", "light"),
                                      m.item("traceForward", "traced")});
}

// Instances whose IDs differ only in high bits name their variables apart in one kernel, and
// the names are not cut however long the number.
TEST(GlassGPU, WholeInstanceIDsNameTheVariables) {
    GPUGlass m;
    m.g.begin();
    // The function is run once under each instance ID and its three texts are appended in order,
    // so the text at index 3k is the initBRDF of the ID numbered k.
    std::vector<std::string> texts = quiltest::itemsUnderHighBitInstanceIDs(*m.g.plugin, [&m] {
        return std::vector<std::string>{m.item("initBRDF"), m.item("evalBRDF", "light"), m.item("traceForward", "traced")};
    });
    // Four IDs with three items each. This must stop the test on failure, since the lines below
    // index up to 9.
    ASSERT_EQ(texts.size(), 12u);
    // 2147483653 is 2^31 + 5; an ID cut to its low bits would give a short suffix that can collide
    // with another instance.
    EXPECT_NE(texts[3].find("float4 refractionColor_2147483653 ="), std::string::npos) << texts[3];
    // The largest 64-bit number, 2^64 - 1, has twenty digits, the longest suffix a name can get.
    EXPECT_NE(texts[9].find("float4 transparencyColor_18446744073709551615 ="), std::string::npos) << texts[9];
    // A single declaration serves all instances. Their own variables all land in one kernel, where
    // two equal names would be a redefinition error.
    texts.insert(texts.begin(), "int traced=0;\n");
    quiltest::expectMaterialCompiles(texts);
}

}  // namespace
