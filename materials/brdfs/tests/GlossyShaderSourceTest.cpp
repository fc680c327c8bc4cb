// The OpenCL text and material description of BRDFBlinn and BRDFWard, item by item: whole
// texts, textures with and without a GPU source, the process locale, and a syntax check of the
// items against the core's kernel library.
#include <initializer_list>
#include <string>
#include <vector>

#include "GlossyScene.h"
#include "core/tests/CommaLocale.h"
#include "core/tests/material/MaterialKernelCheck.h"
#include "materials/main/core/RTMtlInterface.h"

namespace {

using namespace QUtils;
using quiltest::GlossyBRDF;

// Lines at an indentation level (two spaces a level).
std::string at(int level, std::initializer_list<const char*> lines) {
    std::string text;
    // Each line brings its own line break, so a fragment can also end in the middle of a block.
    // Level 2 puts four spaces in front; deeper nesting is written inside the strings themselves.
    for (const char* line : lines) text += std::string(size_t(2 * level), ' ') + line;
    return text;
}

// One plug-in with its GPU interface. The two glossiness values differ, so a text that swapped the
// highlight's with the reflection's would not match. The caller must begin the render through g
// before asking for items.
struct GPUGlossy {
    explicit GPUGlossy(const char* type, float reflection = 0.5f) : g(type) {
        g.set("transparency", ParamItem::fromColor(Color(0.25f, 0.25f, 0.25f)));
        g.set("reflectionGlossiness", ParamItem::fromFloat(reflection));
        g.set("hilightGlossiness", ParamItem::fromFloat(0.75f));
        g.set("trace_depth", ParamItem::fromInt(3));
        // The interface pointer belongs to the plug-in that g has already created, so it is valid
        // as long as g is.
        gpu = static_cast<RTMtlInterface*>(PluginBase::getInterface(g.plugin, RTMtlInterface::ID));
    }
    // Asks for one item in a fresh source, so that nothing from an earlier item gets into the
    // comparison. The optional result receives what emitShaderSource returns: 1 when the item was
    // written, 0 when there is nothing for that name.
    std::string item(const char* name, const char* resultVar = "r", const char* target = "OCL", int* result = nullptr) {
        ShaderSource source;
        OCLData data;
        const int written = gpu->emitShaderSource(name, resultVar, target, source, data);
        if (result) *result = written;
        // Items are joined into one kernel, so each must close the indentation levels it opened or
        // the next would start shifted.
        EXPECT_EQ(source.getIndentLevel(), 0) << name;
        return source.text();
    }
    GlossyBRDF g;
    RTMtlInterface* gpu = nullptr;
};

// The text of a colour item with a plain grey value. The 1 after the class name is the instance
// ID, which also ends the variable names, and the fourth component is 0.
std::string colorItem(const char* cls, const char* item, const char* var, const char* value) {
    return std::string("// ") + cls + " 1: BEGIN \"" + item + "\"\n" + var + " = (float4)( " + value + ", " + value +
           ", " + value + ", 0.0f );\n// " + cls + " 1: END \"" + item + "\"\n";
}

// The expected set-up text for either model. The value of the reflection glossiness is given as it
// appears in the text, with six decimals; the highlight glossiness is fixed at the 0.75 that
// GPUGlossy sets.
std::string initText(bool blinn, const char* reflection) {
    const char* cls = blinn ? "BRDFBlinn" : "BRDFWard";
    std::string text = std::string("//") + cls + "::initBRDF()\n// Initialize BRDF for plugin glossy\n";
    // Only the Blinn text keeps a variable for the transparency colour, because its evalBRDF and
    // traceForward read it later. The Ward text works from the reflection colour alone.
    if (blinn) text += "float4 transparencyColor_1 = (float4)(0.f,0.f,0.f,0.f);\n";
    text += "float4 reflectionColor_1 = (float4)(0.f,0.f,0.f,0.f);\n";
    text += colorItem(cls, "getReflectionColor", "reflectionColor_1", "0.750000");
    if (blinn) {
        text += colorItem(cls, "getTransparencyColor", "transparencyColor_1", "0.250000");
        text += "reflectionColor_1 = reflectionColor_1 * ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - transparencyColor_1);\n";
    }
    // With doubleSided_1 at 0 the normals are flipped only for transparent shadow rays that hit
    // the back. Both normals get the same sign and backSide_1 is inverted with them, so the three
    // stay consistent; realBack_1 keeps the side as it was hit.
    text += at(0, {"if (renderData->linearWorkflow) {\n", "  float gamma=2.2f;\n", "  pow_color(&reflectionColor_1, gamma);\n",
                   "}\n", "int backSide_1=backSide;\n", "int hasRefraction_1=0;\n", "int doubleSided_1=0;\n",
                   "int realBack_1=backSide_1;\n",
                   "int flipNormal_1=(backSide_1 && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_1));\n",
                   "float nrmMult_1=(flipNormal_1? -1.0f : 1.0f);\n", "float4 normal_1=nrmMult_1*normal;\n",
                   "float4 gnormal_1=nrmMult_1*rayState->rayHitGeomNormal;\n", "if (flipNormal_1) backSide_1=!backSide_1;\n",
                   "float hilightGlossiness_1=-1.0f;\n", "float reflectGlossiness_1=-1.0f;\n"});
    text += std::string("reflectGlossiness_1 = ") + reflection + ";\n";
    // The limit catches a glossiness of 1 before the Blinn formula divides by pow(0, 3.5), and -1
    // then marks a sharp lobe for the later items. Otherwise 0.5 becomes 1 / 0.5^3.5 - 1, about
    // 10.31, for Blinn, and the roughness 0.5 * 0.5 = 0.25 for Ward.
    text += "if (reflectGlossiness_1>1.0f-1e-6f) reflectGlossiness_1 = -1.0f;\nelse {\n";
    text += blinn ? "  reflectGlossiness_1=(1.0f/pow(1.0f-reflectGlossiness_1, 3.5f)-1.0f);\n"
                  : "  reflectGlossiness_1=(1.0f-reflectGlossiness_1)*(1.0f-reflectGlossiness_1);\n";
    // The highlight goes through the same conversion separately: 0.75 gives 4^3.5 - 1 = 127 for
    // Blinn and 0.0625 for Ward.
    text += "}\nhilightGlossiness_1 = 0.750000;\nif (hilightGlossiness_1>1.0f-1e-6f) hilightGlossiness_1=-1.0f;\nelse {\n";
    text += blinn ? "  hilightGlossiness_1=(1.0f/pow(1.0f-hilightGlossiness_1, 3.5f)-1.0f);\n"
                  : "  hilightGlossiness_1=(1.0f-hilightGlossiness_1)*(1.0f-hilightGlossiness_1);\n";
    return text + "}\n";
}

// The highlight at one light sample, skipped when the exponent is -1. Setting reflectCaustics to 1
// first keeps RT_PATH_GI out of the flags checked. With the light in the mirror direction of a
// view at cosine 0.8 and exponent 127, cs is 1.6 and k = 128 * 0.5 / 1.6 = 40. A light density of
// 40 as well halves k to 20, and 20 * 0.5 = 10 times the reflection colour is added. The test of
// cs keeps the division away from 0.
const std::string blinnEval =
    at(0, {"//BRDFBlinn::evalBRDF()\n", "// Eval BRDF for plugin glossy\n", "int checkFlags_1=RT_PATH_NOSPECULAR;\n",
           "reflectCaustics=1;\n", "checkFlags_1|=(reflectCaustics? 0 : RT_PATH_GI);\n",
           "if (hilightGlossiness_1>=0.0f && RAY_STATE_GET_FLAG(checkFlags_1)==0) {\n", "  Matrix33 nm;\n",
           "  makeNormalMatrixM(normal_1, &nm, rayState->rayHitEdge1);\n", "  matInvertSelf( &nm );\n",
           "  float4 hw=lightDir-viewDir;\n", "  float4 hn=matPostMultVec( &nm, hw );\n", "  hn=normalize(hn);\n",
           "  float cs1=hn.z;\n", "  if (cs1>1e-6f) {\n", "    if (cs1>1.0f) cs1=1.0f;\n",
           "    float cs=-2.0f*dot(normalize(hw), viewDir);\n", "    if (cs>1e-6f) {\n",
           "      float k=pow(cs1, hilightGlossiness_1)*(hilightGlossiness_1+1.0f)*0.5f/cs;\n",
           "      float probReflectionSqr=k*k;\n", "      k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
           "      light+=reflectionColor_1*(k*0.5f)*lightAmount;\n", "    }\n", "  }\n", "}\n",
           "lightAmount = transparencyColor_1*lightAmount;\n"});

// Ward's counterpart, where reflectCaustics decides whether RT_PATH_GI suppresses the highlight.
// All three cosines must exceed 1e-3, because they stand in divisors or under the root. In the
// mirror direction with both cosines 0.8 and roughness 0.0625, divd is 0.8 * 2 * 0.0625 = 0.1 and
// k is 10. The balance against the light density is the same as Blinn's.
const std::string wardEval =
    at(0, {"//BRDFWard::evalBRDF()\n", "// Eval BRDF for plugin glossy\n", "int checkFlags_1=RT_PATH_NOSPECULAR;\n",
           "checkFlags_1|=(reflectCaustics? 0 : RT_PATH_GI);\n",
           "if (hilightGlossiness_1>=0.0f && RAY_STATE_GET_FLAG(checkFlags_1)==0) {\n", "  Matrix33 nm;\n",
           "  makeNormalMatrixM(normal_1, &nm, rayState->rayHitEdge1);\n", "  matInvertSelf( &nm );\n",
           "  float cs=dot(lightDir, normal_1);\n", "  if (cs>1e-3f) {\n", "    float cs1=-dot(viewDir, normal_1);\n",
           "    if (cs1>1e-3f) {\n", "      float4 h=normalize(lightDir-viewDir);\n", "      float cosh=dot(h, normal_1);\n",
           "      if (cosh>1e-3f) {\n", "        float tanhSqr=(1.0f/(cosh*cosh)-1.0f);\n",
           "        float divd=sqrt(cs1*cs)*2.0f*hilightGlossiness_1;\n",
           "        float k=(exp(-tanhSqr/hilightGlossiness_1)/divd);\n", "        float probReflectionSqr=k*k;\n",
           "        k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
           "        light+=reflectionColor_1*(k*0.5f)*lightAmount;\n", "      }\n", "    }\n", "  }\n", "}\n",
           "lightAmount = (float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - reflectionColor_1;\n"});

// The part of traceForward both models share, up to the glossy direction, at level 2.
const std::string sharedTraceHead =
    at(1, {"  if (RAY_STATE_DEPTH>=renderData->numBounces) {\n", "    traced=false;\n", "  } else {\n"}) +
    at(2, {"  if (backSide_1) {\n", "    normal_1=-normal_1;\n", "    gnormal_1=-gnormal_1;\n",
           "    backSide_1=!backSide_1;\n", "  }\n", "  float4 reflectDir;\n", "  float probRaySqr=1e18f;\n",
           "  if (reflectGlossiness_1<0.0f) {\n", "    const float IdotN = dot( viewDir, normal_1 );\n",
           "    reflectDir = viewDir - normal_1*(2.0f*IdotN);\n", "    reflectDir.w=0.0f;\n",
           "    reflectDir=normalize(reflectDir);\n", "  } else {\n", "    int seed = (int) RAY_STATE_SEED;\n",
           "    int currentDepth = (int) RAY_STATE_DEPTH;\n", "    int traceIndex = (int) RAY_STATE_TRACE_INDEX;\n",
           "    float2 uv=nmcFast2_cl(seed, traceIndex, currentDepth, 0, prms0, prms1);\n", "    Matrix33 nm;\n",
           "    makeNormalMatrixM(normal_1, &nm, rayState->rayHitEdge1);\n"});

// The end of traceForward: a direction below the geometric surface spawns nothing, any other
// becomes the new ray. The weighting differs between the models and is inserted once the ray
// exists. The squared density travels with the ray in rayMiscParams3.y. The last two braces close
// blocks that the shared head and the model's own opening left open, so the pieces only balance
// when joined in this order.
std::string spawnText(const char* weighting) {
    return at(2, {"  if (dot(gnormal_1, reflectDir)<1e-6f) {\n", "    traced=0;\n", "  } else {\n",
                  "    int flags=(reflectCaustics? 0 : RT_PATH_NOSPECULAR);\n",
                  "    makeSpawnedRay(rayState, RT_REFLECTION | RT_PATH_REFLECTION | RT_SHADED_PER_ITER | flags, "
                  "reflectDir, 0.0f, 1e18f);\n",
                  "    RAY_STATE_DEPTH+=1.0f;\n"}) +
           weighting + at(2, {"    rayState->rayMiscParams3.y=probRaySqr;\n", "    traced=1;\n", "  }\n"}) +
           at(1, {"  }\n", "}\n"});
}

// One random number picks between reflecting and passing through. With transparency 0.25 the
// reflection has probability 0.75, and the ray's multiplier is divided by the probability of the
// branch taken. The chooser is stretched back to 0 to 1 so that it can be used again: 0.3 becomes
// 0.3 / 0.75 = 0.4, and 0.9 becomes (0.9 - 0.75) / 0.25 = 0.6. The sampled density has the same
// form as k in blinnEval, with the half vector's z as the cosine.
const std::string blinnTrace =
    at(0, {"//BRDFBlinn::traceForward()\n", "// Generate rays for plugin glossy\n", "{\n"}) +
    at(1, {"reflectCaustics=1;\n",
           "float transpProbR = (transparencyColor_1.x + transparencyColor_1.y + transparencyColor_1.z) / 3.0f;\n",
           "transpProbR = 1.0f - transpProbR;\n", "if( RAY_STATE_PATH_CHOOSER < (transpProbR) )\n", "{\n"}) +
    sharedTraceHead +
    at(2, {"    float4 nn=getSpecularDir(uv.x, uv.y, reflectGlossiness_1);\n",
           "    float4 h=normalize(matPostMultVec( &nm, nn ));\n", "    float cs=-2.0f*dot(h, viewDir);\n",
           "    probRaySqr=pow(nn.z, reflectGlossiness_1)*(reflectGlossiness_1+1.0f)*0.5f/fabs(cs);\n",
           "    probRaySqr*=probRaySqr;\n", "    reflectDir=viewDir+cs*h;\n", "  }\n"}) +
    spawnText(at(2, {"    rayState->rayMultResult *= reflectionColor_1 / (transpProbR);\n",
                     "    RAY_STATE_PATH_CHOOSER = RAY_STATE_PATH_CHOOSER / (transpProbR);\n"})
                  .c_str()) +
    at(1, {"else {\n", "    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbR) / (1.0f-transpProbR);\n",
           "    rayState->rayMultResult *= ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - reflectionColor_1)/(1.0f-transpProbR);\n",
           "  traced=2;\n", "}\n"}) +
    "}\n";

// No path is chosen here; maxR is 1, so the reflection colour is applied undivided. The half
// vector comes from k = -log(1 - u) with tan^2 = a * k, hence cos = sqrt(1 / (a * k + 1)). For u =
// 0.5 and a = 0.25, k is 0.693 and the cosine about 0.923. The density's exp(-tan^2 / a) is then
// exp(-k) = 1 - u, which is why the text uses 1 - uv.x and no exponential. When the product of the
// cosines is below 1e-6, the density becomes 1e18 instead of dividing by nearly 0.
const std::string wardTrace =
    at(0, {"//BRDFWard::traceForward()\n", "// Generate rays for plugin glossy\n", "{\n"}) +
    at(1, {"float maxR=1.0f;\n", "float componentsSum = maxR;\n",
           "if (RAY_STATE_DEPTH>0) componentsSum=max(1.0f, componentsSum);\n", "if( componentsSum < 1e-8f ) \n", "{\n",
           "\tRAY_STATE_SET_FLAG(RT_INACTIVE);\n", "\treturn;\n", "}\n", "const float componentsLen = 1.0f / componentsSum;\n",
           "{\n"}) +
    sharedTraceHead +
    at(2, {"    float k=-log(1.0f-uv.x);\n", "    if (k>=0.0f) {\n",
           "      float thetaCos=sqrt(1.0f/(reflectGlossiness_1*k+1.0f));\n", "      float4 hn=getSphereDir(thetaCos, uv.y);\n",
           "      float4 hw=normalize(matPostMultVec(&nm, hn));\n", "      reflectDir=getReflectDir(viewDir, hw);\n",
           "      float cs=dot(reflectDir, normal_1);\n", "      float cs1=-dot(viewDir, normal_1);\n",
           "      float t=cs*cs1;\n", "      if (t<1e-6f) probRaySqr=1e18f;\n", "      else {\n",
           "        float divd=sqrt(t)*2.0f*reflectGlossiness_1;\n", "        probRaySqr=(1.0f-uv.x)/divd;\n",
           "        probRaySqr*=probRaySqr;\n", "      }\n", "    }\n", "  }\n"}) +
    spawnText(at(2, {"    rayState->rayMultResult *= reflectionColor_1/maxR;\n"}).c_str()) + "}\n";

TEST(GlossyGPU, ItemsOfBothModels) {
    for (bool blinn : {true, false}) {
        const char* cls = blinn ? "BRDFBlinn" : "BRDFWard";
        SCOPED_TRACE(cls);
        GPUGlossy m(cls);
        m.g.begin();
        int written = 0;
        // Transparency 0.25: the reflection colour 0.75, the transparency colour 0.25.
        EXPECT_EQ(m.item("getReflectionColor", "c", "OCL", &written), colorItem(cls, "getReflectionColor", "c", "0.750000"));
        EXPECT_EQ(written, 1);
        EXPECT_EQ(m.item("getTransparencyColor", "c"), colorItem(cls, "getTransparencyColor", "c", "0.250000"));
        // The result variable is not used by initBRDF, which names its own variables after the
        // instance ID; the expected text holds no trace of the name passed.
        EXPECT_EQ(m.item("initBRDF", "unused", "OCL", &written), initText(blinn, "0.500000"));
        EXPECT_EQ(written, 1);
        EXPECT_EQ(m.item("evalBRDF", "light"), blinn ? blinnEval : wardEval);
        EXPECT_EQ(m.item("traceForward", "traced"), blinn ? blinnTrace : wardTrace);
        // An item these models do not offer gives an empty text and 0, so a caller can tell it
        // from one that was written.
        EXPECT_EQ(m.item("getDiffuseColor", "c", "OCL", &written), "");
        EXPECT_EQ(written, 0);
    }
}

// Glossiness 1: the set-up's test turns the exponent into -1, which takes the mirror branch of
// traceForward (checked by the text above).
TEST(GlossyGPU, SharpGlossinessWritesOne) {
    // Only the reflection is sharp; the highlight keeps 0.75, so its part of the text stays the
    // same.
    GPUGlossy m("BRDFBlinn", 1.0f);
    m.g.begin();
    EXPECT_EQ(m.item("initBRDF"), initText(true, "1.000000"));
}

TEST(GlossyGPU, TransparencyTextures) {
    for (bool blinn : {true, false}) {
        const char* cls = blinn ? "BRDFBlinn" : "BRDFWard";
        GPUGlossy m(cls);
        // Three different channels show a mixed-up order, which a grey texture would hide.
        ConstColorTexture gpuTexture(AColor(Color(0.25f, 0.5f, 0.75f), 1.0f));
        m.g.set("transparency_tex", ParamItem::fromPlugin(&gpuTexture));
        m.g.begin();
        const std::string begin = std::string("// ") + cls + " 1: BEGIN ", end = std::string("// ") + cls + " 1: END ";
        // The reflection colour is one minus the transparency, so the texture's own text is
        // followed by a line that inverts it. The texture replaces the plain 0.25, which no longer
        // appears.
        EXPECT_EQ(m.item("getReflectionColor", "c"),
                  begin + "\"getReflectionColor\"\n  c = (float4)(0.25, 0.5, 0.75, 1);\n"
                          "c = (float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - c;\n" +
                      end + "\"getReflectionColor\"\n");
        EXPECT_EQ(m.item("getTransparencyColor", "c"), begin + "\"getTransparencyColor\"\n  c = (float4)(0.25, 0.5, 0.75, 1);\n" +
                                                           end + "\"getTransparencyColor\"\n");
    }
    // A texture without a GPU source: nothing, 0; initBRDF goes on without the colours.
    GPUGlossy m("BRDFBlinn");
    // It registers only the TextureInterface that the CPU shades with, so a search for a GPU
    // interface finds none. The constructor and destructor register and remove it in pairs.
    struct CPUColor : PluginBase, TextureInterface {
        CPUColor() { addInterface(static_cast<TextureInterface*>(this), 0); }
        ~CPUColor() override { removeInterface(static_cast<TextureInterface*>(this)); }
        PluginBase* getPlugin() override { return this; }
        AColor getTexColor(QuilContext&) override { return AColor(Color(0.5f, 0.5f, 0.5f), 1.0f); }
        void getTexColorBounds(AColor& a, AColor& b) override { a = b = AColor(); }
    } cpuTexture;
    m.g.set("transparency_tex", ParamItem::fromPlugin(&cpuTexture));
    m.g.begin();
    int written = 1;
    EXPECT_EQ(m.item("getReflectionColor", "c", "OCL", &written), "");
    EXPECT_EQ(written, 0);
    // The set-up still counts as written. Neither colour item is in it, so the colour variables
    // keep the zeros of their declarations, while the line that combines them remains.
    const std::string init = m.item("initBRDF", "unused", "OCL", &written);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(init.find("BEGIN"), std::string::npos) << init;
    EXPECT_NE(init.find("reflectionColor_1 = reflectionColor_1 * "), std::string::npos) << init;
}

// Plain values in the texture slots are bound as textures without an owner: their GPU text is the
// value that the CPU sampler shades with.
TEST(GlossyGPU, PlainTextureValuesWriteTheSamplersValues) {
    for (bool blinn : {true, false}) {
        const char* cls = blinn ? "BRDFBlinn" : "BRDFWard";
        GPUGlossy m(cls);
        m.g.set("transparency_tex", ParamItem::fromColor(Color(0.2f, 0.3f, 0.4f)));
        m.g.set("reflectionGlossiness_tex", ParamItem::fromFloat(0.6f));
        m.g.begin();
        BlinnBSDF* s = m.g.hit();
        ASSERT_NE(s, nullptr);
        // The CPU value is read from a real sampler and compared with the same 0.3 that the GPU
        // text must contain, which ties the two sides together.
        const Color cpu = s->getTransparency(m.g.context());
        m.g.release(s);
        EXPECT_NEAR(cpu.g, 0.3f, 1e-6f) << cls;
        const std::string begin = std::string("// ") + cls + " 1: BEGIN ", end = std::string("// ") + cls + " 1: END ";
        EXPECT_EQ(m.item("getTransparencyColor", "c"),
                  begin + "\"getTransparencyColor\"\n  c=(float4)(0.200000f, 0.300000f, 0.400000f, 1.000000f);\n" + end +
                      "\"getTransparencyColor\"\n")
            << cls;
        const std::string init = m.item("initBRDF");
        // The texture slot's 0.6 replaces the plain 0.5 of GPUGlossy, and the check for a sharp
        // lobe still follows it. The search includes that next line so that a match elsewhere in
        // the text does not count.
        EXPECT_NE(init.find("  reflectGlossiness_1=0.600000f;\nif (reflectGlossiness_1>1.0f-1e-6f)"), std::string::npos)
            << init;
        // With this target the whole description is written whatever the item is called, so the
        // name is arbitrary here and in the tests below.
        const std::string descriptor = m.item("x", "r", "MaterialDescriptor");
        EXPECT_NE(descriptor.find("reflection_glossiness\nfloat 0.600000\n"), std::string::npos) << descriptor;
        EXPECT_NE(descriptor.find("invert_color\ncolor 0.200000 0.300000 0.400000\n"), std::string::npos) << descriptor;
    }
}

TEST(GlossyGPU, MaterialDescriptions) {
    const std::string flags = "lock_glossiness 0\naffect_shadows 0\ndouble_sided 0\nreflect_on_backside 0\nclamp_colors 1\n";
    // The description gives the transparency 0.25 and marks it with invert_color, so the reader of
    // the description forms the reflection colour 0.75 itself.
    const std::string reflection = "reflection\ncolor 0.250000 0.250000 0.250000\ninvert_color\n";
    {
        GPUGlossy m("BRDFBlinn");
        m.g.begin();
        // Both models state the same properties but in a different order, with their own
        // brdf_type, so the whole text is compared for each. reflection_maxdepth is the
        // trace_depth of 3 set by GPUGlossy.
        EXPECT_EQ(m.item("anything", "r", "MaterialDescriptor"),
                  flags + "brdf_type 1\nhilight_glossiness\nfloat 0.750000\nreflection_glossiness\nfloat 0.500000\n" +
                      reflection + "reflection_maxdepth 3\n");
    }
    {
        GPUGlossy m("BRDFWard");
        m.g.begin();
        EXPECT_EQ(m.item("initBRDF", "r", "MaterialDescriptor"),
                  reflection + "reflection_glossiness\nfloat 0.500000\n" + flags +
                      "reflection_maxdepth 3\nbrdf_type 2\nhilight_glossiness\nfloat 0.750000\n");
    }
    // GPU glossiness textures: Blinn adds a block after the plain value, Ward writes one block.
    for (bool blinn : {true, false}) {
        GPUGlossy m(blinn ? "BRDFBlinn" : "BRDFWard");
        GPUFloatTexture glossiness(0.25f);
        ConstColorTexture transparency(AColor(Color(0.5f, 0.5f, 0.5f), 1.0f));
        m.g.set("reflectionGlossiness_tex", ParamItem::fromPlugin(&glossiness));
        m.g.set("reflectionGlossiness_tex_mult", ParamItem::fromFloat(0.5f));
        m.g.set("transparency_tex", ParamItem::fromPlugin(&transparency));
        m.g.begin();
        // The plain colour block stays in place and the texture's value follows it, with its own
        // multiplier line.
        const std::string transparent = reflection + " = (float4)(0.5, 0.5, 0.5, 1);\nbitmap_mult 1.000000\n";
        const std::string text = m.item("x", "r", "MaterialDescriptor");
        if (blinn)
            EXPECT_EQ(text, flags + "brdf_type 1\nhilight_glossiness\nfloat 0.750000\nreflection_glossiness\nfloat "
                                    "0.500000\nreflection_glossiness\n  constant float 0.25\nbitmap_mult 0.500000\n" +
                                transparent + "reflection_maxdepth 3\n");
        else
            EXPECT_EQ(text, transparent + "reflection_glossiness\n  constant float 0.25\n" + flags +
                                "reflection_maxdepth 3\nbrdf_type 2\nhilight_glossiness\nfloat 0.750000\n");
    }
}

TEST(GlossyGPU, TextDoesNotFollowTheProcessLocale) {
    GPUGlossy m("BRDFBlinn");
    m.g.begin();
    // Both reference texts are taken before the locale changes. A decimal comma would turn
    // 0.750000 into 0,750000, which OpenCL reads as two components.
    const std::string init = m.item("initBRDF"), descriptor = m.item("x", "r", "MaterialDescriptor");
    CommaLocale comma;
    // Without such a locale installed, the comparison would succeed without testing anything, so
    // the test is skipped.
    if (!comma.active()) GTEST_SKIP() << "no comma locale on this machine";
    EXPECT_EQ(m.item("initBRDF"), init);
    EXPECT_EQ(m.item("x", "r", "MaterialDescriptor"), descriptor);
}

TEST(GlossyGPU, ItemsCompileAgainstTheKernelLibrary) {
    for (const char* type : {"BRDFBlinn", "BRDFWard"}) {
        SCOPED_TRACE(type);
        GPUGlossy m(type);
        m.g.begin();
        // The first piece declares the variables that the items write to but do not declare.
        // initBRDF has to come before the other two, because they use the colours, normals and
        // exponents it declares.
        quiltest::expectMaterialCompiles({"float4 light=(float4)(0.0f);\nint traced=0;\n", m.item("initBRDF"),
                                          m.item("evalBRDF", "light"), m.item("traceForward", "traced")});
    }
}

// Instances whose IDs differ only in high bits name their variables apart in one kernel.
TEST(GlossyGPU, WholeInstanceIDsNameTheVariables) {
    for (const char* type : {"BRDFBlinn", "BRDFWard"}) {
        SCOPED_TRACE(type);
        GPUGlossy m(type);
        m.g.begin();
        // The callback runs once for each instance ID and returns three items, so the 12 texts
        // belong to four IDs and each group of three starts with its initBRDF.
        std::vector<std::string> texts = quiltest::itemsUnderHighBitInstanceIDs(*m.g.plugin, [&m] {
            return std::vector<std::string>{m.item("initBRDF"), m.item("evalBRDF", "light"),
                                            m.item("traceForward", "traced")};
        });
        ASSERT_EQ(texts.size(), 12u);
        // 2147483653 is 2^31 + 5. Cut to a signed 32-bit number it would print with a minus sign,
        // which cannot be part of a name, and without its high bit it would print as 5.
        EXPECT_NE(texts[3].find("float4 reflectionColor_2147483653 ="), std::string::npos) << texts[3];
        // This is 2^64 - 1, the largest 64-bit ID, in the fourth group.
        EXPECT_NE(texts[9].find("reflectionColor_18446744073709551615"), std::string::npos) << texts[9];
        // Inserted only after the checks above, since it moves each index up by one. All the
        // instances then share one kernel, where two equal variable names would be a redefinition
        // and fail to compile.
        texts.insert(texts.begin(), "float4 light=(float4)(0.0f);\nint traced=0;\n");
        quiltest::expectMaterialCompiles(texts);
    }
}

}  // namespace
