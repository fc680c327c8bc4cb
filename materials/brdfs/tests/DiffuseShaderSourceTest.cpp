// The OpenCL text and material description of BRDFDiffuse, item by item: whole texts, textures
// with and without a GPU source, the process locale, material names that an identifier cannot
// hold, and a syntax check of the items against the core's kernel library.
#include <initializer_list>
#include <string>
#include <vector>

#include "DiffuseScene.h"
#include "core/tests/CommaLocale.h"
#include "core/tests/material/MaterialKernelCheck.h"
#include "materials/main/core/RTMtlInterface.h"

namespace {

using namespace QUtils;
using quiltest::DiffuseBRDF;

// Lines at an indentation level (two spaces a level), with D and T standing for the diffuse and
// transparency variables.
std::string at(int level, std::initializer_list<const char*> lines, const std::string& d = "D",
               const std::string& t = "T") {
    std::string text;
    for (const char* line : lines) {
        // Works on a copy, since the placeholders are replaced in place. Each search starts again
        // from the front, so d and t must not contain @D or @T, or the loops would not end. At
        // level 1 with d = "c", "@D=1;" becomes "  c=1;". The lines bring their own newlines.
        std::string l = line;
        for (size_t p; (p = l.find("@D")) != std::string::npos;) l.replace(p, 2, d);
        for (size_t p; (p = l.find("@T")) != std::string::npos;) l.replace(p, 2, t);
        text += std::string(size_t(2 * level), ' ') + l;
    }
    return text;
}

// A colour texture without a GPU source.
class CPUOnlyTexture : public PluginBase, public TextureInterface {
public:
    // Registers TextureInterface and nothing for the GPU, so the material finds a texture to
    // sample but no text to emit. The destructor withdraws the entry.
    CPUOnlyTexture() { addInterface(static_cast<TextureInterface*>(this), 0); }
    ~CPUOnlyTexture() override { removeInterface(static_cast<TextureInterface*>(this)); }
    PluginBase* getPlugin() override { return this; }
    AColor getTexColor(QuilContext&) override { return AColor(); }
    void getTexColorBounds(AColor& min, AColor& max) override { min = max = AColor(); }
};

RTMtlInterface* gpuOf(Plugin* plugin) {
    return static_cast<RTMtlInterface*>(PluginBase::getInterface(plugin, RTMtlInterface::ID));
}

std::string item(Plugin* plugin, const char* name, const char* resultVar = "r", const char* target = "OCL",
                 int* result = nullptr) {
    // A new source for each call keeps the returned text to one item. The indent check catches an
    // item that opens a level without closing it, even when its text is not compared.
    ShaderSource source;
    OCLData data;
    const int written = gpuOf(plugin)->emitShaderSource(name, resultVar, target, source, data);
    if (result) *result = written;
    EXPECT_EQ(source.getIndentLevel(), 0) << name;
    return source.text();
}

struct GPUDiffuse {
    GPUDiffuse() {
        // Parameters are set here but begin is left to the test, which can add textures first. The
        // three channels of the colour differ, so swapped channels would show.
        d.set("color", ParamItem::fromColor(Color(0.75f, 0.5f, 0.25f)));
        d.set("transparency", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
    }
    std::string operator()(const char* name, const char* resultVar = "r", const char* target = "OCL",
                           int* result = nullptr) {
        return item(d.plugin, name, resultVar, target, result);
    }
    DiffuseBRDF d;
};

// Variable names join the colour's name, the material name and the instance ID, here 1, with
// double underscores.
const char* const D1 = "diffuseColor__diffuse__1";
const char* const T1 = "transparencyColor__diffuse__1";

std::string initText(const std::string& name, const std::string& d, const std::string& t, int n,
                     const std::string& colours) {
    // Both variables are declared before the colours text assigns to them, and the scaling comes
    // after because it reads both. For GPUDiffuse, red becomes 0.75 * (1 - 0.25) = 0.5625 before
    // the optional gamma step.
    std::string text = at(0,
                          {"//BRDFDiffuse::initBRDF()\n", "// Initialize BRDF for plugin "},
                          d, t) +
                       name + "\n" +
                       at(0, {"float4 @T = (float4)(0.f,0.f,0.f,0.f);\n", "float4 @D=(float4)(0.5f, 0.5f, 0.5f, 0.0f);\n"},
                          d, t) +
                       colours +
                       at(0,
                          {"@D = @D * ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - @T);\n", "if (renderData->linearWorkflow) {\n",
                           "  float gamma=2.2f;\n", "  pow_color(&@D, gamma);\n", "}\n"},
                          d, t);
    // _N marks the instance ID: for n = 1, normal_N becomes normal_1, the name that evalBRDF and
    // traceForward read. The suffix lets several materials declare these variables in one kernel.
    std::string lines =
        "int backSide_N=backSide;\nint hasRefraction_N=0;\nint doubleSided_N=0;\nint realBack_N=backSide_N;\n"
        "int flipNormal_N=(backSide_N && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_N));\n"
        "float nrmMult_N=(flipNormal_N? -1.0f : 1.0f);\nfloat4 normal_N=nrmMult_N*normal;\n"
        "float4 gnormal_N=nrmMult_N*rayState->rayHitGeomNormal;\nif (flipNormal_N) backSide_N=!backSide_N;\n";
    for (size_t p; (p = lines.find("_N")) != std::string::npos;) lines.replace(p, 2, "_" + std::to_string(n));
    return text + lines;
}

std::string plainColour(const char* item, const std::string& var, const char* value) {
    // The markers have the instance ID 1 written in, so this fits only a material with that ID.
    // The value comes in as text, which puts the number format under test too.
    return std::string("// BRDFDiffuse 1: BEGIN \"") + item + "\"\n" + var + " = (float4)( " + value +
           ", 0.0f );\n// BRDFDiffuse 1: END \"" + item + "\"\n";
}

TEST(DiffuseGPU, Items) {
    GPUDiffuse m;
    m.d.begin();
    int result = -1;
    EXPECT_EQ(m("initBRDF", "r", "OCL", &result),
              initText("diffuse", D1, T1, 1,
                       plainColour("getDiffuseColor", D1, "0.750000, 0.500000, 0.250000") +
                           plainColour("getTransparencyColor", T1, "0.250000, 0.250000, 0.250000")));
    EXPECT_EQ(result, 1);

    // The result uses lightAmount before it is cut down to the transparency's share, so the order
    // of those two lines matters. The weighting matches the CPU eval: at cs = 0.6,
    // probReflectionSqr is (2 * 0.6)^2 = 1.44.
    EXPECT_EQ(m("evalBRDF", "light", "OCL", &result),
              at(0,
                 {"//BRDFDiffuse::evalBRDF()\n", "// Eval BRDF for plugin diffuse\n", "{\n",
                  "  float cs=max(0.0f, dot(normal_1, lightDir));\n", "  float k=cs;\n",
                  "  float probReflectionSqr=2.0f*cs;\n", "  probReflectionSqr*=probReflectionSqr;\n",
                  "  k*=probLightSqr/(probReflectionSqr+probLightSqr);\n", "  light=@D*k*lightAmount;\n",
                  "lightAmount = /*((float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - @D)* */@T*lightAmount;\n",
                  "lightAmount.w = 0.0f;\n", "}\n"},
                 D1, T1));
    EXPECT_EQ(result, 1);

    // The kernel picks one of two paths with a single number, then stretches it back to 0..1 for
    // reuse. With transparency 0.25, transpProbD is 0.75: a chooser of 0.3 spawns a diffuse ray
    // and becomes 0.3 / 0.75 = 0.4, while 0.9 takes the other branch and becomes 0.15 / 0.25 =
    // 0.6. Dividing the colour factor by the branch's probability makes up for the path not taken.
    // traced ends as false at the GI depth limit or for a ray below gnormal_1, otherwise as 1 or
    // 2.
    const std::string trace =
        at(0, {"//BRDFDiffuse::traceForward()\n", "{\n"}) +
        at(1, {"  if (RAY_STATE_GI_DEPTH>=renderData->numGIBounces) {\n", "    traced=false;\n", "  } else {\n"}) +
        at(2,
           {"float transpProbD = (@T.x + @T.y + @T.z) / 3.0f;\n", "transpProbD = 1.0f - transpProbD;\n",
            "float t = RAY_STATE_PATH_CHOOSER;\n", "if( RAY_STATE_PATH_CHOOSER < transpProbD )\n", "{\n"},
           D1, T1) +
        at(3,
           {"  float4 rayMiscParams2 = rayState->rayMiscParams2;\n", "  int seed = (int) RAY_STATE_SEED;\n",
            "  int currentDepth = (int) RAY_STATE_DEPTH;\n", "  int traceIndex = (int) RAY_STATE_TRACE_INDEX;\n",
            "  float2 uv=nmcFast2_cl(seed, traceIndex, currentDepth, 0, prms0, prms1);\n", "  Matrix33 nm;\n",
            "  makeNormalMatrixM(normal_1, &nm, rayState->rayHitEdge1);\n", "  float4 ndir=getDiffuseDir(uv.x, uv.y);\n",
            "  float4 dir = matPostMultVec( &nm, ndir );\n",
            "  makeSpawnedRay(rayState, RT_GI | RT_PATH_GI | RT_SHADED_PER_ITER, dir, 0.0f, 1e18f);\n",
            "  RAY_STATE_DEPTH+=1.0f;\n", "  RAY_STATE_GI_DEPTH+=1.0f;\n", "  if( dot(gnormal_1, dir ) < 1e-6f ) {\n",
            "    traced=false;\n", "  } else {\n", "    float probRay = 2.0f * dot( dir, normal_1 );\n",
            "    rayState->rayMiscParams3.y = probRay*probRay;\n", "    rayState->rayMultResult *= @D / (transpProbD);\n",
            "    RAY_STATE_PATH_CHOOSER = RAY_STATE_PATH_CHOOSER / (transpProbD);\n", "    traced=1;\n", "  }\n"},
           D1, T1) +
        at(2,
           {"  }\n", "else {\n",
            "    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbD) / (1.0f-transpProbD);\n",
            "    rayState->rayMultResult *= ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - @D) / (1.0f-transpProbD);\n",
            "  traced=2;\n", "}\n"},
           D1, T1) +
        at(1, {"}\n"}) + at(0, {"}\n"});
    EXPECT_EQ(m("traceForward", "traced", "OCL", &result), trace);
    EXPECT_EQ(result, 1);

    EXPECT_EQ(m("getTransparencyColor", "x", "OCL", &result),
              plainColour("getTransparencyColor", "x", "0.250000, 0.250000, 0.250000"));
    EXPECT_EQ(result, 1);
    // An item that BRDFDiffuse does not write gives empty text and the result 0.
    EXPECT_EQ(m("getReflectionColor", "x", "OCL", &result), "");
    EXPECT_EQ(result, 0);
}

TEST(DiffuseGPU, TexturesAndDescriptions) {
    GPUDiffuse m;
    ConstColorTexture texture(AColor(Color(0.2f, 0.4f, 0.6f), 1.0f));
    int result = -1;
    m.d.begin();
    // Any item: the description, colour only.
    EXPECT_EQ(m("evalBRDF", "r", "MaterialDescriptor", &result), "diffuse\ncolor 0.750000 0.500000 0.250000\n");
    EXPECT_EQ(result, 1);
    m.d.end();

    m.d.set("color_tex", ParamItem::fromPlugin(&texture));
    m.d.set("color_tex_mult", ParamItem::fromFloat(0.5f));
    m.d.begin();
    // The MaterialDescriptor target gives the description for a made-up item name such as x too.
    // The texture's own text follows the colour with nothing before its equals sign, and the
    // bitmap_mult line comes with the texture: it was absent above.
    EXPECT_EQ(m("x", "r", "MaterialDescriptor", &result),
              "diffuse\ncolor 0.750000 0.500000 0.250000\n = (float4)(0.2, 0.4, 0.6, 1);\nbitmap_mult 0.500000\n");
    EXPECT_EQ(result, 1);
    // The texture takes the colour's place in this item: neither the colour parameter nor the
    // multiplier 0.5 is in the text.
    EXPECT_EQ(m("getDiffuseColor", "c", "OCL", &result),
              "// BRDFDiffuse 1: BEGIN \"getDiffuseColor\"\n  c = (float4)(0.2, 0.4, 0.6, 1);\n"
              "// BRDFDiffuse 1: END \"getDiffuseColor\"\n");
    EXPECT_EQ(result, 1);
    m.d.end();

    // A texture without a GPU source: no colour item, initBRDF still written.
    CPUOnlyTexture cpuOnly;
    m.d.set("transparency_tex", ParamItem::fromPlugin(&cpuOnly));
    m.d.begin();
    EXPECT_EQ(m("getTransparencyColor", "t", "OCL", &result), "");
    EXPECT_EQ(result, 0);
    // Only the result matters here: initBRDF has to report success although the transparency item
    // gave no text.
    m("initBRDF", "r", "OCL", &result);
    EXPECT_EQ(result, 1);
}

TEST(DiffuseGPU, TextDoesNotFollowTheProcessLocale) {
    GPUDiffuse m;
    m.d.begin();
    // Both texts are taken before the comma locale is set. If number printing followed the locale,
    // 0.750000 would become 0,750000 and the extra comma would split one float4 component in two.
    const std::string init = m("initBRDF"), descriptor = m("x", "r", "MaterialDescriptor");
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma locale on this machine";
    EXPECT_EQ(m("initBRDF"), init);
    EXPECT_EQ(m("x", "r", "MaterialDescriptor"), descriptor);
}

TEST(DiffuseGPU, ItemsCompileAgainstTheKernelLibrary) {
    GPUDiffuse m;
    m.d.begin();
    // The first text declares light and traced, which the items assign to. initBRDF has to come
    // before the other two, since it declares the colour and normal variables they read.
    quiltest::expectMaterialCompiles({"float4 light=(float4)(0.0f);\nint traced=0;\n", m("initBRDF"),
                                      m("evalBRDF", "light"), m("traceForward", "traced")});
}

// Names sharing a long prefix, and names with characters an identifier cannot hold, still give
// each material its own variables in one kernel.
TEST(DiffuseGPU, MaterialNamesInOneKernel) {
    // Each row holds two material names and the variable expected for the first. Space, dot, @ and
    // | turn into underscores, and the names in the second row differ only in their last
    // character.
    const char* pairs[][3] = {
        {"averyveryverylongmaterialname_one", "averyveryverylongmaterialname_two",
         "diffuseColor__averyveryverylongmaterialname_one__1"},
        {"my mat.01@x|y", "my mat.01@x|z", "diffuseColor__my_mat_01_x_y__1"},
    };
    for (auto& names : pairs) {
        SCOPED_TRACE(names[0]);
        DiffuseBRDF d("BRDFDiffuse", names[0]);
        Plugin* second = d.host.createPlugin("BRDFDiffuse", names[1]);
        ASSERT_NE(second, nullptr);
        d.begin();
        const std::string first = item(d.plugin, "initBRDF"), other = item(second, "initBRDF");
        EXPECT_NE(first.find(std::string("float4 ") + names[2] + "=(float4)"), std::string::npos) << first;
        // Both materials go into one kernel, with light and traced declared once. If their names
        // were reduced to the same variables, the second initBRDF would redeclare them and the
        // check would fail.
        quiltest::expectMaterialCompiles({"float4 light=(float4)(0.0f);\nint traced=0;\n", first,
                                          item(d.plugin, "evalBRDF", "light"), item(d.plugin, "traceForward", "traced"),
                                          other, item(second, "evalBRDF", "light"),
                                          item(second, "traceForward", "traced")});
    }
}

// A plain colour in the texture slot is bound as a texture without an owner: its GPU text is the
// colour that the CPU sampler shades with.
TEST(DiffuseGPU, PlainTextureValuesWriteTheSamplersColour) {
    GPUDiffuse m;
    // Zero transparency keeps the 1 - T factor of initBRDF at 1; with GPUDiffuse's 0.25 it would
    // turn a red of 0.6 into 0.45.
    m.d.set("transparency", ParamItem::fromColor(Color(0.0f, 0.0f, 0.0f)));
    m.d.set("color_tex", ParamItem::fromColor(Color(0.6f, 0.4f, 0.2f)));
    m.d.begin();
    MyDiffuseBRDF* s = m.d.hit();
    ASSERT_NE(s, nullptr);
    // The colour is copied out first, because the sampler is given back before the checks.
    const Color cpu = s->diffuse;
    m.d.release(s);
    EXPECT_NEAR(cpu.r, 0.6f, 1e-6f);
    EXPECT_NEAR(cpu.b, 0.2f, 1e-6f);
    int result = 0;
    EXPECT_EQ(m("getDiffuseColor", "c", "OCL", &result),
              "// BRDFDiffuse 1: BEGIN \"getDiffuseColor\"\n  c=(float4)(0.600000f, 0.400000f, 0.200000f, 1.000000f);\n"
              "// BRDFDiffuse 1: END \"getDiffuseColor\"\n");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(m("x", "r", "MaterialDescriptor"),
              "diffuse\ncolor 0.750000 0.500000 0.250000\ncolor 0.600000 0.400000 0.200000\nbitmap_mult 1.000000\n");
}

// The whole instance ID, unsigned, names the variables: instances whose IDs differ only in high
// bits share one kernel, and an ID whose low 32 bits read as a negative number prints no sign.
TEST(DiffuseGPU, WholeInstanceIDsNameTheVariables) {
    GPUDiffuse m;
    m.d.begin();
    // The vector holds four groups of three items, one group for each ID: index 3 is initBRDF
    // under the second ID and index 9 under the fourth.
    std::vector<std::string> texts = quiltest::itemsUnderHighBitInstanceIDs(*m.d.plugin, [&m] {
        return std::vector<std::string>{m("initBRDF"), m("evalBRDF", "light"), m("traceForward", "traced")};
    });
    ASSERT_EQ(texts.size(), 12u);
    // 2147483653 is 2^31 + 5, whose low 32 bits are negative as an int, and 18446744073709551615
    // is 2^64 - 1, which a signed print would show as -1. A minus sign after the underscore would
    // break the identifier.
    EXPECT_NE(texts[3].find("int backSide_2147483653=backSide;\n"), std::string::npos) << texts[3];
    EXPECT_NE(texts[9].find("float4 diffuseColor__diffuse__18446744073709551615="), std::string::npos) << texts[9];
    for (const std::string& text : texts) EXPECT_EQ(text.find("_-"), std::string::npos) << text;
    // Inserted only after the index checks, because it shifts the items by one. Compiling the four
    // instances together also shows that their variables do not collide.
    texts.insert(texts.begin(), "float4 light=(float4)(0.0f);\nint traced=0;\n");
    quiltest::expectMaterialCompiles(texts);
}

}  // namespace
