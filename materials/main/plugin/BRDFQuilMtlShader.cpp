// BRDFQuilMtl's OpenCL text for the core's GPU path and its plain-text description. Every
// variable carries "_" and the instance number, so several materials share one kernel; the
// names the text expects of the kernel (viewDir, rayState, RAY_STATE_*, getRefractDir ...) are
// the core's kernel library's. The own model is drawn with the Ward formulas.
#include <cstring>
#include <string>

#include "materials/main/core/ShaderLines.h"
#include "materials/main/plugin/BRDFQuilMtl.h"
#include "qutils/QuilContext.h"

namespace QUtils {

// Dispatches one request for text. The result is 1 when the item was handled and 0 for a null
// string, an unknown item or a colour whose texture has no source, in which case nothing is
// written and the caller's variable keeps its value.
int BRDFQuilMtl::emitShaderSource(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                                  OCLData& data) {
    if (!item || !resultVar || !target) return 0;
    // The target is tested before the item, so a descriptor request gets the full description
    // whatever item it names.
    if (std::strcmp(target, "MaterialDescriptor") == 0) return emitDescriptor(target, source, data);

    const GpuInstanceNumber n = instanceNumber();
    if (std::strcmp(item, "initBRDF") == 0) return emitInitBRDF(target, source, data);
    if (std::strcmp(item, "evalBRDF") == 0) return emitEvalBRDF(resultVar, source);
    if (std::strcmp(item, "traceForward") == 0) return emitTraceForward(resultVar, source);
    if (std::strcmp(item, "getDiffuseColor") == 0) return emitTextureColor(diffuse, resultVar, source, data, true);
    if (std::strcmp(item, "getReflectionColor") == 0) return emitTextureColor(reflect, resultVar, source, data, false);
    if (std::strcmp(item, "getRefractionColor") == 0) {
        // A constant on the GPU: the texture once, at a blank context; black when unbound.
        QuilContext blank;
        const Color c = refract ? refract->getTexColor(blank).color : Color(0.0f, 0.0f, 0.0f);
        source.printf("%s = (float4)(%ff, %ff, %ff, 0.0f );\n", resultVar, double(c.r), double(c.g), double(c.b));
        return 1;
    }
    if (std::strcmp(item, "getRefractionIOR") == 0) {
        // As the fill: 1.0 when unbound or dropped for the frame.
        QuilContext blank;
        const float ior = refract_ior ? refract_ior->getTexFloat(blank) : 1.0f;
        source.printf("%s=%ff;\n", resultVar, double(ior));
        return 1;
    }
    if (std::strcmp(item, "getTransparencyColor") == 0) {
        // Refers to a variable that the initBRDF text declares, so that text has to come earlier
        // in the kernel. By then the colour has been reduced by reflection.
        if (refract_affect_shadows)
            source.printf("%s=refractionColor_%llu;\n", resultVar, n);
        else
            source.printf("%s=(float4) (0.0f, 0.0f, 0.0f, 0.0f);\n", resultVar);
        return 1;
    }
    return 0;
}

// Writes the texture's assignment to resultVar, or nothing when the texture has no source. In the
// init text that leaves the declared defaults in force: 0.5 grey for diffuse, black for
// reflection. The comments flag is set for the diffuse item alone, whose name the BEGIN and END
// lines carry.
int BRDFQuilMtl::emitTextureColor(PluginInterface* texture, const char* resultVar, ShaderSource& source,
                                  OCLData& data, bool comments) {
    if (!hasTextureSource(texture)) return 0;
    const GpuInstanceNumber n = instanceNumber();
    if (comments) source.printf("// BRDFQuilMtl %llu: BEGIN \"getDiffuseColor\"\n", n);
    source.indent();
    writeTextureSource(texture, "color", resultVar, "OCL", source, data);
    source.deindent();
    if (comments) source.printf("// BRDFQuilMtl %llu: END \"getDiffuseColor\"\n", n);
    return 1;
}

// Writes the description as labelled values. Scalars always appear, while a texture appears only
// when it can describe itself, so a reader cannot count on a fixed number of lines.
int BRDFQuilMtl::emitDescriptor(const char* target, ShaderSource& source, OCLData& data) {
    // The label is written only together with its texture, so no label is left without a value
    // under it.
    const auto texture = [&](PluginInterface* member, const char* label, const char* type) {
        if (hasTextureSource(member)) {
            source.append(label);
            writeTextureSource(member, type, "", target, source, data);
        }
    };
    texture(opacity, "opacity\n", "float");
    texture(diffuse, "diffuse\n", "color");
    texture(reflect, "reflection\n", "color");
    texture(refract, "refraction\n", "color");
    texture(reflect_glossiness, "reflection_glossiness\n", "float");
    texture(refract_glossiness, "refraction_glossiness\n", "float");
    source.printf("lock_glossiness %i\n", hilight_glossiness_lock);
    source.printf("affect_shadows %i\n", refract_affect_shadows);
    source.printf("double_sided %i\n", option_double_sided);
    source.printf("reflect_on_backside %i\n", option_reflect_on_back);
    source.printf("clamp_colors %i\n", clampColors);
    source.printf("brdf_type %i\n", brdf_type);
    source.printf("fix_dark_edges %i\n", option_fix_dark_edges);
    source.printf("treat_glossy_as_diffuse %i\n", option_glossy_rays_as_gi);
    // Under the lock the reflection glossiness is described a second time under the highlight
    // label, so a reader need not know about the lock to find the value.
    texture(hilight_glossiness_lock ? reflect_glossiness : hilight_glossiness, "hilight_glossiness\n", "float");
    source.printf("reflection_fresnel %i\n", fresnel);
    texture(fresnel_ior, "reflection_ior\n", "float");
    texture(refract_ior, "refraction_ior\n", "float");
    source.printf("reflection_maxdepth %i\n", reflect_depth);
    source.printf("refraction_maxdepth %i\n", refract_depth);
    // The fourth number is a switch, not a colour channel: 0 when the exit colour is on, -1 when
    // it is off.
    source.printf("refraction_exitcolor %f,%f,%f,%f\n", double(refract_exit_color.r), double(refract_exit_color.g),
                  double(refract_exit_color.b), refract_exit_color_on > 0 ? 0.0 : -1.0);
    // The fog block is present only when the frame has fog; its absence is how the text says there
    // is none.
    if (fogOn) {
        source.append("fog\n");
        source.printf("color %f %f %f\n", double(fog_color.r), double(fog_color.g), double(fog_color.b));
    }
    return 1;
}

// The glossiness texture's value into the named variable, turned into the model's parameter:
// a Phong exponent for Phong and Blinn, the Ward roughness otherwise; -1 is a mirror.
void BRDFQuilMtl::emitGlossiness(const char* name, PluginInterface* texture, const char* target,
                                 ShaderSource& source, OCLData& data, bool reflection) {
    // Without a source the variable keeps the -1 it was declared with in the init text, so the
    // material acts as a mirror.
    if (!hasTextureSource(texture)) return;
    const std::string var = gpuVariableName(name, instanceNumber());
    source.indent();
    writeTextureSource(texture, "float", var.c_str(), target, source, data);
    source.deindent();
    const char* v = var.c_str();
    // The two forms differ only in the spaces around the equals sign and mean the same to the
    // kernel.
    if (reflection)
        source.printf("if (%s>1.0f-1e-6f) %s = -1.0f;\n", v, v);
    else
        source.printf("if (%s>1.0f-1e-6f) %s=-1.0f;\n", v, v);
    source.append("else {\n");
    // The test above keeps a glossiness of 1 away from the division. For 0.75, the first form
    // gives 1/0.25^3.5 - 1 = 128 - 1 = 127, a tight exponent, and the second gives 0.25 * 0.25 =
    // 0.0625. The evaluation and ray text pick their formulas by the same brdf_type, so the two
    // choices must change together.
    if (brdf_type == 0 || brdf_type == 1)
        source.printf("  %s=(1.0f/pow(1.0f-%s, 3.5f)-1.0f);\n", v, v);
    else
        source.printf("  %s=(1.0f-%s)*(1.0f-%s);\n", v, v, v);
    source.append("}\n");
}

// Writes the declarations and set-up that the evaluation and ray text rely on. The order matters:
// textures fill the colours, gamma and clamping adjust them, the side and normal are settled, then
// the refracted direction, and last the energy is split between the layers.
int BRDFQuilMtl::emitInitBRDF(const char* target, ShaderSource& source, OCLData& data) {
    const GpuInstanceNumber n = instanceNumber();
    // In these lines %i carries the instance number. Text that embeds a parameter's value, such as
    // the double-sided option, goes through printf instead, with %llu for the instance.
    const ShaderLines lines(source, n, "");
    const std::string diffuseVar = gpuVariableName("diffuseColor_", n), reflectionVar = gpuVariableName("reflectionColor_", n),
                      refractionVar = gpuVariableName("refractionColor_", n), iorVar = gpuVariableName("ior_", n),
                      fresnelVar = gpuVariableName("fresnelIOR_", n);
    source.printf("// Initialize BRDF for plugin %s\n", getPluginName() ? getPluginName() : "");
    lines({"float4 diffuseColor_%i=(float4)(0.5f, 0.5f, 0.5f, 0.0f);\n",
           "float4 reflectionColor_%i = (float4)(0.f,0.f,0.f,0.f);\n",
           "float4 refractionColor_%i = (float4)(0.f,0.f,0.f,0.f);\n",
           "float traceReflection_%i = 1.0f; // TODO: set from the material properties\n",
           "float4 refractNormal_%i;\n", "float ior_%i=1.6f;\n"});
    // This item writes a value even when the texture is unbound, so the 1.6 just declared is
    // replaced, by 1.0 in that case.
    emitShaderSource("getRefractionIOR", iorVar.c_str(), target, source, data);
    // Starts from the refraction IOR, so it has to follow the line that sets it. Only an unlocked
    // Fresnel IOR with a texture source overrides it; every other case reflects with the
    // refraction value.
    source.printf("float %s = ior_%llu;\n", fresnelVar.c_str(), n);
    if (!fresnel_ior_lock && hasTextureSource(fresnel_ior)) {
        source.indent();
        writeTextureSource(fresnel_ior, "float", fresnelVar.c_str(), "OCL", source, data);
        source.deindent();
    }
    emitShaderSource("getDiffuseColor", diffuseVar.c_str(), target, source, data);
    emitShaderSource("getReflectionColor", reflectionVar.c_str(), target, source, data);
    emitShaderSource("getRefractionColor", refractionVar.c_str(), target, source, data);

    // One list drives both loops below, so the gamma and the clamp cover the same three colours.
    const std::string* colors[3] = {&diffuseVar, &reflectionVar, &refractionVar};
    // Tested in the kernel at run time, unlike the clamp below, which is decided when the text is
    // written. The exponent here is fixed at 2.2 and does not come from the render settings.
    source.append("if (renderData->linearWorkflow) {\n");
    source.append("  float gamma=2.2f;\n");
    for (const std::string* c : colors) source.printf("  pow_color(&%s, gamma);\n", c->c_str());
    source.append("}\n");
    // Comes after the gamma, so the limit applies to the final colours. A GI ray gets 0.95 per
    // channel in place of 1.0.
    if (clampColors) {
        source.append("  {\n");
        source.append("    float fmax=checkRayFlag(rayState, RT_GI)? 0.95f : 1.0f;\n");
        for (const std::string* c : colors) source.printf("    clamp_color(&%s, fmax);\n", c->c_str());
        source.append("  }\n");
    }

    lines({"int backSide_%i=backSide;\n",
           "int hasRefraction_%i=max(refractionColor_%i.x, max(refractionColor_%i.y, refractionColor_%i.z))>1e-6f;\n"});
    // A refractive surface is not treated as double sided, because its back is where rays leave
    // the medium and the side must stay known.
    source.printf("int doubleSided_%llu=(%i && !hasRefraction_%llu);\n", n, option_double_sided, n);
    // realBack keeps the side as hit, before any flip. backSide is inverted last, since the flip
    // is decided from it. On a double-sided back hit nrmMult is -1, both normals turn and backSide
    // ends up false, so the back-side test further down does not remove the reflection. Both
    // glossiness values start as mirrors.
    lines({"int realBack_%i=backSide_%i;\n",
           "int flipNormal_%i=(backSide_%i && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_%i));\n",
           "float nrmMult_%i=(flipNormal_%i? -1.0f : 1.0f);\n", "float4 normal_%i=nrmMult_%i*normal;\n",
           "float4 gnormal_%i=nrmMult_%i*rayState->rayHitGeomNormal;\n",
           "if (flipNormal_%i) backSide_%i=!backSide_%i;\n", "float hilightGlossiness_%i=-1.0f;\n",
           "float reflectGlossiness_%i=-1.0f;\n"});

    emitGlossiness("reflectGlossiness_", reflect_glossiness, target, source, data, true);
    // The copy is made after the conversion, so the highlight receives the finished exponent or
    // roughness and must not be converted again.
    if (hilight_glossiness_lock)
        lines({"hilightGlossiness_%i=reflectGlossiness_%i;\n"});
    else
        emitGlossiness("hilightGlossiness_", hilight_glossiness, target, source, data, false);

    lines({"float4 refractDir_%i;\n", "int internalReflection_%i=false;\n", "float fresnelCoeff_%i=1.0f;\n"});
    // The refracted direction is also an input to the Fresnel term, so it is computed when either
    // needs it. Otherwise the direction goes straight in along the negated normal and internal
    // reflection is off.
    source.printf("if (hasRefraction_%llu || %i!=0) {\n", n, fresnel);
    lines({"  refractDir_%i=getRefractDir(viewDir, normal_%i, ior_%i, &internalReflection_%i);\n", "} else {\n",
           "  internalReflection_%i=false;\n", "  refractDir_%i=-normal_%i;\n", "}\n"});

    // On total internal reflection nothing can pass, so the refraction colour moves to the
    // reflection, which becomes a mirror, and fresnelCoeff stays at 1.
    lines({"if (internalReflection_%i) {\n", "  reflectionColor_%i=refractionColor_%i;\n",
           "  refractionColor_%i=(float4)(0.0f, 0.0f, 0.0f, 0.0f);\n", "  reflectGlossiness_%i=-1.0f;\n",
           "  hilightGlossiness_%i=-1.0f;\n", "} else {\n"});
    source.printf("  if (backSide_%llu && %i==0) fresnelCoeff_%llu=0.0f;\n", n, option_reflect_on_back, n);
    // The parameter is written into the text as a number. With fresnel at 0 the branch reads "else
    // if (0)" and the coefficient keeps its 1.
    source.printf("  else if (%i) {\n", fresnel);
    source.printf("    fresnelCoeff_%llu=getFresnel(viewDir, normal_%llu, refractDir_%llu, %s);\n", n, n, n,
                  fresnelVar.c_str());
    lines({"  }\n", "}\n"});

    // Each layer takes from what the layers before it leave, so the order cannot change. With
    // reflection 0.5, coefficient 0.4, refraction 0.5 and diffuse 1: reflection is 0.2, refraction
    // 0.5 * 0.8 = 0.4 and diffuse 1 - 0.2 - 0.4 = 0.4, which adds up to 1.
    lines({"reflectionColor_%i*=fresnelCoeff_%i;\n", "float4 ones_%i=(float4)(1.f,1.f,1.f,0.f);\n",
           "refractionColor_%i *= (ones_%i-reflectionColor_%i);\n",
           "diffuseColor_%i *= (ones_%i-reflectionColor_%i-refractionColor_%i);\n"});
    return 1;
}

// Writes the response to one light sample: the diffuse part, then the highlight of the chosen
// model. Each is weighted by the squared light probability over the sum of both squared
// probabilities, so that light samples and sampled rays can share the same light without counting
// it twice.
int BRDFQuilMtl::emitEvalBRDF(const char* resultVar, ShaderSource& source) {
    const ShaderLines lines(source, instanceNumber(), resultVar);
    source.printf("// Eval BRDF for plugin %s\n", getPluginName() ? getPluginName() : "");
    // The diffuse part assigns the result and the highlight adds to it, so this must come first.
    // For cs = 0.5 the probability term is 1; with probLightSqr also 1 the weight is one half and
    // k falls from 0.5 to 0.25.
    lines({"{\n", "  float cs=max(0.0f, dot(normal_%i, lightDir));\n", "  float k=cs;\n",
           "  float probReflectionSqr=2.0f*cs;\n", "  probReflectionSqr*=probReflectionSqr;\n",
           "  k*=probLightSqr/(probReflectionSqr+probLightSqr);\n", "  %s=diffuseColor_%i*k*lightAmount;\n", "}\n"});
    // A mirror, at -1, fails the first test and gets no highlight from lights. The highlight is
    // also dropped on a path flagged as no-specular, and on a GI path when reflectCaustics is off.
    lines({"int checkFlags_%i=RT_PATH_NOSPECULAR;\n", "checkFlags_%i|=(reflectCaustics? 0 : RT_PATH_GI);\n",
           "if (hilightGlossiness_%i>=0.0f && RAY_STATE_GET_FLAG(checkFlags_%i)==0) {\n", "  Matrix33 nm;\n",
           "  makeNormalMatrixM(normal_%i, &nm, rayState->rayHitEdge1);\n", "  matInvertSelf( &nm );\n"});
    // Each of the three branches ends with exactly one block still open, which the shared closing
    // text after them ends. A new model has to do the same. For Phong, a light exactly in the
    // mirror direction with exponent 127 gives k = 128 before weighting.
    if (brdf_type == 0) {
        lines({"  float4 reflectDir=viewDir-2.0f*normal_%i*dot(normal_%i, viewDir);\n",
               "  float cs=dot(reflectDir, lightDir);\n", "  if (cs>1e-6f) {\n",
               "    float k=pow(cs, hilightGlossiness_%i)*(hilightGlossiness_%i+1.0f);\n",
               "    float probReflectionSqr=k*k;\n", "    k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
               "    %s+=reflectionColor_%i*(k*0.5f)*lightAmount;\n"});
    } else if (brdf_type == 1) {
        // hn is the half vector in the normal's frame, so its z is the cosine to the normal; it is
        // capped at 1 against rounding. The test on cs guards the division. Seen and lit straight
        // along the normal, cs is 2, and exponent 127 gives k = 128 * 0.5 / 2 = 32.
        lines({"  float4 hw=lightDir-viewDir;\n", "  float4 hn=matPostMultVec( &nm, hw );\n", "  hn=normalize(hn);\n",
               "  float cs1=hn.z;\n", "  if (cs1>1e-6f) {\n", "    if (cs1>1.0f) cs1=1.0f;\n",
               "    float cs=-2.0f*dot(normalize(hw), viewDir);\n", "    if (cs>1e-6f) {\n",
               "      float k=pow(cs1, hilightGlossiness_%i)*(hilightGlossiness_%i+1.0f)*0.5f/cs;\n",
               "      float probReflectionSqr=k*k;\n", "      k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
               "      %s+=reflectionColor_%i*(k*0.5f)*lightAmount;\n", "    }\n"});
    } else {
        // The three cosine tests keep the square root and the divisions away from zero at grazing
        // angles. With all cosines 1 and roughness 0.0625 the exponential is 1, divd is 0.125 and
        // k is 8.
        lines({"  float cs=dot(lightDir, normal_%i);\n", "  if (cs>1e-3f) {\n",
               "    float cs1=-dot(viewDir, normal_%i);\n", "    if (cs1>1e-3f) {\n",
               "      float4 h=normalize(lightDir-viewDir);\n", "      float cosh=dot(h, normal_%i);\n",
               "      if (cosh>1e-3f) {\n", "        float tanhSqr=(1.0f/(cosh*cosh)-1.0f);\n",
               "        float divd=sqrt(cs1*cs)*2.0f*hilightGlossiness_%i;\n",
               "        float k=(exp(-tanhSqr/hilightGlossiness_%i)/divd);\n", "        float probReflectionSqr=k*k;\n",
               "        k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
               "        %s+=reflectionColor_%i*(k*0.5f)*lightAmount;\n", "      }\n", "    }\n"});
    }
    // Closes the block the branch left open, then the highlight. The light is cleared last, once
    // both parts have used it, so it cannot be added again by text that follows.
    lines({"  }\n", "}\n", "lightAmount=(float4)(0.0f, 0.0f, 0.0f, 0.0f);\n"});
    return 1;
}

// Writes the choice of at most one continuation ray. A single number t picks reflection,
// refraction, a diffuse bounce or the end of the path, in proportion to the largest channel of
// each colour. The result variable becomes true when a ray was set up and false otherwise.
int BRDFQuilMtl::emitTraceForward(const char* resultVar, ShaderSource& source) {
    const ShaderLines lines(source, instanceNumber(), resultVar);
    source.printf("// Generate rays for plugin %s\n", getPluginName() ? getPluginName() : "");
    source.append("{\n");
    source.indent();
    // Turns the three strengths into probabilities. Strengths 0.2, 0.4 and 0.2 sum to 0.8: at
    // depth 0 they become 0.25, 0.5 and 0.25, while deeper the sum is raised to 1 and they stay as
    // they are, leaving a 0.2 chance that the path ends. A sum near zero deactivates the ray and
    // returns before the division.
    lines({"float maxD=1.0f;\n", "float maxR=1.0f;\n", "float maxT=1.0f;\n",
           "maxR = max(reflectionColor_%i.x, max(reflectionColor_%i.y, reflectionColor_%i.z));\n",
           "maxT = max(refractionColor_%i.x, max(refractionColor_%i.y, refractionColor_%i.z));\n",
           "maxD = max(diffuseColor_%i.x, max(diffuseColor_%i.y, diffuseColor_%i.z));\n",
           "if (RAY_STATE_GET_FLAG(RT_PATH_GI)!=0) {\n", "  if (!reflectCaustics) maxR=0.0f;\n",
           "  if (!refractCaustics) maxT=0.0f;\n", "}\n",
           "float componentsSum = maxR+maxT+maxD; // max(R+T+G, 1.0f);\n",
           "if (RAY_STATE_DEPTH>0) componentsSum=max(1.0f, componentsSum);\n", "if( componentsSum < 1e-8f ) \n", "{\n",
           "\tRAY_STATE_SET_FLAG(RT_INACTIVE);\n", "\treturn;\n", "}\n",
           "const float componentsLen = 1.0f / componentsSum;\n", "maxR *= componentsLen;\n",
           "maxT *= componentsLen;\n", "maxD *= componentsLen;\n", "float t = RAY_STATE_PATH_CHOOSER;\n"});

    // Reflection.
    lines({"if( t < maxR )\n", "{\n", "  if (RAY_STATE_DEPTH>=renderData->numBounces) {\n", "    %s=false;\n",
           "  } else {\n"});
    source.indent();
    // The branches below read uv and assign reflectDir and probRaySqr without declaring them, so
    // this text must come before them.
    writeReflectRayStart(lines);
    if (brdf_type == 0) {
        // getSpecularDirEx hands back the probability of its direction, which is squared here
        // because the weights work on squares.
        lines({"    float4 rdir = getReflectDir(viewDir, normal_%i);\n", "    Matrix33 nm;\n",
               "    makeNormalMatrixM( normal, &nm, rayState->rayHitEdge1 );\n",
               "    float4 ndir=getSpecularDirEx(uv.x, uv.y, reflectGlossiness_%i, &probRaySqr);\n",
               "    probRaySqr*=probRaySqr;\n", "\treflectDir = matPostMultVec( &nm, ndir );\n"});
    } else if (brdf_type == 1) {
        // Samples a half vector and mirrors the view about it: looking straight down the normal
        // with h on it, cs is 2 and -n + 2n gives n. The probability has the same form as the
        // Blinn k in the evaluation text, and the two must stay matched for the weights to
        // balance.
        lines({"    Matrix33 nm;\n", "    makeNormalMatrixM(normal_%i, &nm, rayState->rayHitEdge1);\n",
               "    float4 nn=getSpecularDir(uv.x, uv.y, reflectGlossiness_%i);\n",
               "    float4 h=normalize(matPostMultVec( &nm, nn ));\n", "    float cs=-2.0f*dot(h, viewDir);\n",
               "    probRaySqr=pow(nn.z, reflectGlossiness_%i)*(reflectGlossiness_%i+1.0f)*0.5f/fabs(cs);\n",
               "    probRaySqr*=probRaySqr;\n", "    reflectDir=viewDir+cs*h;\n"});
    } else {
        // Inverts the Ward exponential: the squared tangent is roughness times k, so uv.x = 0 puts
        // the half vector on the normal. As exp(-k) equals 1 - uv.x, the probability matches the
        // one in the evaluation text. At grazing angles 1e18 replaces a division by almost zero.
        // The inner t hides the path chooser only inside this block.
        lines({"    Matrix33 nm;\n", "    makeNormalMatrixM(normal_%i, &nm, rayState->rayHitEdge1);\n",
               "    float k=-log(1.0f-uv.x);\n", "    if (k>=0.0f) {\n",
               "      float thetaCos=sqrt(1.0f/(reflectGlossiness_%i*k+1.0f));\n",
               "      float4 hn=getSphereDir(thetaCos, uv.y);\n", "      float4 hw=normalize(matPostMultVec(&nm, hn));\n",
               "      reflectDir=getReflectDir(viewDir, hw);\n", "      float cs=dot(reflectDir, normal_%i);\n",
               "      float cs1=-dot(viewDir, normal_%i);\n", "      float t=cs*cs1;\n",
               "      if (t<1e-6f) probRaySqr=1e18f;\n", "      else {\n",
               "        float divd=sqrt(t)*2.0f*reflectGlossiness_%i;\n", "        probRaySqr=(1.0f-uv.x)/divd;\n",
               "        probRaySqr*=probRaySqr;\n", "      }\n", "    }\n"});
    }
    // The first brace ends a block that the shared start opened, not one of the branches. A
    // direction below the geometric surface yields no ray. Dividing the colour by maxR makes up
    // for how often this branch is taken, and the chooser is stretched back to 0..1 for the next
    // hit: t = 0.1 with maxR = 0.25 becomes 0.4.
    lines({"  }\n", "  if (dot(gnormal_%i, reflectDir)<1e-6f) {\n", "    %s=0;\n", "  } else {\n",
           "    int flags=(reflectCaustics? 0 : RT_PATH_NOSPECULAR);\n",
           "    makeSpawnedRay(rayState, RT_REFLECTION | RT_PATH_REFLECTION | RT_SHADED_PER_ITER | flags, reflectDir, "
           "0.0f, 1e18f);\n",
           "    RAY_STATE_DEPTH+=1.0f;\n", "    rayState->rayMultResult *= reflectionColor_%i/maxR;\n",
           "    RAY_STATE_PATH_CHOOSER/=maxR;\n", "    rayState->rayMiscParams3.y=probRaySqr;\n", "    %s=1;\n",
           "  }\n"});
    source.deindent();
    lines({"  }\n", "}\n"});

    // Refraction.
    lines({"else if( t < (maxR+maxT) )\n", "{\n", "  if (RAY_STATE_DEPTH>=renderData->numBounces) {\n", "    %s=false;\n",
           "  } else {\n",
           "    makeSpawnedRay(rayState, RT_REFRACTION | RT_PATH_REFRACTION | RT_SHADED_PER_ITER, refractDir_%i, 0.0f, "
           "1e18f);\n",
           "    RAY_STATE_DEPTH+=1.0f;\n", "    rayState->rayMultResult *= refractionColor_%i/maxT;\n",
           "    RAY_STATE_PATH_CHOOSER=(t-maxR)/maxT;\n"});
    // Sits inside the still open block of the spawned ray. In a weight of the form used by the
    // evaluation text, a squared probability of 1e18 swamps an ordinary light probability.
    if (!refract_affect_shadows) lines({"    rayState->rayMiscParams3.y=1e18f;\n"});
    lines({"    %s=1;\n", "  }\n", "}\n"});

    // Diffuse bounce.
    lines({"else if( t < (maxR+maxT+maxD) )\n", "{\n", "  if (RAY_STATE_GI_DEPTH>=renderData->numGIBounces) {\n",
           "    %s=false;\n", "  } else {\n"});
    source.indent();
    // The bounce counts towards both depths, but its limit is the separate GI one. Its
    // probability, twice the cosine, is the same as the diffuse one in the evaluation text. The
    // chooser drops the two ranges before it: t = 0.8 with 0.25, 0.5 and 0.25 becomes 0.05 / 0.25
    // = 0.2.
    lines({"  float4 rayMiscParams2 = rayState->rayMiscParams2;\n", "  int seed = (int) RAY_STATE_SEED;\n",
           "  int currentDepth = (int) RAY_STATE_DEPTH;\n", "  int traceIndex = (int) RAY_STATE_TRACE_INDEX;\n",
           "  float2 uv=nmcFast2_cl(seed, traceIndex, currentDepth, 0, prms0, prms1);\n", "  Matrix33 nm;\n",
           "  makeNormalMatrixM(normal_%i, &nm, rayState->rayHitEdge1);\n", "  float4 ndir=getDiffuseDir(uv.x, uv.y);\n",
           "  float4 dir = matPostMultVec( &nm, ndir );\n",
           "  makeSpawnedRay(rayState, RT_GI | RT_PATH_GI | RT_SHADED_PER_ITER, dir, 0.0f, 1e18f);\n",
           "  RAY_STATE_DEPTH+=1.0f;\n", "  RAY_STATE_GI_DEPTH+=1.0f;\n", "  if( dot(gnormal_%i, dir ) < 1e-6f ) {\n",
           "    %s=false;\n", "  } else {\n", "    float probRay = 2.0f * dot( dir, normal_%i );\n",
           "    rayState->rayMiscParams3.y = probRay*probRay;\n",
           "    rayState->rayMultResult *= diffuseColor_%i/maxD;\n", "    RAY_STATE_PATH_CHOOSER=(t-maxR-maxT)/maxD;\n",
           "    %s=true;\n", "  }\n"});
    source.deindent();
    lines({"  }\n", "}\n"});

    // Reached when t lies beyond all three ranges, which is how a path past the first hit ends
    // early.
    lines({"else\n", "{\n", "  %s=false;\n", "}\n"});
    source.deindent();
    source.append("}\n");
    return 1;
}

}  // namespace QUtils
