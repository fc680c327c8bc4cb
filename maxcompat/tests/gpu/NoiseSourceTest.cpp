// The OpenCL text of "TexNoiseMax": its noise function for each noise type, the colour and bump
// statements (golden texts with fixed instance numbers, also under a comma-decimal locale), the
// target passed on to the generator, function and table reuse within one source, the declines,
// and a syntax check with the machine's clang.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tests/CommaLocale.h"
#include "framework/texture/PerlinNoise.h"
#include "maxcompat/tests/PatternScene.h"
#include "maxcompat/tests/gpu/KernelCompile.h"

using namespace QUtils;

namespace {

// Compares the noise texture's emitted OpenCL with literals and checks the tables and functions
// that come with it. NoiseScene makes plug-ins with fixed settings, and noiseFunction() builds the
// function text those settings must produce around an octave fragment that depends on the noise
// type. Tests set everything up, call begin() on the scene and then request text. This constant is
// the parameter set-up; here it belongs to the statements, and its variable is handed to the noise
// function by pointer.
const char* const block =
    "NoiseParams noiseParams;\nNoiseParams_set(\n&noiseParams,\n1.000000f,1.000000f,2.000000f,1.000000f,1.000000f,\n"
    "3,1,\n1.000000f,1.000000f,1.000000f,\n0,\n0.500000f,0.000000f\n);\n";

// Thresholds 5 and 6 lie above every noise value, so the frame's average is exactly 0.
std::string noiseFunction(int n, const std::string& octaves) {
    // The numbers in this text are the settings of NoiseScene::noise(): size 2 as the scale 1/2,
    // 2.5 levels, phase 1.25 and the thresholds 5 and 6. Change them in both places together. The
    // fragment passed as octaves sets res, which the threshold lines then map to 0..1; a res of
    // 0.7 lies below 5 and ends as 0.
    const std::string name = "getNoise" + std::to_string(n);
    return "float " + name +
           "( NoiseParams *noiseParams, float4 uvw, __global float *mtlData )\n{\n"
           "float4 p = uvw * (1.0f / 2.000000f);\nfloat levels=2.500000f;\nfloat smWidth=0.0f;\nfloat phase=1.250000;\n"
           "int filter = 0;\nif (levels<(1.0f-4.0f)) { return 0.000000f; }\n"
           "else\n{\nfloat lev=levels;\nif (lev<1.0f) lev=1.0f;\nfloat res=0.0f;\n" +
           octaves +
           "if (5.000000<6.000000)\n\tif (res<5.000000) res = 0.0f;\n\telse if (res>6.000000) res  = 1.0f;\n"
           "\telse res = (res-5.000000)/(6.000000-5.000000);\nres = clamp(res, 0.0f, 1.0f);\nreturn res;\n}\n}\n";
}

// Type 0 blends two noise samples according to the phase. At 1.25, start is 1, end is 2 and f is
// 0.25, so n0 counts 0.75 and n1 0.25. The last line moves the result from -1..1 to 0..1. The 0
// and 256 are table offsets and hold only when the data block was empty beforehand.
const std::string regular =
    "float start=floor(phase);\nfloat end=start+1.0f;\nfloat f=phase-start;\n"
    "float n0=(float) PerlinNoise_noise(noiseParams, p+start*(float4)(9.0f, 17.0f, 51.0f, 0.0f), mtlData, 0, 256 );\n"
    "float n1=(float) PerlinNoise_noise(noiseParams, p+end*(float4)(51.0f, 23.0f, 7.0f, 0.0f), mtlData, 0, 256 );\n"
    "res = n0*(1.0f-f)+n1*f;\nres=0.5f+res*0.5f;\n";
// Type 1 with 2.5 levels adds whole octaves of weight 1 and 1/2, then the remaining half octave at
// frequency 4 with weight 0.5 / 4 = 0.125. The signed sum is shifted and halved, so a sum of 0
// becomes 0.5.
const std::string fractal =
    "\t\tfloat sum=0.0f;\n\t\tfloat f=1.0f;\n\t\tfloat l;\n"
    "\t\tfor (l=lev; l >= 1.0f; l-=1.0f, f*=2.0f) sum+=noise4(noiseParams, p*f,phase, mtlData, 0, 256)/f;\n"
    "\t\tif (l>0.0f) sum+=l*noise4( noiseParams, p*f, phase, mtlData, 0, 256)/f;\n\t\tres=0.5f*(sum+1.0f);\n";
// Type 2 uses the same octave weights but adds absolute values. The sum is never negative, so it
// is taken as it is, without the shift of the fractal text.
const std::string turbulence =
    "\t\tfloat sum=0.0f;\n\t\tfloat f=1.0f;\n\t\tfloat ml=2.500000;\n\t\tfloat l;\n"
    "\t\tfor (l=lev; l>=1.0f; l-=1.0f, ml-=1.0f, f*=2.0f) sum+=fabs(noise4(noiseParams, p*f, phase, mtlData, 0, "
    "256))/f;\n\t\tif (l>0.0f) sum+=l*fabs(noise4( noiseParams, p*f, phase, mtlData, 0, 256))/f;\n\t\tres=sum;\n";

// The scene member has to stay declared before uvw, whose initialiser uses it: members are
// initialised in order of declaration.
struct NoiseScene {
    PatternScene scene;
    Plugin* uvw = scene.create("TexMaxFixtureUVW");

    // A null colour leaves that slot unconnected, so the defaults written in the text apply. The
    // settings here are the ones noiseFunction() expects; a test that needs others changes them on
    // the returned plug-in before begin().
    Plugin* noise(uint64_t id, int type, Plugin* color1 = nullptr, Plugin* color2 = nullptr) {
        Plugin* p = scene.create("TexNoiseMax");
        scene.connect(p, "uvwgen", uvw);
        if (color1) scene.connect(p, "color1", color1);
        if (color2) scene.connect(p, "color2", color2);
        scene.setInt(p, "type", type);
        scene.setFloat(p, "size", 2.0f);
        scene.setFloat(p, "phase", 1.25f);
        scene.setFloat(p, "iterations", 2.5f);
        scene.setFloat(p, "low", 5.0f);
        scene.setFloat(p, "high", 6.0f);
        p->setInstanceID(id);
        return p;
    }
    // A connected texture, as opposed to a plain colour set on the slot. Its text has spaces
    // around the equals sign and a plain colour's has none, which is how the golden strings tell
    // them apart.
    Plugin* constant(const AColor& c) {
        Plugin* p = scene.create("TexMaxFixtureGPUColor");
        scene.setAColor(p, "color", c);
        return p;
    }
};

// Near the ends the mix is skipped and one colour is copied exactly; a blend of 0.25 gives three
// quarters of color1 and one quarter of color2. The final assignment carries the caller's result
// name, so this string fits only requests into "r".
const char* const mix7 =
    "if( fabs(blend)<1e-6f ) {\n\tresAColor = color1_7; }\nelse if( blend>(1.0f-1e-6f) ) {\n\tresAColor = color2_7; "
    "}\nelse {\n\tresAColor = color1_7*(1.0f-blend)+color2_7*blend; }\nr = resAColor;\n";

// Kept outside a TEST so that it can run both normally and under a comma-decimal locale with
// identical expected strings. An ASSERT that fails in here ends this function, not the calling
// test.
void expectGoldenColourTextAndNoiseFunctions() {
    NoiseScene s;
    Plugin* connected = s.noise(7, 0, s.constant({1, 0.5f, 0.25f, 1}), s.constant({0, 0.1f, 0.3f, 0.5f}));
    // Has the same ID as the connected one on purpose, so that both can be compared with the same
    // head and mix strings. The two never share a source, where their names would clash.
    Plugin* bare = s.noise(7, 0);
    Plugin* types[] = {s.noise(8, 1), s.noise(9, 2), s.noise(10, 3)};
    s.scene.begin();
    ShaderSource source;
    OCLData data;
    ASSERT_EQ(gpuOf(connected)->getSource("color", "r", "OCL", source, data), 1);
    // The part common to connected and bare textures. It sets color1 to opaque black and color2 to
    // opaque white before any slot writes to them, so an empty slot keeps a defined colour and the
    // bare text is just head plus mix.
    const std::string head = std::string("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\nhitTexUV = ") +
                             hitPoint + block +
                             "float res = getNoise7( &noiseParams, hitTexUV, mtlData );\n"
                             "float4 resAColor = (float4)(res,res,res,1.0f);\nfloat blend = res;\n"
                             "float4 color1_7 = (float4)(0.0f, 0.0f, 0.0f, 1.0f), color2_7 = (float4)(1.0f, 1.0f, "
                             "1.0f, 1.0f);\n";
    EXPECT_EQ(source.text(), head +
                                 " {\ncolor1_7 = (float4)(1.000000f, 0.500000f, 0.250000f, 1.000000f);\n}\n"
                                 " {\ncolor2_7 = (float4)(0.000000f, 0.100000f, 0.300000f, 0.500000f);\n}\n" +
                                 mix7);
    ASSERT_EQ(source.getNumFunctions(), 1);
    EXPECT_STREQ(source.getFunctionName(0), "getNoise7");
    EXPECT_EQ(std::string(source.getFunctionBody(0)), noiseFunction(7, regular));
    EXPECT_EQ(data.getIncludeFiles(), std::vector<std::string>{"noise.cl"});
    ASSERT_EQ(data.getFloats().size(), 1024u);
    // Spot checks of the layout: the last permutation entry sits at 255, just before the
    // gradients, and component 1 of gradient 17 at 256 + 51 + 1 = 308. The permutation values are
    // converted to float because both tables share one float array.
    EXPECT_EQ(data.getFloats()[255], float(noisePermutationTable[255]));
    EXPECT_EQ(data.getFloats()[256 + 3 * 17 + 1], noiseGradientTable[17][1]);

    EXPECT_EQ(gpuText(bare, "color", "r", "OCL").text, head + mix7) << "unconnected colours keep black and white";
    // Indexed by type minus 1. Type 3 has no octave text at all, so its res stays 0 up to the
    // thresholds.
    const std::string octaves[] = {fractal, turbulence, ""};
    // A new source and data block for each type keeps its function at index 0 and the table
    // offsets at 0 and 256, as the expected fragments have them.
    for (int k = 0; k < 3; ++k) {
        ShaderSource text;
        OCLData tables;
        EXPECT_EQ(gpuOf(types[k])->getSource("color", "r", "OCL", text, tables), 1);
        ASSERT_EQ(text.getNumFunctions(), 1);
        EXPECT_EQ(std::string(text.getFunctionBody(0)), noiseFunction(8 + k, octaves[k])) << "type " << k + 1;
    }
}

TEST(TexNoiseMaxSource, GoldenColourTextAndNoiseFunctions) { expectGoldenColourTextAndNoiseFunctions(); }

TEST(TexNoiseMaxSource, GoldenTextsUnderACommaDecimalLocale) {
    CommaLocale comma;
    // A number printed with a decimal comma, such as 1,000000f, would be read by OpenCL as two
    // arguments or components, so the texts must not follow the locale. Where no such locale is
    // active the run would only repeat the test above, hence the skip.
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be made here";
    expectGoldenColourTextAndNoiseFunctions();
}

// Plain colours are bound as textures without an owner: their GPU text is the colour itself.
TEST(TexNoiseMaxSource, PlainColoursWriteTheirValues) {
    NoiseScene s;
    Plugin* plain = s.noise(7, 0);
    s.scene.setAColor(plain, "color1", AColor(1, 0.5f, 0.25f, 1));
    s.scene.setAColor(plain, "color2", AColor(0, 0.1f, 0.3f, 0.5f));
    s.scene.begin();
    // Both slots are searched for as one string, so their order and the separate braces are
    // checked along with the values.
    const std::string text = gpuText(plain, "color", "r", "OCL").text;
    EXPECT_NE(text.find(" {\ncolor1_7=(float4)(1.000000f, 0.500000f, 0.250000f, 1.000000f);\n}\n"
                        " {\ncolor2_7=(float4)(0.000000f, 0.100000f, 0.300000f, 0.500000f);\n}\n"),
              std::string::npos)
        << text;
}

TEST(TexNoiseMaxSource, GoldenBumpText) {
    NoiseScene s;
    // One colour is connected, yet the expected bump text contains no colour code: the bump comes
    // from the noise value alone.
    Plugin* p = s.noise(7, 0, s.constant({1, 0, 0, 1}));
    s.scene.begin();
    ShaderSource source;
    OCLData data;
    ASSERT_EQ(gpuOf(p)->getSource("bumpVector", "q", "OCL", source, data), 1);
    // Noise is sampled at the hit point and one step along x, y and z, where the step is the box
    // around the origin and both transformed derivatives. Each difference is divided by its step
    // unless that step is zero. The last line adds 1/size to z and multiplies by size: with size 2
    // and no differences the vector is (0, 0, 0.5 * 2) = (0, 0, 1), so flat noise leaves the third
    // axis, the hit normal, alone.
    EXPECT_EQ(source.text(),
              std::string("Matrix43 uvwMat;\nfloat4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\nhitTexUV = ") +
                  hitPoint +
                  "uvwMat.col1 = (float4)(1.0f, 0.0f, 0.0f, 0.0f);\nuvwMat.col2 = (float4)(0.0f, 1.0f, 0.0f, 0.0f);\n"
                  "uvwMat.col3 = (float4)(0.0f, 0.0f, 1.0f, 0.0f);\nuvwMat.offs = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n" +
                  block +
                  "float4 dTDdx = matPostMultVec43( &uvwMat, rayState->dPdx );\n"
                  "float4 dTDdy = matPostMultVec43( &uvwMat, rayState->dPdy );\n"
                  "float4 pmin = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 pmax = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
                  "pmin.x = min( dTDdx.x, pmin.x ); pmin.y = min( dTDdx.y, pmin.y ); pmin.z = min( dTDdx.z, pmin.z );\n"
                  "pmax.x = max( dTDdx.x, pmax.x ); pmax.y = max( dTDdx.y, pmax.y ); pmax.z = max( dTDdx.z, pmax.z );\n"
                  "pmin.x = min( dTDdy.x, pmin.x ); pmin.y = min( dTDdy.y, pmin.y ); pmin.z = min( dTDdy.z, pmin.z );\n"
                  "pmax.x = max( dTDdy.x, pmax.x ); pmax.y = max( dTDdy.y, pmax.y ); pmax.z = max( dTDdy.z, pmax.z );\n"
                  "float4 duvw = pmax - pmin;\n"
                  "float resTex = getNoise7( &noiseParams, hitTexUV, mtlData );\n"
                  "float resTexDX = getNoise7( &noiseParams, hitTexUV+(float4)(duvw.x,0.0f,0.0f,0.0f), mtlData );\n"
                  "float resTexDY = getNoise7( &noiseParams, hitTexUV+(float4)(0.0f,duvw.y,0.0f,0.0f), mtlData );\n"
                  "float resTexDZ = getNoise7( &noiseParams, hitTexUV+(float4)(0.0f,0.0f,duvw.z,0.0f), mtlData );\n"
                  "resTexDX -= resTex;\nresTexDY -= resTex;\nresTexDZ -= resTex;\n"
                  "if( duvw.x ) resTexDX *= 1.0f / duvw.x;\nif( duvw.y ) resTexDY *= 1.0f / duvw.y;\n"
                  "if( duvw.z ) resTexDZ *= 1.0f / duvw.z;\nmatInvertSelf43( &uvwMat );\n"
                  "uvwMat.col1 = normalize( uvwMat.col1 );\nuvwMat.col2 = normalize( uvwMat.col2 );\n"
                  "uvwMat.col3 = rayState->rayHitNormal;\n"
                  "float4 bumpVec7 = matPostMultVec43MtxOnly( &uvwMat, (float4)( resTexDX, resTexDY, "
                  "resTexDZ+(1.0f/2.000000f), 0.0f ) * 2.000000f );\nq = bumpVec7;\n");
    // getNoise7 is called four times in the statements but added once, with the same body as for
    // the colour output.
    ASSERT_EQ(source.getNumFunctions(), 1);
    EXPECT_EQ(std::string(source.getFunctionBody(0)), noiseFunction(7, regular));
    EXPECT_EQ(data.getIncludeFiles(), std::vector<std::string>{"noise.cl"});
}

// The colour request hands its own target to the generator; the bump request always asks with
// "OCL" (the generator marks any other target in its text).
TEST(TexNoiseMaxSource, TargetPassedToTheGenerator) {
    NoiseScene s;
    s.scene.setInt(s.uvw, "show_target", 1);
    Plugin* p = s.noise(7, 0);
    s.scene.begin();
    const std::string color = gpuText(p, "color", "r", "OCL_ALT").text;
    // Cuts the text at the noise set-up, so only the generator's part is compared. If the set-up
    // were not found, find would give npos, the whole text would be compared and the test would
    // fail.
    EXPECT_EQ(color.substr(0, color.find(block)),
              std::string("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n/* OCL_ALT */\nhitTexUV = ") + hitPoint);
    const std::string bump = gpuText(p, "bumpVector", "r", "OCL_ALT").text;
    // Looks for any comment opener, since the marker is the only comment the generator fixture
    // puts in its text.
    EXPECT_EQ(bump.find("/*"), std::string::npos) << bump;
}

// One source shared by several requests: the function once per instance, the tables once per
// data block (kept where another texture put them); declines write nothing.
TEST(TexNoiseMaxSource, ReuseWithinOneSourceAndDeclines) {
    NoiseScene s;
    // One texture sits in both slots of a and in the first slot of b, so its function is offered
    // repeatedly and must be added once.
    Plugin* withFunction = s.constant({0.5f, 0.5f, 0.5f, 1});
    s.scene.setInt(withFunction, "function", 1);
    withFunction->setInstanceID(40);
    Plugin* a = s.noise(7, 0, withFunction, withFunction);
    Plugin* b = s.noise(8, 2, withFunction);
    s.scene.begin();
    ShaderSource source;
    OCLData data;
    // Three floats placed first push the tables away from offset 0, so a text with fixed offsets
    // would be noticed. The permutations then start at 3 and the gradients at 3 + 256 = 259.
    const float other[3] = {1, 2, 3};
    data.addFloatArray("other", other, 3);
    // The arrays are entered under the names the noise texture looks for, with the full sizes of
    // 256 and 768. Their zeros are enough, as the test checks where the tables are and not what
    // they hold.
    std::vector<float> perm(256, 0.0f), grad(768, 0.0f);
    data.addFloatArray("noise_perm", perm.data(), 256);
    data.addFloatArray("noise_grad", grad.data(), 768);
    // The same request twice, then the bump output: none of the repeats may add getNoise7 again.
    EXPECT_EQ(gpuOf(a)->getSource("color", "r", "OCL", source, data), 1);
    EXPECT_EQ(gpuOf(a)->getSource("color", "r", "OCL", source, data), 1);
    EXPECT_EQ(gpuOf(a)->getSource("bumpVector", "q", "OCL", source, data), 1);
    EXPECT_EQ(gpuOf(b)->getSource("color", "r", "OCL", source, data), 1);
    std::vector<std::string> names;
    for (int i = 0; i < source.getNumFunctions(); ++i) names.push_back(source.getFunctionName(i));
    // The texture adds its own function before asking its colours, which puts getNoise7 ahead of
    // fixtureShade40. By the time b is asked, that fixture function is already there, so only
    // getNoise8 follows.
    EXPECT_EQ(names, (std::vector<std::string>{"getNoise7", "fixtureShade40", "getNoise8"}));
    EXPECT_EQ(data.getFloats().size(), 3u + 1024u) << "no second copy of the tables";
    // The offsets of the tables found in the block have to reach the function text. Function 0 is
    // the regular type and function 2 the turbulence, so two different code paths are checked.
    EXPECT_NE(std::string(source.getFunctionBody(0)).find("mtlData, 3, 259 );"), std::string::npos);
    EXPECT_NE(std::string(source.getFunctionBody(2)).find("mtlData, 3, 259))/f;"), std::string::npos);

    for (const char* output : {"color", "bumpVector", "normalVector"}) {
        SCOPED_TRACE(output);
        ShaderSource untouched;
        OCLData none;
        // A null result name and a foreign target are refused for all three outputs. Tables and
        // include names must stay empty as well, so the refusal has to come before anything is
        // uploaded.
        EXPECT_EQ(gpuOf(a)->getSource(output, nullptr, "OCL", untouched, none), 0);
        EXPECT_EQ(gpuOf(a)->getSource(output, "r", "MaterialDescriptor", untouched, none), 0);
        EXPECT_EQ(untouched.text(), "");
        EXPECT_EQ(untouched.getNumFunctions(), 0);
        EXPECT_TRUE(none.getFloats().empty());
        EXPECT_TRUE(none.getIncludeFiles().empty());
    }
    // With a valid name and target the answer is still 0, so normalVector is refused as an output.
    EXPECT_EQ(gpuText(a, "normalVector", "r", "OCL").result, 0);
}

// Host-given instance IDs at the wrap: the last ID below 2^31, then the first one not held by a
// live object (1 and 2 are the scene's generators), print as distinct positive numbers, so two
// noise maps with different settings share one kernel.
TEST(TexNoiseMaxSource, InstancesAtTheIDWrapShareOneKernel) {
    NoiseScene s;
    // Sets the ID the host hands out next. Unlike the other tests, this one leaves the IDs to
    // create(), so the two textures must be created straight after this call and in this order.
    s.scene.host.setNextInstanceID(0x7fffffff);
    Plugin* last = s.scene.create("TexNoiseMax");
    Plugin* first = s.scene.create("TexNoiseMax");
    // A different type gives the two functions different bodies. If their names were equal,
    // collectTexts would keep the first alone and the count below would be 1.
    s.scene.setInt(first, "type", 1);
    s.scene.begin();
    ShaderSource functions;
    OCLData data;
    const std::vector<std::string> statements = collectTexts({last, first}, {"color"}, functions, data);
    ASSERT_EQ(functions.getNumFunctions(), 2);
    EXPECT_STREQ(functions.getFunctionName(0), "getNoise2147483647");
    EXPECT_STREQ(functions.getFunctionName(1), "getNoise3");
    // The variables in the statements take the same suffix as the functions, so they are checked
    // too.
    EXPECT_NE(statements[0].find("color1_2147483647"), std::string::npos);
    expectCompiles(statements, functions, "r");
}

TEST(TexNoiseMaxSource, TextsCompileAgainstTheKernelLibrary) {
    NoiseScene s;
    std::vector<Plugin*> plugins;
    Plugin* constant = s.constant({0.2f, 0.4f, 0.6f, 1});
    // One texture for each type, with IDs 20 to 23 so that their functions do not share a name.
    for (int type = 0; type < 4; ++type) plugins.push_back(s.noise(uint64_t(20 + type), type, constant, constant));
    // Exercises signs: thresholds, size and phase are all negative, and the slots are left
    // unconnected. The low threshold stays below the high one, -0.25 against -0.125.
    Plugin* negative = s.noise(30, 1);
    s.scene.setFloat(negative, "low", -0.25f);
    s.scene.setFloat(negative, "high", -0.125f);
    s.scene.setFloat(negative, "size", -3.0f);
    s.scene.setFloat(negative, "phase", -0.5f);
    plugins.push_back(negative);
    s.scene.begin();
    ShaderSource functions;
    OCLData data;
    const std::vector<std::string> statements = collectTexts(plugins, {"color", "bumpVector"}, functions, data);
    // Index 4 is the fifth texture, as the constant adds no function here and each noise texture
    // adds one. The brackets matter where a threshold is subtracted: res--0.250000 would be read
    // as a decrement and not compile.
    EXPECT_NE(std::string(functions.getFunctionBody(4)).find("if ((-0.250000)<(-0.125000))\n"), std::string::npos)
        << "negative thresholds are bracketed";
    // Comes last because it skips the test when clang is missing; the bracket check above has run
    // by then.
    expectCompiles(statements, functions, "r");
}

}  // namespace
