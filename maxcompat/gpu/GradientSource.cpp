/*
 * Turns gradient settings into kernel text in two layers: helper functions registered by name, and
 * statements that call them and assign the caller's result variable. gradientSource screens the
 * request, gets the noise table offsets, registers the noise, position and colour functions, then
 * writes either the colour or the bump statements. Both kinds ask the UVW generator and the three
 * colour inputs for their own text through self. One Names object ties the layers together, so
 * functions and statements must be written with the same one. Settings and table offsets are
 * printed as literals, so new values need new text.
 */
#include "maxcompat/gpu/GradientSource.h"

#include <string>

#include "maxcompat/gpu/GpuSource.h"
#include "maxcompat/gpu/NoiseTables.h"
#include "maxcompat/library/MaxRTTexture.h"
#include "maxcompat/library/OclLiteral.h"

using namespace QUtils;
using namespace maxgpu;
using maxtex::oclFixed;
using maxtex::oclFixedNoSuffix;

namespace {

// Identifiers used in the generated text: noise, position and color name functions, while colors
// names the variables that receive the results of the three inputs.
struct Names {
    std::string noise, position, color;
    std::string colors[3];
};

// Writes the noise function that positionFunction calls. A noiseType other than 0, 1 or 2 adds no
// sampling, so res stays 0 until the threshold step.
void noiseFunction(ShaderSource& f, const Names& names, const GradientSourceSettings& s, NoiseTableOffsets o) {
    f.printf("float %s( float4 p, __global float *mtlData )\n", names.noise.c_str());
    f.append("{\n");
    f.append("float res = 0.0f;\n");
    printNoiseParams(f, s.block);
    const std::string iterations = oclFixedNoSuffix(s.noiseIterations);
    // With exactly one iteration the octave loop would take one sample at f=1 and leave l=0, which
    // is the plain call, so type 1 shares this branch then.
    if (s.noiseType == 0 || (s.noiseType == 1 && s.noiseIterations == 1.0f)) {
        f.printf("int noisePermOffset = %d;\nint noiseGradOffset = %d;\nres=(float) PerlinNoise_noise( &noiseParams, "
                 "p, mtlData, noisePermOffset, noiseGradOffset );\n",
                 o.perm, o.grad);
    } else if (s.noiseType == 1) {
        // Whole iterations add octaves of doubled frequency and halved weight, and the fraction
        // left in l fades in one more. For 2.5 the weights are 1, 1/2 and 0.5/4 = 0.125, at
        // frequencies 1, 2 and 4.
        f.printf("float noiseIterations = %s;\nint noisePermOffset = %d;\nint noiseGradOffset = %d;\nfloat l,f = 1.0f;\n"
                 "for (l=noiseIterations; l>=1.0f; l-=1.0f, f*=2.0f) res+=(float) PerlinNoise_noise( &noiseParams, "
                 "p*f, mtlData, noisePermOffset, noiseGradOffset )/f;\nif (l>0.0f) res+=l*(float) PerlinNoise_noise( "
                 "&noiseParams, p*f, mtlData, noisePermOffset, noiseGradOffset )/f;\n",
                 iterations.c_str(), o.perm, o.grad);
    } else if (s.noiseType == 2) {
        // Same octave scheme, but the magnitude of each sample is summed, so res is never negative
        // before the threshold step.
        f.printf("float noiseIterations = %s;\nint noisePermOffset = %d;\nint noiseGradOffset = %d;\nfloat l, f=1.0f;\n"
                 "for (l=noiseIterations; l>=1.0f; l-=1.0f, f*=2.0f)\n\tres+=fabs((float) PerlinNoise_noise( "
                 "&noiseParams, p*f, mtlData, noisePermOffset, noiseGradOffset ) )/f;\nif (l>0.0f) "
                 "res+=l*fabs((float) PerlinNoise_noise( &noiseParams, p*f, mtlData, noisePermOffset, "
                 "noiseGradOffset ))/f;\n",
                 iterations.c_str(), o.perm, o.grad);
    }
    // The thresholds work on 0..1 while the noise is centred on 0, hence the shift before sramp
    // and back after it: a noise of 0 enters as 0.5. Equal thresholds skip the step and leave the
    // noise as it was.
    if (s.noiseHigh > s.noiseLow)
        f.printf("float noiseLow = %s;\nfloat noiseHigh = %s;\nfloat noiseSmooth = %s;\nres=2.0f*sramp( "
                 "(res+1.0f)/2.0f, noiseLow, noiseHigh, noiseSmooth)-1.0f;\n",
                 oclFixedNoSuffix(s.noiseLow).c_str(), oclFixedNoSuffix(s.noiseHigh).c_str(),
                 oclFixedNoSuffix(s.noiseSmooth).c_str());
    f.append("return res;\n");
    f.append("}\n");
}

// Writes the function that turns a UVW point into the gradient position f, which colorFunction
// maps to a colour. Without noise the linear case returns uvw.y unclamped; colorFunction copes
// with that by returning an end colour outside 0..1.
void positionFunction(ShaderSource& f, const Names& names, const GradientSourceSettings& s) {
    f.printf("float %s( float4 uvw, __global float *mtlData )\n{\n", names.position.c_str());
    f.append("float f=0.0f;\n");
    // Type 0 runs along v. Other types use the distance from (0.5, 0.5), doubled so that it
    // reaches 1 at the middle of an edge: (0.5, 0.75) gives 0.5, and a corner's 1.41 is cut to 1.
    if (s.type == 0)
        f.append("f=uvw.y;\n");
    else
        f.append("float u=uvw.x-0.5f;\nfloat v=uvw.y-0.5f;\nf=sqrt(u*u+v*v)*2.0f;\nif (f>1.0f) f=1.0f;\n");
    // An amount of 0 leaves out the call, though the noise function is still registered. The phase
    // serves as the third coordinate, so changing it moves the sampled slice. Noise can push f
    // below 0 or above 1, hence the clamp.
    if (s.noiseAmount != 0.0f)
        f.printf("float noiseSize = %s;\nfloat noiseAmount = %s;\nfloat noisePhase = %s;\nf+=noiseAmount * %s( "
                 "(float4)(uvw.x*noiseSize+1.0f, uvw.y*noiseSize+1.0f, noisePhase, 0.0f), mtlData );\n"
                 "f=clamp(f, 0.0f, 1.0f);\n",
                 oclFixedNoSuffix(s.noiseFrequency).c_str(), oclFixedNoSuffix(s.noiseAmount).c_str(),
                 oclFixedNoSuffix(s.noisePhase).c_str(), names.noise.c_str());
    f.append("return f;\n");
    f.append("}\n");
}

// Writes the colour choice, which runs backwards through the inputs: f=0 gives color3, middle
// gives color2 and f=1 gives color1.
void colorFunction(ShaderSource& f, const Names& names, const GradientSourceSettings& s) {
    // Below middle, f is rescaled to 0..1 between color3 and color2: with middle 0.5, f=0.25
    // becomes 0.5, an even mix. For f in 0..1 a middle of 0 never enters this branch, so 1/middle
    // is not reached.
    f.printf("float4 %s( float f, float4 color1, float4 color2, float4 color3 )\n{\n\tfloat4 c0 = "
             "(float4)(0.0f,0.0f,0.0f,0.0f);\n\tfloat4 c1 = (float4)(1.0f,1.0f,1.0f,1.0f);\n\tfloat middle = %s;\n\tif( f "
             "< middle )\n\t{\n\t\tf *= 1.0f / middle;\n\t\tc0 = color3;\n\t\tc1 = color2;\n\t}\n",
             names.color.c_str(), oclFixed(s.middle).c_str());
    // Above middle the same is done towards color1: f=0.75 with middle 0.5 becomes 0.5. Here a
    // middle of 1 is never exceeded by f in 0..1, which avoids dividing by 0. Within 1e-6 of an
    // end, or beyond it, the end colour is returned unmixed.
    f.append("\telse if( f>middle)\n\t{\n\t\tf = (f-middle)/(1.0f-middle);\n\t\tc0 = color2;\n\t\tc1 = color1;\n\t}\n"
             "\telse\n\t{\n\t\treturn color2;\n\t}\n\tfloat4 resColor;\n\tif( f < 1e-6f ) { resColor = c0;\n }\n"
             "\telse if( f > (1.0f-1e-6f) ) { resColor = c1;\n }\n\telse { resColor = c0*(1.0f-f) + c1*f; }\n"
             "\treturn resColor;\n}\n");
}

// Adds the function built by write when the source lacks one of that name.
template <class Write>
void addOnce(ShaderSource& source, const std::string& name, Write&& write) {
    // The first definition of a name wins and write is not even run for later ones, so a name must
    // stand for one set of settings.
    if (source.findFunctionIndex(name.c_str()) != -1) return;
    ShaderSource f;
    write(f);
    source.addFunction(name.c_str(), f.text().c_str());
}

// Declares the variables with zeros, so an input that assigns nothing still leaves a defined
// value. They must be declared outside the braces in which the inputs' texts assign them.
void declareColors(ShaderSource& source, const std::string (&v)[3]) {
    source.printf("float4 %s = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 %s = (float4)(0.0f,0.0f,0.0f,0.0f);\n"
                  "float4 %s = (float4)(0.0f,0.0f,0.0f,0.0f);\n",
                  v[0].c_str(), v[1].c_str(), v[2].c_str());
}

// The colours' texts in temporaries; their functions join the source unless it has them (a
// texture on two slots would otherwise define its functions twice).
void colorTexts(RTTexInterface& self, PluginInterface* const colors[3], const Names& names, ShaderSource (&temp)[3],
                ShaderSource& source, OCLData& data) {
    for (int i = 0; i < 3; ++i) {
        // The third argument is the variable that the input's text is to assign. The return value
        // is not used; an input that writes nothing leaves the zero from declareColors.
        self.getRTTexInterfaceSource(colors[i], "color", names.colors[i].c_str(), "OCL", temp[i], data);
        copyMissingFunctions(source, temp[i]);
    }
}

// Writes one complete gradient sample for bumpStatements. The position text must declare hitTexUV;
// the enclosing block gives each sample its own hitTexUV and f. The colour variables are
// overwritten by the next sample, so the result goes to a variable declared outside.
void evaluation(ShaderSource& source, const Names& names, const ShaderSource (&temp)[3], const char* position,
                const std::string& into) {
    source.append("{\n");
    source.append(position);
    source.printf("float f = %s( hitTexUV, mtlData );\n", names.position.c_str());
    // A block for each input keeps the local variables of their texts from clashing.
    for (const ShaderSource& t : temp) {
        source.append("{\n");
        source.append(t);
        source.append("}\n");
    }
    source.printf("%s = %s( f, %s, %s, %s );\n", into.c_str(), names.color.c_str(), names.colors[0].c_str(),
                  names.colors[1].c_str(), names.colors[2].c_str());
    source.append("}\n");
}

// Writes the colour request inside one block, so hitTexUV, f and the colour variables don't leak
// into the caller's scope. The generator's text must come before the call that reads hitTexUV.
void colorStatements(RTTexInterface& self, PluginInterface* uvwgen, PluginInterface* const colors[3],
                     const Names& names, const char* resultVar, ShaderSource& source, OCLData& data) {
    source.append("{\n");
    source.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
    self.getRTTexInterfaceSource(uvwgen, "hitUVW", "hitTexUV", "OCL", source, data);
    source.printf("float f = %s( hitTexUV, mtlData );\n", names.position.c_str());
    ShaderSource temp[3];
    colorTexts(self, colors, names, temp, source, data);
    declareColors(source, names.colors);
    for (const ShaderSource& t : temp) {
        source.append("{\n");
        source.append(t);
        source.append("}\n");
    }
    source.printf("%s = %s( f, %s, %s, %s );\n", resultVar, names.color.c_str(), names.colors[0].c_str(),
                  names.colors[1].c_str(), names.colors[2].c_str());
    source.append("}\n");
}

// Derives the bump vector from three gradient samples: at the hit point, one step along u and one
// along v. No step along w is taken, since positionFunction reads only x and y.
void bumpStatements(RTTexInterface& self, uint32_t n, PluginInterface* uvwgen, PluginInterface* const colors[3],
                    const Names& names, const char* resultVar, ShaderSource& source, OCLData& data) {
    const std::string samples[3] = {numbered("colorTex_", n), numbered("colorDX_", n), numbered("colorDY_", n)};
    declareColors(source, names.colors);
    declareColors(source, samples);
    source.append("Matrix43 uvwMat;\n");
    source.append("float4 hitTexUV_base = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
    self.getRTTexInterfaceSource(uvwgen, "hitAndMatrixUVW", "hitTexUV_base,uvwMat", "OCL", source, data);
    // Bounds the two transformed ray differentials in a box that starts at the origin, so its
    // sides are never negative. With x parts of 0.2 and -0.1 the box runs from -0.1 to 0.2 and
    // duvw.x is 0.3.
    source.append(
        "float4 dTDdx = matPostMultVec43MtxOnly( &uvwMat, rayState->dPdx );\nfloat4 dTDdy = matPostMultVec43MtxOnly( "
        "&uvwMat, rayState->dPdy );\nfloat4 pmin = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 pmax = "
        "(float4)(0.0f,0.0f,0.0f,0.0f);\npmin.x = min( dTDdx.x, pmin.x ); pmin.y = min( dTDdx.y, pmin.y ); pmin.z = "
        "min( dTDdx.z, pmin.z );\npmax.x = max( dTDdx.x, pmax.x ); pmax.y = max( dTDdx.y, pmax.y ); pmax.z = max( "
        "dTDdx.z, pmax.z );\npmin.x = min( dTDdy.x, pmin.x ); pmin.y = min( dTDdy.y, pmin.y ); pmin.z = min( dTDdy.z, "
        "pmin.z );\npmax.x = max( dTDdy.x, pmax.x ); pmax.y = max( dTDdy.y, pmax.y ); pmax.z = max( dTDdy.z, pmax.z "
        ");\nfloat4 duvw = pmax - pmin;\nfloat f0, f1;\nfloat4 c0 = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 c1 = "
        "(float4)(1.0f,1.0f,1.0f,1.0f);\n");
    ShaderSource temp[3];
    colorTexts(self, colors, names, temp, source, data);
    // The functions have already joined the source, and each text is about to be written three
    // times, so only the statements are kept.
    for (ShaderSource& t : temp) t.clearFunctions();
    evaluation(source, names, temp, "float4 hitTexUV = hitTexUV_base;\n", samples[0]);
    evaluation(source, names, temp, "float4 hitTexUV = hitTexUV_base+(float4)(duvw.x,0.0f,0.0f,0.0f);\n", samples[1]);
    evaluation(source, names, temp, "float4 hitTexUV = hitTexUV_base+(float4)(0.0f,duvw.y,0.0f,0.0f);\n", samples[2]);
    const char *a = samples[0].c_str(), *b = samples[1].c_str(), *c = samples[2].c_str();
    // Averages the channels into an intensity and forms forward differences: 0.4 at the base and
    // 0.5 after a step of 0.1 give a slope of 1. A side of 0 skips the division.
    source.printf("float resTex = (%s.x+%s.y+%s.z) / 3.0f;\nfloat resTexDX = (%s.x+%s.y+%s.z) / 3.0f;\n"
                  "float resTexDY = (%s.x+%s.y+%s.z) / 3.0f;\nresTexDX -= resTex;\nresTexDY -= resTex;\n"
                  "if( duvw.x ) resTexDX *= 1.0f / duvw.x;\nif( duvw.y ) resTexDY *= 1.0f / duvw.y;\n",
                  a, a, a, b, b, b, c, c, c);
    // The normal replaces col3 only after the inversion, which needs the generator's full matrix.
    // With both slopes 0, df is (0, 0, 1) and selects col3, the unchanged hit normal.
    source.printf("matInvertSelf43( &uvwMat );\nuvwMat.col1 = normalize( uvwMat.col1 );\nuvwMat.col2 = normalize( "
                  "uvwMat.col2 );\nuvwMat.col3 = rayState->rayHitNormal;\nfloat4 df=(float4)( -resTexDX, -resTexDY, "
                  "1.0f, 0.0f );\n%s = matPostMultVec43MtxOnly( &uvwMat, df );\n",
                  resultVar);
}

}  // namespace

int gradientSource(RTTexInterface& self, uint32_t n, PluginInterface* uvwgen, PluginInterface* const colors[3],
                   const GradientSourceSettings& s, const char* outputName, const char* resultVar, const char* target,
                   ShaderSource& source, OCLData& data) {
    // A null result variable would reach "%s": declined like the other textures' requests.
    if (!resultVar || isMaterialDescriptor(target)) return 0;
    // Both outputs are tested before the include, the tables or any text is added, so a declined
    // request leaves source and data untouched.
    const bool color = isOutput(outputName, "color");
    if (!color && !isOutput(outputName, "bumpVector")) return 0;
    data.addIncludeFile("noise.cl");
    Names names{numbered("gradientNoise", n), numbered("getFunc", n), numbered("getColor", n),
                {numbered("color1_", n), numbered("color2_", n), numbered("color3_", n)}};
    // The offsets must be known before the noise function is written, because they are printed
    // into it as integers.
    const NoiseTableOffsets offsets = uploadNoiseTables(data);
    addOnce(source, names.noise, [&](ShaderSource& f) { noiseFunction(f, names, s, offsets); });
    addOnce(source, names.position, [&](ShaderSource& f) { positionFunction(f, names, s); });
    addOnce(source, names.color, [&](ShaderSource& f) { colorFunction(f, names, s); });
    if (color)
        colorStatements(self, uvwgen, colors, names, resultVar, source, data);
    else
        bumpStatements(self, n, uvwgen, colors, names, resultVar, source, data);
    return 1;
}
