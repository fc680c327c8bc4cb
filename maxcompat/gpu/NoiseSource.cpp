/*
 * Produces kernel text that evaluates procedural noise at a UVW point and uses it either to blend
 * two colours or to tilt the hit normal. noiseSource picks the output; both paths first have the
 * generator fill hitTexUV, then call noisePrelude, which supplies the noiseParams block and the
 * noise function that the later statements use. The settings are literals inside that function,
 * while the noise block is passed to it by address. The statements open no block of their own, so
 * their variables land in the caller's scope.
 */
#include "maxcompat/gpu/NoiseSource.h"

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

// Writes the part of the noise function that sets res for the chosen type. The text relies on p,
// phase, lev, res and noiseParams, which noiseFunction must have put in scope.
void octaveText(ShaderSource& f, const NoiseSourceSettings& s, NoiseTableOffsets o) {
    switch (s.type) {
        case 0:
            // Blends two noise samples, displaced by the whole phases on either side: phase 2.25
            // gives start 2, end 3 and 0.75*n0 + 0.25*n1. The last line moves the centre of the
            // noise from 0 to 0.5.
            f.printf("float start=floor(phase);\nfloat end=start+1.0f;\nfloat f=phase-start;\nfloat n0=(float) "
                     "PerlinNoise_noise(noiseParams, p+start*(float4)(9.0f, 17.0f, 51.0f, 0.0f), mtlData, %d, %d );\n"
                     "float n1=(float) PerlinNoise_noise(noiseParams, p+end*(float4)(51.0f, 23.0f, 7.0f, 0.0f), "
                     "mtlData, %d, %d );\nres = n0*(1.0f-f)+n1*f;\nres=0.5f+res*0.5f;\n",
                     o.perm, o.grad, o.perm, o.grad);
            break;
        case 1:
            // Sums octaves of doubled frequency and halved weight, the last one scaled by the
            // fraction left: lev 1.5 gives weights 1 and 0.5/2 = 0.25. A sum of 0 ends as 0.5.
            f.printf("\t\tfloat sum=0.0f;\n\t\tfloat f=1.0f;\n\t\tfloat l;\n\t\tfor (l=lev; l >= 1.0f; l-=1.0f, "
                     "f*=2.0f) sum+=noise4(noiseParams, p*f,phase, mtlData, %d, %d)/f;\n\t\tif (l>0.0f) "
                     "sum+=l*noise4( noiseParams, p*f, phase, mtlData, %d, %d)/f;\n\t\tres=0.5f*(sum+1.0f);\n",
                     o.perm, o.grad, o.perm, o.grad);
            break;
        case 2:
            // Sums magnitudes, so the result starts at 0 and needs no recentring. It can exceed 1,
            // which the clamp at the end of noiseFunction handles.
            f.printf("\t\tfloat sum=0.0f;\n\t\tfloat f=1.0f;\n\t\tfloat ml=%s;\n\t\tfloat l;\n\t\tfor (l=lev; "
                     "l>=1.0f; l-=1.0f, ml-=1.0f, f*=2.0f) sum+=fabs(noise4(noiseParams, p*f, phase, mtlData, %d, "
                     "%d))/f;\n\t\tif (l>0.0f) sum+=l*fabs(noise4( noiseParams, p*f, phase, mtlData, %d, %d))/f;\n"
                     "\t\tres=sum;\n",
                     oclFixedNoSuffix(s.iterations).c_str(), o.perm, o.grad, o.perm, o.grad);
            break;
        default: break;  // unknown types: 0 before the thresholds
    }
}

// A threshold as an operand of "-": a negative value is bracketed, since "res--0.2" would not
// compile.
std::string thresholdOperand(float value) {
    const std::string text = oclFixedNoSuffix(value);
    // So -0.2 becomes "(-0.200000)", and -INFINITY is bracketed too.
    return text[0] == '-' ? "(" + text + ")" : text;
}

// The blend value at uvw for a zero footprint: hard thresholds, no fade towards the average.
void noiseFunction(ShaderSource& f, const std::string& name, const NoiseSourceSettings& s, NoiseTableOffsets o) {
    f.printf("float %s( NoiseParams *noiseParams, float4 uvw, __global float *mtlData )\n{\n", name.c_str());
    // The size divides the coordinates, so it must not be 0. Levels below 1-4 = -3 return the
    // average; from -3 up to 1 they are raised to 1 by the text that follows, so at least one
    // octave is summed.
    f.printf("float4 p = uvw * (1.0f / %s);\nfloat levels=%s;\nfloat smWidth=0.0f;\nfloat phase=%s;\nint filter = "
             "0;\nif (levels<(1.0f-4.0f)) { return %s; }\n",
             oclFixed(s.size).c_str(), oclFixed(s.iterations).c_str(), oclFixedNoSuffix(s.phase).c_str(),
             oclFixed(s.average).c_str());
    f.append("else\n{\nfloat lev=levels;\nif (lev<1.0f) lev=1.0f;\nfloat res=0.0f;\n");
    octaveText(f, s, o);
    const std::string low = thresholdOperand(s.low), high = thresholdOperand(s.high);
    // The else branches belong to the inner if, so the stretch applies only when low is below
    // high: with 0.2 and 0.8, a res of 0.35 becomes 0.25. Otherwise res goes straight to the
    // clamp, which keeps the blend in 0..1.
    f.printf("if (%s<%s)\n\tif (res<%s) res = 0.0f;\n\telse if (res>%s) res  = 1.0f;\n\telse res = (res-%s)/(%s-%s);\n"
             "res = clamp(res, 0.0f, 1.0f);\nreturn res;\n",
             low.c_str(), high.c_str(), low.c_str(), high.c_str(), low.c_str(), high.c_str(), low.c_str());
    f.append("}\n}\n");
}

// The block and the noise function (added when the source lacks it); the tables are uploaded
// first, on every request.
void noisePrelude(ShaderSource& source, const std::string& name, const NoiseSourceSettings& s, OCLData& data) {
    // Printed on each request, even when the function already exists, because the calling
    // statements pass the address of this local block.
    printNoiseParams(source, s.block);
    const NoiseTableOffsets offsets = uploadNoiseTables(data);
    if (source.findFunctionIndex(name.c_str()) != -1) return;
    ShaderSource f;
    noiseFunction(f, name, s, offsets);
    source.addFunction(name.c_str(), f.text().c_str());
}

// Writes the colour request. Order matters in the text: the generator fills hitTexUV, the noise
// turns it into blend, and the two inputs are evaluated before they are mixed.
void colorText(RTTexInterface& self, uint32_t n, PluginInterface* uvwgen, PluginInterface* color1, PluginInterface* color2,
               const NoiseSourceSettings& s, const char* resultVar, const char* target, ShaderSource& source,
               OCLData& data) {
    const std::string name = numbered("getNoise", n), c1 = numbered("color1_", n), c2 = numbered("color2_", n);
    data.addIncludeFile("noise.cl");
    source.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
    self.getRTTexInterfaceSource(uvwgen, "hitUVW", "hitTexUV", target, source, data);
    noisePrelude(source, name, s, data);
    source.printf("float res = %s( &noiseParams, hitTexUV, mtlData );\n", name.c_str());
    source.append("float4 resAColor = (float4)(res,res,res,1.0f);\nfloat blend = res;\n");
    // Nothing else here declares the variables named by c1 and c2, so this call has to, ahead of
    // the mix that reads them.
    colorPairText(self, color1, color2, c1, c2, source, data);
    // A blend of 0.25 gives 0.75 of the first colour and 0.25 of the second. Within 1e-6 of either
    // end one colour is taken unmixed.
    source.printf("if( fabs(blend)<1e-6f ) {\n\tresAColor = %s; }\nelse if( blend>(1.0f-1e-6f) ) {\n\tresAColor = %s; "
                  "}\nelse {\n\tresAColor = %s*(1.0f-blend)+%s*blend; }\n",
                  c1.c_str(), c2.c_str(), c1.c_str(), c2.c_str());
    source.printf("%s = resAColor;\n", resultVar);
}

// Writes the bump request from four noise samples: the hit point and one step along each UVW axis.
// Unlike the colour request, it needs the generator's matrix as well as the point.
void bumpText(RTTexInterface& self, uint32_t n, PluginInterface* uvwgen, const NoiseSourceSettings& s,
              const char* resultVar, ShaderSource& source, OCLData& data) {
    const std::string name = numbered("getNoise", n), bump = numbered("bumpVec", n);
    data.addIncludeFile("noise.cl");
    source.append("Matrix43 uvwMat;\n");
    source.append("float4 hitTexUV = (float4)( 0.0f, 0.0f, 0.0f, 0.0f );\n");
    self.getRTTexInterfaceSource(uvwgen, "hitAndMatrixUVW", "hitTexUV,uvwMat", "OCL", source, data);
    noisePrelude(source, name, s, data);
    const char* g = name.c_str();
    // The step along each axis is the side of a box around the origin and both transformed ray
    // differentials, so it is never negative.
    source.printf(
        "float4 dTDdx = matPostMultVec43( &uvwMat, rayState->dPdx );\nfloat4 dTDdy = matPostMultVec43( &uvwMat, "
        "rayState->dPdy );\nfloat4 pmin = (float4)(0.0f,0.0f,0.0f,0.0f);\nfloat4 pmax = (float4)(0.0f,0.0f,0.0f,0.0f);"
        "\npmin.x = min( dTDdx.x, pmin.x ); pmin.y = min( dTDdx.y, pmin.y ); pmin.z = min( dTDdx.z, pmin.z );\npmax.x "
        "= max( dTDdx.x, pmax.x ); pmax.y = max( dTDdx.y, pmax.y ); pmax.z = max( dTDdx.z, pmax.z );\npmin.x = min( "
        "dTDdy.x, pmin.x ); pmin.y = min( dTDdy.y, pmin.y ); pmin.z = min( dTDdy.z, pmin.z );\npmax.x = max( dTDdy.x, "
        "pmax.x ); pmax.y = max( dTDdy.y, pmax.y ); pmax.z = max( dTDdy.z, pmax.z );\nfloat4 duvw = pmax - pmin;\n"
        "float resTex = %s( &noiseParams, hitTexUV, mtlData );\nfloat resTexDX = %s( &noiseParams, "
        "hitTexUV+(float4)(duvw.x,0.0f,0.0f,0.0f), mtlData );\nfloat resTexDY = %s( &noiseParams, "
        "hitTexUV+(float4)(0.0f,duvw.y,0.0f,0.0f), mtlData );\nfloat resTexDZ = %s( &noiseParams, "
        "hitTexUV+(float4)(0.0f,0.0f,duvw.z,0.0f), mtlData );\n",
        g, g, g, g);
    // Differences become slopes, except along a side of 0, where dividing is skipped. Adding
    // 1/size and then multiplying by size leaves exactly 1 along the normal for flat noise; with
    // size 10, a slope of 0.05 along x tilts it by 0.5.
    source.printf("resTexDX -= resTex;\nresTexDY -= resTex;\nresTexDZ -= resTex;\nif( duvw.x ) resTexDX *= 1.0f / "
                  "duvw.x;\nif( duvw.y ) resTexDY *= 1.0f / duvw.y;\nif( duvw.z ) resTexDZ *= 1.0f / duvw.z;\n"
                  "matInvertSelf43( &uvwMat );\nuvwMat.col1 = normalize( uvwMat.col1 );\nuvwMat.col2 = normalize( "
                  "uvwMat.col2 );\nuvwMat.col3 = rayState->rayHitNormal;\nfloat4 %s = matPostMultVec43MtxOnly( "
                  "&uvwMat, (float4)( resTexDX, resTexDY, resTexDZ+(1.0f/%s), 0.0f ) * %s );\n%s = %s;\n",
                  bump.c_str(), oclFixed(s.size).c_str(), oclFixed(s.size).c_str(), resultVar, bump.c_str());
}

}  // namespace

int noiseSource(RTTexInterface& self, uint32_t instance, PluginInterface* uvwgen, PluginInterface* color1,
                PluginInterface* color2, const NoiseSourceSettings& settings, const char* outputName,
                const char* resultVar, const char* target, ShaderSource& source, OCLData& data) {
    // Tested before any text is written. A null target is not the material description and passes.
    if (!resultVar || isMaterialDescriptor(target)) return 0;
    if (isOutput(outputName, "color"))
        colorText(self, instance, uvwgen, color1, color2, settings, resultVar, target, source, data);
    else if (isOutput(outputName, "bumpVector"))
        bumpText(self, instance, uvwgen, settings, resultVar, source, data);
    else
        return 0;
    return 1;
}
