// The OpenCL text of "TexGradient": its three functions and the colour and bump statements
// (golden texts with fixed instance numbers), the noise variants, function and table reuse
// within one source, the declines, and a syntax check with the machine's clang.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/texture/PerlinNoise.h"
#include "maxcompat/tests/PatternScene.h"
#include "maxcompat/tests/gpu/KernelCompile.h"

using namespace QUtils;

namespace {

// Asks gradient plug-ins for their OpenCL text and compares it character by character with
// literals, so a changed space or line break in the generator fails a test. The tests build their
// plug-ins in a GradientScene, call begin() on its scene and then request text through
// gpuOf(p)->getSource, which fills a ShaderSource with statements and functions and an OCLData
// with tables and include names. This constant is the noise set-up expected inside each
// gradientNoise function; it stays the same whatever noise settings a test gives, because those
// appear in the lines after it.
const char* const defaultBlock =
    "NoiseParams noiseParams;\nNoiseParams_set(\n&noiseParams,\n1.000000f,1.000000f,2.000000f,1.000000f,1.000000f,\n"
    "3,1,\n1.000000f,1.000000f,1.000000f,\n0,\n0.500000f,0.000000f\n);\n";

// The ramp runs backwards through the slots: f = 0 gives color3, f = 0.5 gives color2 and f = 1
// gives color1. With the middle at 0.5, f = 0.25 is rescaled to 0.5 and mixes color3 and color2
// equally, while f = 0.75 becomes 0.25 / 0.5 = 0.5 between color2 and color1. The early return
// covers f equal to the middle, and the 1e-6 margins return an end colour unmixed.
const char* const colorFunction7 =
    "float4 getColor7( float f, float4 color1, float4 color2, float4 color3 )\n{\n\tfloat4 c0 = "
    "(float4)(0.0f,0.0f,0.0f,0.0f);\n\tfloat4 c1 = (float4)(1.0f,1.0f,1.0f,1.0f);\n\tfloat middle = 0.500000f;\n"
    "\tif( f < middle )\n\t{\n\t\tf *= 1.0f / middle;\n\t\tc0 = color3;\n\t\tc1 = color2;\n\t}\n"
    "\telse if( f>middle)\n\t{\n\t\tf = (f-middle)/(1.0f-middle);\n\t\tc0 = color2;\n\t\tc1 = color1;\n\t}\n"
    "\telse\n\t{\n\t\treturn color2;\n\t}\n\tfloat4 resColor;\n\tif( f < 1e-6f ) { resColor = c0;\n }\n"
    "\telse if( f > (1.0f-1e-6f) ) { resColor = c1;\n }\n\telse { resColor = c0*(1.0f-f) + c1*f; }\n"
    "\treturn resColor;\n}\n";

// Holds one UV generator and three colour fixtures that the gradients made by gradient() share.
// Tests set parameters on the returned plug-ins, then call scene.begin(), and request text after
// that.
struct GradientScene {
    PatternScene scene;
    Plugin* uvw;
    Plugin* colors[3];

    GradientScene() {
        uvw = scene.create("TexMaxFixtureUVW");
        // The three colours differ from one another, so a text that swaps two slots cannot match
        // the golden string.
        const AColor constants[3] = {{1, 0.5f, 0.25f, 1}, {0.2f, 0.4f, 0.6f, 1}, {0, 0.1f, 0.3f, 1}};
        for (int i = 0; i < 3; ++i) {
            colors[i] = scene.create("TexMaxFixtureGPUColor");
            scene.setAColor(colors[i], "color", constants[i]);
        }
    }
    // The ID ends up as the suffix of the names in the text, so the golden strings hold only for
    // the ID passed here. With connected false the three colour slots stay empty, but the UV
    // generator is still attached.
    Plugin* gradient(uint64_t id, bool connected = true) {
        Plugin* p = scene.create("TexGradient");
        scene.connect(p, "uvwgen", uvw);
        // Fixture i goes to slot i + 1, which ties constants[0] to color1 and so on; colorTexts()
        // relies on this pairing.
        if (connected)
            for (int i = 0; i < 3; ++i) scene.connect(p, i == 0 ? "color1" : i == 1 ? "color2" : "color3", colors[i]);
        p->setInstanceID(id);
        return p;
    }
};

// What the three fixtures write for instance 7, in slot order. Each assignment stands in braces of
// its own and sets a variable declared outside them, so the value survives the block. The bump
// text repeats this whole sequence for each of its three samples.
std::string colorTexts() {
    return "{\ncolor1_7 = (float4)(1.000000f, 0.500000f, 0.250000f, 1.000000f);\n}\n"
           "{\ncolor2_7 = (float4)(0.200000f, 0.400000f, 0.600000f, 1.000000f);\n}\n"
           "{\ncolor3_7 = (float4)(0.000000f, 0.100000f, 0.300000f, 1.000000f);\n}\n";
}

// These must come before the blocks of colorTexts() that assign to them. The colour text has them
// inside its outer braces after f is computed; the bump text has them once at the top, shared by
// the three samples.
const char* const declarations =
    "float4 color1_7 = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 color2_7 = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
    "float4 color3_7 = (float4)(0.0f,0.0f,0.0f,0.0f);\n";

// Leaves the gradient's own parameters at their defaults, so the expected strings also pin those
// defaults: a linear ramp along uvw.y, no noise added to it, and a middle of 0.5.
TEST(TexGradientSource, GoldenColourTextAndFunctions) {
    GradientScene s;
    Plugin* linear = s.gradient(7);
    s.scene.begin();
    ShaderSource source;
    OCLData data;
    ASSERT_EQ(gpuOf(linear)->getSource("color", "r", "OCL", source, data), 1);
    // The order matters to the kernel: the hit point is found first, then f from getFunc7, then
    // the three colours, and getColor7 mixes them last. The outer braces keep hitTexUV and f
    // local, so another text in the same kernel can declare them again.
    EXPECT_EQ(source.text(), std::string("{\nfloat4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\nhitTexUV = ") +
                                 hitPoint + "float f = getFunc7( hitTexUV, mtlData );\n" + declarations +
                                 colorTexts() + "r = getColor7( f, color1_7, color2_7, color3_7 );\n}\n");
    // ASSERT rather than EXPECT, because the lines below index functions 0 to 2. The order is part
    // of the contract: getFunc7 may call gradientNoise7, and OpenCL C wants a function declared
    // before its use.
    ASSERT_EQ(source.getNumFunctions(), 3);
    EXPECT_STREQ(source.getFunctionName(0), "gradientNoise7");
    // The default noise is a single PerlinNoise_noise call. The ramp line then maps the result
    // from -1..1 to 0..1 for sramp and back again, so a raw value of 0 enters sramp as 0.5.
    EXPECT_EQ(std::string(source.getFunctionBody(0)),
              std::string("float gradientNoise7( float4 p, __global float *mtlData )\n{\nfloat res = 0.0f;\n") +
                  defaultBlock +
                  "int noisePermOffset = 0;\nint noiseGradOffset = 256;\nres=(float) PerlinNoise_noise( &noiseParams, "
                  "p, mtlData, noisePermOffset, noiseGradOffset );\n"
                  "float noiseLow = 0.000000;\nfloat noiseHigh = 1.000000;\nfloat noiseSmooth = 0.000000;\n"
                  "res=2.0f*sramp( (res+1.0f)/2.0f, noiseLow, noiseHigh, noiseSmooth)-1.0f;\nreturn res;\n}\n");
    EXPECT_STREQ(source.getFunctionName(1), "getFunc7");
    // No noise term is written here, yet gradientNoise7 was still added as function 0. The number
    // of functions therefore does not depend on whether the noise is used.
    EXPECT_STREQ(source.getFunctionBody(1),
                 "float getFunc7( float4 uvw, __global float *mtlData )\n{\nfloat f=0.0f;\nf=uvw.y;\nreturn f;\n}\n");
    EXPECT_STREQ(source.getFunctionName(2), "getColor7");
    EXPECT_STREQ(source.getFunctionBody(2), colorFunction7);
    EXPECT_EQ(data.getIncludeFiles(), std::vector<std::string>{"noise.cl"});
    // 256 permutation entries followed by 256 gradients of three floats: 256 + 768 = 1024. The
    // offsets checked below are the ones written into the noise function as noisePermOffset and
    // noiseGradOffset.
    EXPECT_EQ(data.getFloats().size(), 1024u);
    EXPECT_EQ(data.getFloatArrayOffset("noise_perm"), 0);
    EXPECT_EQ(data.getFloatArrayOffset("noise_grad"), 256);
    // Index 256 + 765 + 2 = 1023 is the last float of the block, so this catches a gradient table
    // that was cut short or laid out in another order.
    EXPECT_EQ(data.getFloats()[255 + 1 + 3 * 255 + 2], noiseGradientTable[255][2]);
}

// Four gradients cover the branches of the noise generator: fractional octaves, absolute octaves,
// octaves reduced to one call, and a type outside the handled ones. IDs 7 to 10 keep their names
// apart.
TEST(TexGradientSource, NoiseVariantsInThePositionAndNoiseFunctions) {
    GradientScene s;
    Plugin* radial = s.gradient(7);
    s.scene.setInt(radial, "type", 1);
    s.scene.setFloat(radial, "noise_amount", 0.25f);
    s.scene.setFloat(radial, "noise_size", 4.0f);
    s.scene.setFloat(radial, "noise_phase", 0.5f);
    s.scene.setInt(radial, "noise_type", 1);
    s.scene.setFloat(radial, "noise_iterations", 2.5f);
    // Low is deliberately above high. The expected text has them exchanged, 0.400000 and 0.800000,
    // and the smooth value of 0.5 comes out as 0.100000; noise_size 4 likewise appears as
    // 5.000000.
    s.scene.setFloat(radial, "noise_low", 0.8f);
    s.scene.setFloat(radial, "noise_high", 0.4f);
    s.scene.setFloat(radial, "noise_smooth", 0.5f);
    // Iterations are not set, so the expected 4.000000 pins the default. Low and high are equal
    // here, and the expected function returns without any sramp line.
    Plugin* turbulence = s.gradient(8);
    s.scene.setInt(turbulence, "noise_type", 2);
    s.scene.setFloat(turbulence, "noise_low", 0.5f);
    s.scene.setFloat(turbulence, "noise_high", 0.5f);
    // One iteration of type 1 has to give the same body as the default type: a plain call with
    // neither a loop nor a noiseIterations variable.
    Plugin* oneOctave = s.gradient(9);
    s.scene.setInt(oneOctave, "noise_type", 1);
    s.scene.setFloat(oneOctave, "noise_iterations", 1.0f);
    Plugin* other = s.gradient(10);
    s.scene.setInt(other, "noise_type", 5);
    s.scene.begin();
    // Starts with an empty source and data block on each call, so the noise function is at index
    // 0, the position function at index 1, and the table offsets are 0 and 256 in all the expected
    // texts. The tables are dropped on return; only the functions are needed.
    auto functions = [](Plugin* p) {
        ShaderSource source;
        OCLData data;
        gpuOf(p)->getSource("color", "r", "OCL", source, data);
        return source;
    };
    const ShaderSource r = functions(radial);
    // The radial position is twice the distance from (0.5, 0.5), capped at 1: the corner (0, 0)
    // gives 2 * sqrt(0.5), about 1.41, and so 1. Noise is added after that cap and can push f
    // outside the range again, hence the second clamp before getColor7 sees it.
    EXPECT_STREQ(r.getFunctionBody(1),
                 "float getFunc7( float4 uvw, __global float *mtlData )\n{\nfloat f=0.0f;\n"
                 "float u=uvw.x-0.5f;\nfloat v=uvw.y-0.5f;\nf=sqrt(u*u+v*v)*2.0f;\nif (f>1.0f) f=1.0f;\n"
                 "float noiseSize = 5.000000;\nfloat noiseAmount = 0.250000;\nfloat noisePhase = 0.500000;\n"
                 "f+=noiseAmount * gradientNoise7( (float4)(uvw.x*noiseSize+1.0f, uvw.y*noiseSize+1.0f, noisePhase, "
                 "0.0f), mtlData );\nf=clamp(f, 0.0f, 1.0f);\nreturn f;\n}\n");
    // With 2.5 iterations the loop runs for l = 2.5 and 1.5, at frequencies 1 and 2 and weights 1
    // and 1/2. It leaves l = 0.5 and f = 4, so the last line adds the partial octave with weight
    // 0.5 / 4 = 0.125.
    EXPECT_EQ(std::string(r.getFunctionBody(0)),
              std::string("float gradientNoise7( float4 p, __global float *mtlData )\n{\nfloat res = 0.0f;\n") +
                  defaultBlock +
                  "float noiseIterations = 2.500000;\nint noisePermOffset = 0;\nint noiseGradOffset = 256;\n"
                  "float l,f = 1.0f;\nfor (l=noiseIterations; l>=1.0f; l-=1.0f, f*=2.0f) res+=(float) "
                  "PerlinNoise_noise( &noiseParams, p*f, mtlData, noisePermOffset, noiseGradOffset )/f;\nif (l>0.0f) "
                  "res+=l*(float) PerlinNoise_noise( &noiseParams, p*f, mtlData, noisePermOffset, noiseGradOffset )/f;\n"
                  "float noiseLow = 0.400000;\nfloat noiseHigh = 0.800000;\nfloat noiseSmooth = 0.100000;\n"
                  "res=2.0f*sramp( (res+1.0f)/2.0f, noiseLow, noiseHigh, noiseSmooth)-1.0f;\nreturn res;\n}\n");
    // Sums absolute values, so the result cannot be negative. Four whole iterations give weights
    // 1, 1/2, 1/4 and 1/8 and leave l at 0, which makes the partial-octave line do nothing.
    EXPECT_EQ(std::string(functions(turbulence).getFunctionBody(0)),
              std::string("float gradientNoise8( float4 p, __global float *mtlData )\n{\nfloat res = 0.0f;\n") +
                  defaultBlock +
                  "float noiseIterations = 4.000000;\nint noisePermOffset = 0;\nint noiseGradOffset = 256;\n"
                  "float l, f=1.0f;\nfor (l=noiseIterations; l>=1.0f; l-=1.0f, f*=2.0f)\n\tres+=fabs((float) "
                  "PerlinNoise_noise( &noiseParams, p*f, mtlData, noisePermOffset, noiseGradOffset ) )/f;\n"
                  "if (l>0.0f) res+=l*fabs((float) PerlinNoise_noise( &noiseParams, p*f, mtlData, noisePermOffset, "
                  "noiseGradOffset ))/f;\nreturn res;\n}\n");
    EXPECT_EQ(std::string(functions(oneOctave).getFunctionBody(0)),
              std::string("float gradientNoise9( float4 p, __global float *mtlData )\n{\nfloat res = 0.0f;\n") +
                  defaultBlock +
                  "int noisePermOffset = 0;\nint noiseGradOffset = 256;\nres=(float) PerlinNoise_noise( &noiseParams, "
                  "p, mtlData, noisePermOffset, noiseGradOffset );\n"
                  "float noiseLow = 0.000000;\nfloat noiseHigh = 1.000000;\nfloat noiseSmooth = 0.000000;\n"
                  "res=2.0f*sramp( (res+1.0f)/2.0f, noiseLow, noiseHigh, noiseSmooth)-1.0f;\nreturn res;\n}\n");
    // For type 5 no noise call and no table offsets are written. res stays 0 and still passes
    // through the ramp, entering sramp as 0.5, so the function remains valid and callable.
    EXPECT_EQ(std::string(functions(other).getFunctionBody(0)),
              std::string("float gradientNoise10( float4 p, __global float *mtlData )\n{\nfloat res = 0.0f;\n") +
                  defaultBlock +
                  "float noiseLow = 0.000000;\nfloat noiseHigh = 1.000000;\nfloat noiseSmooth = 0.000000;\n"
                  "res=2.0f*sramp( (res+1.0f)/2.0f, noiseLow, noiseHigh, noiseSmooth)-1.0f;\nreturn res;\n}\n");
}

// The bump request samples the gradient three times, at the hit point and one step along u and v,
// and turns the brightness differences into a normal.
TEST(TexGradientSource, GoldenBumpText) {
    GradientScene s;
    Plugin* p = s.gradient(7);
    s.scene.begin();
    ShaderSource source;
    OCLData data;
    ASSERT_EQ(gpuOf(p)->getSource("bumpVector", "r", "OCL", source, data), 1);
    // Builds one sample. The braces let hitTexUV and f be declared three times in the same
    // statement text, while the mixed colour goes to a variable declared outside. The colours are
    // evaluated anew in each sample.
    auto block = [](const char* position, const char* into) {
        return std::string("{\n") + position + "float f = getFunc7( hitTexUV, mtlData );\n" + colorTexts() + into +
               " = getColor7( f, color1_7, color2_7, color3_7 );\n}\n";
    };
    // The step duvw is the extent of a box around the origin and both transformed derivatives: x
    // values of 0.2 and -0.1 give 0.2 - (-0.1) = 0.3. Each sample is reduced to the mean of its
    // red, green and blue, the centre is subtracted, and the difference is divided by the step.
    // The tests on duvw.x and duvw.y skip that division when a step is zero.
    EXPECT_EQ(source.text(),
              std::string(declarations) +
                  "float4 colorTex_7 = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 colorDX_7 = "
                  "(float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 colorDY_7 = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
                  "Matrix43 uvwMat;\nfloat4 hitTexUV_base = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\nhitTexUV_base = " +
                  hitPoint +
                  "uvwMat.col1 = (float4)(1.0f, 0.0f, 0.0f, 0.0f);\nuvwMat.col2 = (float4)(0.0f, 1.0f, 0.0f, 0.0f);\n"
                  "uvwMat.col3 = (float4)(0.0f, 0.0f, 1.0f, 0.0f);\nuvwMat.offs = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n"
                  "float4 dTDdx = matPostMultVec43MtxOnly( &uvwMat, rayState->dPdx );\nfloat4 dTDdy = "
                  "matPostMultVec43MtxOnly( &uvwMat, rayState->dPdy );\nfloat4 pmin = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
                  "float4 pmax = (float4)(0.0f,0.0f,0.0f,0.0f);\npmin.x = min( dTDdx.x, pmin.x ); pmin.y = min( "
                  "dTDdx.y, pmin.y ); pmin.z = min( dTDdx.z, pmin.z );\npmax.x = max( dTDdx.x, pmax.x ); pmax.y = max( "
                  "dTDdx.y, pmax.y ); pmax.z = max( dTDdx.z, pmax.z );\npmin.x = min( dTDdy.x, pmin.x ); pmin.y = min( "
                  "dTDdy.y, pmin.y ); pmin.z = min( dTDdy.z, pmin.z );\npmax.x = max( dTDdy.x, pmax.x ); pmax.y = max( "
                  "dTDdy.y, pmax.y ); pmax.z = max( dTDdy.z, pmax.z );\nfloat4 duvw = pmax - pmin;\nfloat f0, f1;\n"
                  "float4 c0 = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 c1 = (float4)(1.0f,1.0f,1.0f,1.0f);\n" +
                  block("float4 hitTexUV = hitTexUV_base;\n", "colorTex_7") +
                  block("float4 hitTexUV = hitTexUV_base+(float4)(duvw.x,0.0f,0.0f,0.0f);\n", "colorDX_7") +
                  block("float4 hitTexUV = hitTexUV_base+(float4)(0.0f,duvw.y,0.0f,0.0f);\n", "colorDY_7") +
                  "float resTex = (colorTex_7.x+colorTex_7.y+colorTex_7.z) / 3.0f;\nfloat resTexDX = "
                  "(colorDX_7.x+colorDX_7.y+colorDX_7.z) / 3.0f;\nfloat resTexDY = (colorDY_7.x+colorDY_7.y+colorDY_7.z) "
                  "/ 3.0f;\nresTexDX -= resTex;\nresTexDY -= resTex;\nif( duvw.x ) resTexDX *= 1.0f / duvw.x;\n"
                  "if( duvw.y ) resTexDY *= 1.0f / duvw.y;\nmatInvertSelf43( &uvwMat );\nuvwMat.col1 = normalize( "
                  "uvwMat.col1 );\nuvwMat.col2 = normalize( uvwMat.col2 );\nuvwMat.col3 = rayState->rayHitNormal;\n"
                  "float4 df=(float4)( -resTexDX, -resTexDY, 1.0f, 0.0f );\nr = matPostMultVec43MtxOnly( &uvwMat, df );\n");
    EXPECT_EQ(source.getNumFunctions(), 3);
}

// One source shared by several requests: functions once per instance (and once per sub-texture
// on two slots), the noise tables once per data block; declines write nothing.
TEST(TexGradientSource, ReuseWithinOneSourceAndDeclines) {
    GradientScene s;
    Plugin* a = s.gradient(7);
    Plugin* b = s.gradient(8);
    // This gradient has the same texture in slots 1 and 3 and nothing in slot 2. The "function"
    // setting makes the fixture add a function of its own, whose name ends in its ID, 40.
    Plugin* twice = s.gradient(9, false);
    Plugin* shared = s.scene.create("TexMaxFixtureGPUColor");
    s.scene.setInt(shared, "function", 1);
    shared->setInstanceID(40);
    s.scene.connect(twice, "color1", shared);
    s.scene.connect(twice, "color3", shared);
    Plugin* bare = s.gradient(11, false);
    s.scene.begin();
    ShaderSource source;
    OCLData data;
    // Five requests go into the same source and data block. Their statements pile up in one text
    // that is not compared here; the functions, tables and includes are what the test examines.
    EXPECT_EQ(gpuOf(a)->getSource("color", "r", "OCL", source, data), 1);
    EXPECT_EQ(gpuOf(a)->getSource("bumpVector", "q", "OCL", source, data), 1);
    EXPECT_EQ(gpuOf(b)->getSource("color", "r", "OCL", source, data), 1);
    EXPECT_EQ(gpuOf(twice)->getSource("color", "r", "OCL", source, data), 1);
    EXPECT_EQ(gpuOf(twice)->getSource("bumpVector", "q", "OCL", source, data), 1);
    std::vector<std::string> names;
    for (int i = 0; i < source.getNumFunctions(); ++i) names.push_back(source.getFunctionName(i));
    // A gradient adds its three functions before its sub-textures add theirs, so fixtureShade40
    // comes last. It appears once although it was reached through two slots and two outputs, and
    // the bump requests add no second copies.
    EXPECT_EQ(names, (std::vector<std::string>{"gradientNoise7", "getFunc7", "getColor7", "gradientNoise8", "getFunc8",
                                               "getColor8", "gradientNoise9", "getFunc9", "getColor9",
                                               "fixtureShade40"}));
    EXPECT_EQ(data.getFloats().size(), 1024u) << "the tables are uploaded once";
    // One entry for each of the five requests: include names, unlike functions and tables, are not
    // merged.
    EXPECT_EQ(data.getIncludeFiles().size(), 5u);
    // Two separate reasons to decline: no result variable, and a target other than OpenCL. Both
    // requests use the same pair of objects, so the emptiness checks cover the two together. The
    // missing colours are not the cause, as the compile test below gets text from gradients
    // without them.
    for (const char* output : {"color", "bumpVector", "normalVector"}) {
        ShaderSource untouched;
        OCLData none;
        EXPECT_EQ(gpuOf(bare)->getSource(output, nullptr, "OCL", untouched, none), 0);
        EXPECT_EQ(gpuOf(bare)->getSource(output, "r", "MaterialDescriptor", untouched, none), 0);
        EXPECT_EQ(untouched.text(), "");
        EXPECT_EQ(untouched.getNumFunctions(), 0);
        EXPECT_TRUE(none.getFloats().empty());
    }
    ShaderSource other;
    OCLData none;
    // Here the result name and target are both good, so the 0 comes from the output itself: a
    // gradient offers no normalVector text.
    EXPECT_EQ(gpuOf(bare)->getSource("normalVector", "r", "OCL", other, none), 0);
}

// Covers both gradient types with noise types 0 to 3. Noise type 3 doubles as the case with
// unconnected colours and zero noise amount.
TEST(TexGradientSource, TextsCompileAgainstTheKernelLibrary) {
    GradientScene s;
    std::vector<Plugin*> plugins;
    for (int type = 0; type < 2; ++type)
        for (int noise = 0; noise < 4; ++noise) {
            // The IDs run from 20 to 27 without repeats. They have to differ, because functions
            // are collected by name and a second gradient with the same ID would be compiled
            // against the first one's bodies.
            Plugin* p = s.gradient(uint64_t(20 + 4 * type + noise), noise != 3);
            s.scene.setInt(p, "type", type);
            s.scene.setInt(p, "noise_type", noise);
            s.scene.setFloat(p, "noise_amount", noise == 3 ? 0.0f : 0.3f);
            plugins.push_back(p);
        }
    s.scene.begin();
    ShaderSource source;
    OCLData data;
    // Eight gradients times two outputs give sixteen statement texts. collectTexts always writes
    // into "r", so the same name has to be passed to expectCompiles, which declares it.
    const std::vector<std::string> statements = collectTexts(plugins, {"color", "bumpVector"}, source, data);
    expectCompiles(statements, source, "r");
}

}  // namespace
