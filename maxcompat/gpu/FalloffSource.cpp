/*
 * Writes the OpenCL statements that mix two sub-textures by a falloff amount. falloffSource first
 * checks the request, then opens a block in which falloffText computes "res". Either the colour or
 * the bump writer follows; both have blendText derive "blend" from "res", so the falloff text must
 * come first. Settings are printed into the text as constants, so a changed setting needs newly
 * generated text.
 */
#include "maxcompat/gpu/FalloffSource.h"

#include <string>

#include "maxcompat/gpu/GpuSource.h"
#include "maxcompat/library/OclLiteral.h"
#include "maxcompat/library/MaxRTTexture.h"

using namespace QUtils;
using namespace maxgpu;

namespace {

// Leaves the falloff amount in "res".
void falloffText(ShaderSource& source, const FalloffSourceSettings& s) {
    // Direction types without a case keep this zero vector. Its dot product with the normal is 0,
    // so type 0 then gives 0.5 and type 1 gives 1 over the whole surface.
    source.append("float4 dir = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n");
    switch (s.directionType) {
        case 0: source.append("dir = -rayState->rayViewDir;\n"); break;
        case 1: source.append("dir = normalize( rayState->dDdx );\n"); break;
        case 2: source.append("dir = normalize( rayState->dDdy );\n"); break;
        case 7: source.append("dir = (float4)(1.0f, 0.0f, 0.0f, 0.0f);\n"); break;
        case 8: source.append("dir = (float4)(0.0f, 1.0f, 0.0f, 0.0f);\n"); break;
        case 9: source.append("dir = (float4)(0.0f, 0.0f, 1.0f, 0.0f);\n"); break;
        default: break;  // explicit and object directions: none on this path
    }
    source.append("float res=0.0f;\n");
    switch (s.type) {
        // Maps the cosine from 1 down to -1 onto 0 up to 1: a normal along dir gives 0, one at
        // right angles 0.5, an opposite one 1.
        case 0: source.append("res=0.5f-0.5f*dot(dir,rayState->rayHitNormal);\n"); break;
        // The absolute value treats both sides alike: 0 where the normal is parallel to dir either
        // way, 1 at right angles.
        case 1: source.append("res=1.0f-fabs( dot(dir,rayState->rayHitNormal) );\n"); break;
        case 2:
            source.printf("float fresnel_ior = %s;\n", maxtex::oclFixed(s.fresnelIOR).c_str());
            // dir is first flipped to the normal's side, so the Fresnel term does not depend on
            // which side dir started from.
            source.append(
                "if( dot(dir,rayState->rayHitNormal) < 0.0f ) { dir=-dir; }\nint internal=false;\n"
                "float4 refractDir=getRefractDir( -dir, rayState->rayHitNormal, fresnel_ior, &internal );\n"
                "res = getFresnelCoeff(-dir, rayState->rayHitNormal, refractDir, fresnel_ior, fresnel_ior);\n");
            break;
        case 4:
            source.printf("float nearDist = %s;\nfloat farDist = %s;\n", maxtex::oclFixedNoSuffix(s.distNear).c_str(),
                          maxtex::oclFixedNoSuffix(s.distFar).c_str());
            // Gives 1 at the near distance and 0 at the far one: with near 10 and far 110, a hit
            // 35 away gives (35 - 110) / (10 - 110) = 0.75.
            source.append(
                "float4 camPos = (float4)( renderData->camPos[0], renderData->camPos[1], renderData->camPos[2], "
                "0.0f );\nres = length( rayState->rayHitPoint - camPos );\nres=(res-farDist)/(nearDist-farDist);\n");
            break;
        default: break;  // shadow/light and unknown types: 0
    }
}

// The clamp is decided by the settings and printed as two 0 or 1 constants. Only type 4 with
// distExtrapolate set goes unclamped; in the example of near 10 and far 110, distance 0 then gives
// 1.1 and the mix runs past the second input.
void blendText(ShaderSource& source, const FalloffSourceSettings& s) {
    source.printf("float blend = res;\nint doClamp = (%d || %d);\nif (doClamp) blend=clamp(blend, 0.0f, 1.0f);\n",
                  s.type != 4 ? 1 : 0, s.distExtrapolate == 0 ? 1 : 0);
}

// A blend of 0 selects color1 and 1 selects color2; 0.25 takes three quarters of the first. Both
// inputs are evaluated before the blend is tested.
void colorText(RTTexInterface& self, uint32_t n, PluginInterface* color1, PluginInterface* color2,
               const FalloffSourceSettings& s, const char* resultVar, ShaderSource& source, OCLData& data) {
    const std::string c1 = numbered("color1_", n), c2 = numbered("color2_", n);
    source.append("float4 resAColor;\n");
    blendText(source, s);
    colorPairText(self, color1, color2, c1, c2, source, data);
    source.append("if( fabs(blend)<1e-6f ) {\n");
    source.printf("\tresAColor = %s; }\nelse if( fabs(blend-1.0f)<1e-6f ) {\n", c1.c_str());
    source.printf("\tresAColor = %s; }\nelse {\n\tresAColor = %s*(1.0f-blend)+%s*blend; }\n", c2.c_str(), c1.c_str(),
                  c2.c_str());
    source.printf("%s = resAColor;\n", resultVar);
}

// The three vectors start as the hit normal, so an input that writes no bump text contributes the
// unperturbed normal.
void bumpText(RTTexInterface& self, uint32_t n, PluginInterface* color1, PluginInterface* color2,
              const FalloffSourceSettings& s, const char* resultVar, ShaderSource& source, OCLData& data) {
    const std::string b = numbered("bumpvec_", n), b1 = numbered("bumpvec1_", n), b2 = numbered("bumpvec2_", n);
    source.printf("float4 %s = rayState->rayHitNormal;\nfloat4 %s = rayState->rayHitNormal;\n"
                  "float4 %s = rayState->rayHitNormal;\n",
                  b.c_str(), b1.c_str(), b2.c_str());
    ShaderSource temp[2];
    PluginInterface* textures[2] = {color1, color2};
    const std::string* vars[2] = {&b1, &b2};
    for (int i = 0; i < 2; ++i) {
        // Each input gets its own braces so that local names in the two texts cannot clash; the
        // results leave through variables declared outside.
        source.append("{\n");
        self.getRTTexInterfaceSource(textures[i], "bumpVector", vars[i]->c_str(), "OCL", temp[i], data);
        if (temp[i].text().size() > 1) source.append(temp[i]);
        source.append("}\n");
    }
    blendText(source, s);
    source.append("if( fabs(blend)<1e-6f ) {\n");
    source.printf("\t%s = %s; }\nelse if( fabs(blend-1.0f)<1e-6f ) {\n\t%s = %s; }\nelse {\n"
                  "\t%s = %s*(1.0f-blend)+%s*blend; }\n",
                  b.c_str(), b1.c_str(), b.c_str(), b2.c_str(), b.c_str(), b1.c_str(), b2.c_str());
    source.printf("%s = %s;\n", resultVar, b.c_str());
    // Functions the inputs' texts call are held in the temporary sources and have to be carried
    // over too.
    for (const ShaderSource& t : temp) copyMissingFunctions(source, t);
}

}  // namespace

int falloffSource(RTTexInterface& self, uint32_t instance, PluginInterface* color1, PluginInterface* color2,
                  const FalloffSourceSettings& settings, const char* outputName, const char* resultVar,
                  const char* target, ShaderSource& source, OCLData& data) {
    if (!resultVar || isMaterialDescriptor(target)) return 0;
    const bool color = isOutput(outputName, "color");
    if (!color && !isOutput(outputName, "bumpVector")) return 0;
    // The block keeps fixed names such as "dir", "res" and "blend" local, so several falloffs can
    // sit in one kernel. The result variable must already be declared outside it.
    source.append("{\n");
    falloffText(source, settings);
    if (color)
        colorText(self, instance, color1, color2, settings, resultVar, source, data);
    else
        bumpText(self, instance, color1, color2, settings, resultVar, source, data);
    source.append("}\n");
    return 1;
}
