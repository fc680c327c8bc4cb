/*
 * Writes a glossy reflection as text, either as a material description or as OpenCL code, in a
 * Blinn or a Ward form. emit picks the writer, and emitInit calls emit again for the colours and
 * then converts both glossiness values for the lobe formulas. The initBRDF text declares the
 * variables that the evalBRDF and traceForward texts read, so it has to come first. evalBRDF
 * weighs light samples with the same lobe density that traceForward stores in its rays, so the two
 * formulas must change together. Blinn can also pass a ray on through its transparency, Ward only
 * reflects.
 */
#include "materials/brdfs/glossy/GlossyShaderSource.h"

#include <cstring>
#include <string>

#include "materials/main/core/RTMtlInterface.h"
#include "materials/main/core/ShaderLines.h"

namespace QUtils {

namespace {

// Neither string may be null; emit rules that out first.
bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

int GlossyShaderSource::emit(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                             OCLData& data) const {
    // All three strings are required, even for the description, which uses only the target.
    if (!item || !resultVar || !target) return 0;
    if (is(target, "MaterialDescriptor")) return emitDescriptor(target, source, data);
    if (is(item, "getReflectionColor")) return emitColor(true, resultVar, source, data);
    if (is(item, "getTransparencyColor")) return emitColor(false, resultVar, source, data);
    if (is(item, "initBRDF")) return emitInit(target, source, data);
    if (is(item, "evalBRDF")) return emitEval(resultVar, source);
    if (is(item, "traceForward")) return emitTrace(resultVar, source);
    return 0;
}

// --- Material description ------------------------------------------------------------------

void GlossyShaderSource::emitDescriptorGlossiness(const char* label, float value, TextureFloatInterface* texture,
                                                  float mult, const char* target, ShaderSource& source,
                                                  OCLData& data) const {
    const bool gpu = hasTextureSource(texture);
    // Blinn always writes the plain value and adds a usable texture as a second entry under the
    // same label. Ward writes one or the other, and nothing for a texture without shader source.
    if (model == Blinn || !texture) {
        source.printf("%s\n", label);
        source.printf("float %f\n", double(value));
    }
    if (!gpu) return;
    source.printf("%s\n", label);
    writeTextureSource(texture, "float", "", target, source, data);
    if (model == Blinn) source.printf("bitmap_mult %f\n", double(mult));
}

int GlossyShaderSource::emitDescriptor(const char* target, ShaderSource& source, OCLData& data) const {
    const Color& t = reflective.transparency;
    // Both models share the blocks below but write them in a different order, hence the lambdas.
    // Ward's depth goes out with these flags, Blinn's after its reflection block.
    auto flags = [&source](bool withDepth, int depth) {
        source.printf("lock_glossiness %i\n", 0);
        source.printf("affect_shadows %i\n", 0);
        source.printf("double_sided %i\n", 0);
        source.printf("reflect_on_backside %i\n", 0);
        source.printf("clamp_colors %i\n", 1);
        if (withDepth) source.printf("reflection_maxdepth %i\n", depth);
    };
    auto reflection = [&] {
        source.append("reflection\n");
        // The transparency goes out as it is and invert_color marks it as inverted, for the
        // texture too. emitColor, by contrast, does the subtraction itself.
        source.printf("color %f %f %f\n", double(t.r), double(t.g), double(t.b));
        source.append("invert_color\n");
        if (hasTextureSource(reflective.transparency_tex)) {
            writeTextureSource(reflective.transparency_tex, "color", "", target, source, data);
            source.printf("bitmap_mult %f\n", double(reflective.transparency_tex_mult));
        }
    };
    const char* hilight = "hilight_glossiness";
    const char* reflect = "reflection_glossiness";
    if (model == Blinn) {
        flags(false, 0);
        source.printf("brdf_type %i\n", 1);
        emitDescriptorGlossiness(hilight, glossy.hilightGlossiness, glossy.hilightGlossiness_tex,
                                 glossy.hilightGlossiness_tex_mult, target, source, data);
        emitDescriptorGlossiness(reflect, glossy.reflectionGlossiness, glossy.reflectionGlossiness_tex,
                                 glossy.reflectionGlossiness_tex_mult, target, source, data);
        reflection();
        source.printf("reflection_maxdepth %i\n", reflective.trace_depth);
    } else {
        reflection();
        emitDescriptorGlossiness(reflect, glossy.reflectionGlossiness, glossy.reflectionGlossiness_tex,
                                 glossy.reflectionGlossiness_tex_mult, target, source, data);
        flags(true, reflective.trace_depth);
        source.printf("brdf_type %i\n", 2);
        emitDescriptorGlossiness(hilight, glossy.hilightGlossiness, glossy.hilightGlossiness_tex,
                                 glossy.hilightGlossiness_tex_mult, target, source, data);
    }
    return 1;
}

// --- Colours -------------------------------------------------------------------------------

// The reflection colour is 1 - transparency, the transparency colour the transparency itself.
int GlossyShaderSource::emitColor(bool inverted, const char* resultVar, ShaderSource& source, OCLData& data) const {
    const char* item = inverted ? "getReflectionColor" : "getTransparencyColor";
    TextureInterface* texture = reflective.transparency_tex;
    const bool gpu = hasTextureSource(texture);
    // Returns before anything is written, so the plain transparency does not stand in for the
    // texture and the caller's variable keeps its value.
    if (texture && !gpu) return 0;
    source.printf("// %s %llu: BEGIN \"%s\"\n", className(), n, item);
    if (gpu) {
        source.indent();
        writeTextureSource(texture, "color", resultVar, "OCL", source, data);
        source.deindent();
        // The texture code has just stored the transparency in the result, which is now inverted
        // in place: 0.25 becomes 0.75.
        if (inverted) source.printf("%s = (float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - %s;\n", resultVar, resultVar);
    } else {
        Color c = reflective.transparency;
        if (inverted) c = Color(1.0f, 1.0f, 1.0f) - c;
        source.printf("%s = (float4)( %f, %f, %f, 0.0f );\n", resultVar, double(c.r), double(c.g), double(c.b));
    }
    source.printf("// %s %llu: END \"%s\"\n", className(), n, item);
    return 1;
}

// --- initBRDF ------------------------------------------------------------------------------

void GlossyShaderSource::emitGlossiness(bool reflection, const char* target, ShaderSource& source,
                                        OCLData& data) const {
    // Assigns to a variable that emitInit has already declared, so it must run after those
    // declarations.
    const std::string var = gpuVariableName(reflection ? "reflectGlossiness_" : "hilightGlossiness_", n);
    TextureFloatInterface* texture = reflection ? glossy.reflectionGlossiness_tex : glossy.hilightGlossiness_tex;
    if (!texture) {
        source.printf("%s = %f;\n", var.c_str(), double(reflection ? glossy.reflectionGlossiness : glossy.hilightGlossiness));
    } else if (hasTextureSource(texture)) {
        source.indent();
        writeTextureSource(texture, "float", var.c_str(), target, source, data);
        source.deindent();
    }
    const ShaderLines lines(source, n, "");
    // A glossiness within 1e-6 of 1 becomes -1, the mark for a perfect mirror. It keeps the Blinn
    // formula below from dividing by zero, and evalBRDF draws no highlight for a negative value.
    if (reflection)
        lines({"if (reflectGlossiness_%i>1.0f-1e-6f) reflectGlossiness_%i = -1.0f;\n", "else {\n"});
    else
        lines({"if (hilightGlossiness_%i>1.0f-1e-6f) hilightGlossiness_%i=-1.0f;\n", "else {\n"});
    // Blinn turns glossiness into an exponent that grows with sharpness: 0.8 gives 1 / 0.2^3.5 -
    // 1, about 278.5, and 0 gives 0. Ward turns it into a squared roughness that shrinks: 0.8
    // gives 0.2 * 0.2 = 0.04, and 0 gives 1.
    if (model == Blinn)
        source.printf("  %s=(1.0f/pow(1.0f-%s, 3.5f)-1.0f);\n", var.c_str(), var.c_str());
    else
        source.printf("  %s=(1.0f-%s)*(1.0f-%s);\n", var.c_str(), var.c_str(), var.c_str());
    source.append("}\n");
}

int GlossyShaderSource::emitInit(const char* target, ShaderSource& source, OCLData& data) const {
    const ShaderLines lines(source, n, "");
    const std::string reflectionVar = gpuVariableName("reflectionColor_", n), transparencyVar = gpuVariableName("transparencyColor_", n);
    source.printf("//%s::initBRDF()\n", className());
    source.printf("// Initialize BRDF for plugin %s\n", name);
    // Declared for Blinn alone, since its evalBRDF and traceForward texts are the ones that read a
    // transparency colour.
    if (model == Blinn) source.printf("float4 %s = (float4)(0.f,0.f,0.f,0.f);\n", transparencyVar.c_str());
    lines({"float4 reflectionColor_%i = (float4)(0.f,0.f,0.f,0.f);\n"});
    // The result is ignored: if the texture has no shader source, the colour stays at the zero it
    // was declared with.
    emit("getReflectionColor", reflectionVar.c_str(), target, source, data);
    if (model == Blinn) {
        emit("getTransparencyColor", transparencyVar.c_str(), target, source, data);
        source.printf("%s = %s * ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s);\n", reflectionVar.c_str(),
                      reflectionVar.c_str(), transparencyVar.c_str());
    }
    // The gamma acts on the finished reflection colour. With hasRefraction and doubleSided fixed
    // at 0, a back side flips its normal only for transparent shadow rays. Both glossiness
    // variables are declared last, ready for emitGlossiness to assign.
    lines({"if (renderData->linearWorkflow) {\n", "  float gamma=2.2f;\n", "  pow_color(&reflectionColor_%i, gamma);\n",
           "}\n", "int backSide_%i=backSide;\n", "int hasRefraction_%i=0;\n", "int doubleSided_%i=0;\n",
           "int realBack_%i=backSide_%i;\n",
           "int flipNormal_%i=(backSide_%i && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_%i));\n",
           "float nrmMult_%i=(flipNormal_%i? -1.0f : 1.0f);\n", "float4 normal_%i=nrmMult_%i*normal;\n",
           "float4 gnormal_%i=nrmMult_%i*rayState->rayHitGeomNormal;\n", "if (flipNormal_%i) backSide_%i=!backSide_%i;\n",
           "float hilightGlossiness_%i=-1.0f;\n", "float reflectGlossiness_%i=-1.0f;\n"});
    // Reflection and highlight glossiness are converted separately: traceForward samples with the
    // first, evalBRDF shades lights with the second.
    emitGlossiness(true, target, source, data);
    emitGlossiness(false, target, source, data);
    return 1;
}

// --- evalBRDF ------------------------------------------------------------------------------

int GlossyShaderSource::emitEval(const char* resultVar, ShaderSource& source) const {
    const ShaderLines lines(source, n, resultVar);
    source.printf("//%s::evalBRDF()\n", className());
    source.printf("// Eval BRDF for plugin %s\n", name);
    // The highlight is skipped on paths that carry any of these flags. Blinn sets reflectCaustics
    // to 1, so its GI paths keep the highlight; Ward uses the value it finds and adds the GI flag
    // when that is 0.
    lines({"int checkFlags_%i=RT_PATH_NOSPECULAR;\n"});
    if (model == Blinn) lines({"reflectCaustics=1;\n"});
    // The inverted normal matrix takes vectors into the local frame, where z is the cosine to the
    // normal. traceForward uses the same matrix without inverting it, to go the other way.
    lines({"checkFlags_%i|=(reflectCaustics? 0 : RT_PATH_GI);\n",
           "if (hilightGlossiness_%i>=0.0f && RAY_STATE_GET_FLAG(checkFlags_%i)==0) {\n", "  Matrix33 nm;\n",
           "  makeNormalMatrixM(normal_%i, &nm, rayState->rayHitEdge1);\n", "  matInvertSelf( &nm );\n"});
    if (model == Blinn) {
        // viewDir points towards the surface, so lightDir - viewDir is the half vector. Its z in
        // the local frame is clamped to 1 and raised to the exponent; cs is twice the cosine
        // between half vector and viewer and must be positive because it divides. The light's
        // share is probLightSqr / (k*k + probLightSqr), the power heuristic of multiple importance
        // sampling: k = 3 against probLightSqr = 1 leaves 0.1 of k. The light is dimmed by the
        // transparency last, so the highlight sees it at full strength.
        lines({"  float4 hw=lightDir-viewDir;\n", "  float4 hn=matPostMultVec( &nm, hw );\n", "  hn=normalize(hn);\n",
               "  float cs1=hn.z;\n", "  if (cs1>1e-6f) {\n", "    if (cs1>1.0f) cs1=1.0f;\n",
               "    float cs=-2.0f*dot(normalize(hw), viewDir);\n", "    if (cs>1e-6f) {\n",
               "      float k=pow(cs1, hilightGlossiness_%i)*(hilightGlossiness_%i+1.0f)*0.5f/cs;\n",
               "      float probReflectionSqr=k*k;\n", "      k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
               "      %s+=reflectionColor_%i*(k*0.5f)*lightAmount;\n", "    }\n", "  }\n", "}\n",
               "lightAmount = transparencyColor_%i*lightAmount;\n"});
    } else {
        // Both the light and the viewer must lie above the surface by a cosine of more than 1e-3,
        // which keeps the divisor away from zero. For cosh = 0.9 the squared tangent is 1/0.81 -
        // 1, about 0.235; with a roughness of 0.04 the exponential is about 0.0028, and with cs
        // and cs1 at 0.9 divd is 0.072, so k is about 0.039. The same power heuristic as for Blinn
        // then weighs the light sample.
        lines({"  float cs=dot(lightDir, normal_%i);\n", "  if (cs>1e-3f) {\n", "    float cs1=-dot(viewDir, normal_%i);\n",
               "    if (cs1>1e-3f) {\n", "      float4 h=normalize(lightDir-viewDir);\n",
               "      float cosh=dot(h, normal_%i);\n", "      if (cosh>1e-3f) {\n",
               "        float tanhSqr=(1.0f/(cosh*cosh)-1.0f);\n",
               "        float divd=sqrt(cs1*cs)*2.0f*hilightGlossiness_%i;\n",
               "        float k=(exp(-tanhSqr/hilightGlossiness_%i)/divd);\n", "        float probReflectionSqr=k*k;\n",
               "        k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
               "        %s+=reflectionColor_%i*(k*0.5f)*lightAmount;\n", "      }\n", "    }\n", "  }\n", "}\n",
               "lightAmount = (float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - reflectionColor_%i;\n"});
    }
    return 1;
}

// --- traceForward --------------------------------------------------------------------------

int GlossyShaderSource::emitTrace(const char* resultVar, ShaderSource& source) const {
    const ShaderLines lines(source, n, resultVar);
    source.printf("//%s::traceForward()\n", className());
    source.printf("// Generate rays for plugin %s\n", name);
    // The text sits in its own braces, so its local names cannot clash with those of another
    // instance in the same function.
    source.append("{\n");
    source.indent();
    // Blinn reflects with a probability of one minus the mean transparency, otherwise it takes the
    // pass-on branch written at the end. Ward opens a plain block here because it has no second
    // branch.
    if (model == Blinn)
        lines({"reflectCaustics=1;\n",
               "float transpProbR = (transparencyColor_%i.x + transparencyColor_%i.y + transparencyColor_%i.z) / 3.0f;\n",
               "transpProbR = 1.0f - transpProbR;\n", "if( RAY_STATE_PATH_CHOOSER < (transpProbR) )\n", "{\n"});
    else
        lines({"float maxR=1.0f;\n", "float componentsSum = maxR;\n",
               "if (RAY_STATE_DEPTH>0) componentsSum=max(1.0f, componentsSum);\n", "if( componentsSum < 1e-8f ) \n",
               "{\n", "\tRAY_STATE_SET_FLAG(RT_INACTIVE);\n", "\treturn;\n", "}\n",
               "const float componentsLen = 1.0f / componentsSum;\n", "{\n"});
    // At the bounce limit no ray is spawned and the result is false.
    lines({"  if (RAY_STATE_DEPTH>=renderData->numBounces) {\n", "    %s=false;\n", "  } else {\n"});
    source.indent();
    // The lines below use uv, reflectDir and probRaySqr without declaring them, so this shared
    // start has to come first. It also leaves a block open, which the last line of each model's
    // sampling text closes.
    writeReflectRayStart(lines);
    lines({"    Matrix33 nm;\n", "    makeNormalMatrixM(normal_%i, &nm, rayState->rayHitEdge1);\n"});
    // Blinn picks a half vector around the normal, turns it out of the local frame and mirrors
    // viewDir about it: straight down onto h = (0,0,1) gives cs = 2 and the direction (0,0,1). Its
    // density repeats the k of evalBRDF, then is squared. Ward picks the half vector so that its
    // squared tangent is roughness * k; the lobe's exponential then equals 1 - uv.x, which is why
    // no exp appears. For uv.x = 0.5 and roughness 0.04, thetaCos is about 0.986. A direction at
    // or below the horizon gets the density 1e18.
    if (model == Blinn)
        lines({"    float4 nn=getSpecularDir(uv.x, uv.y, reflectGlossiness_%i);\n",
               "    float4 h=normalize(matPostMultVec( &nm, nn ));\n", "    float cs=-2.0f*dot(h, viewDir);\n",
               "    probRaySqr=pow(nn.z, reflectGlossiness_%i)*(reflectGlossiness_%i+1.0f)*0.5f/fabs(cs);\n",
               "    probRaySqr*=probRaySqr;\n", "    reflectDir=viewDir+cs*h;\n", "  }\n"});
    else
        lines({"    float k=-log(1.0f-uv.x);\n", "    if (k>=0.0f) {\n",
               "      float thetaCos=sqrt(1.0f/(reflectGlossiness_%i*k+1.0f));\n",
               "      float4 hn=getSphereDir(thetaCos, uv.y);\n", "      float4 hw=normalize(matPostMultVec(&nm, hn));\n",
               "      reflectDir=getReflectDir(viewDir, hw);\n", "      float cs=dot(reflectDir, normal_%i);\n",
               "      float cs1=-dot(viewDir, normal_%i);\n", "      float t=cs*cs1;\n",
               "      if (t<1e-6f) probRaySqr=1e18f;\n", "      else {\n",
               "        float divd=sqrt(t)*2.0f*reflectGlossiness_%i;\n", "        probRaySqr=(1.0f-uv.x)/divd;\n",
               "        probRaySqr*=probRaySqr;\n", "      }\n", "    }\n", "  }\n"});
    // A sampled lobe can point into the surface, so the direction is checked against the geometric
    // normal and dropped with result 0. With reflectCaustics at 0 the new ray carries
    // RT_PATH_NOSPECULAR, the flag that evalBRDF tests before it adds a highlight.
    lines({"  if (dot(gnormal_%i, reflectDir)<1e-6f) {\n", "    %s=0;\n", "  } else {\n",
           "    int flags=(reflectCaustics? 0 : RT_PATH_NOSPECULAR);\n",
           "    makeSpawnedRay(rayState, RT_REFLECTION | RT_PATH_REFLECTION | RT_SHADED_PER_ITER | flags, reflectDir, "
           "0.0f, 1e18f);\n",
           "    RAY_STATE_DEPTH+=1.0f;\n"});
    // Blinn divides the weight by the chance of reflecting and stretches the chooser back over 0
    // to 1: at a probability of 0.75, a chooser of 0.3 becomes 0.4. Ward made no random choice, so
    // it leaves the chooser alone.
    if (model == Blinn)
        lines({"    rayState->rayMultResult *= reflectionColor_%i / (transpProbR);\n",
               "    RAY_STATE_PATH_CHOOSER = RAY_STATE_PATH_CHOOSER / (transpProbR);\n"});
    else
        lines({"    rayState->rayMultResult *= reflectionColor_%i/maxR;\n"});
    // The ray takes its squared density along, the counterpart of probReflectionSqr in evalBRDF.
    // Result 1 reports a spawned ray.
    lines({"    rayState->rayMiscParams3.y=probRaySqr;\n", "    %s=1;\n", "  }\n"});
    source.deindent();
    lines({"  }\n", "}\n"});
    // The other outcome of Blinn's choice spawns no ray: result 2 lets the path go on with the
    // rest of the weight. The chooser is shifted and stretched, so 0.9 at a probability of 0.75
    // becomes 0.15 / 0.25 = 0.6.
    if (model == Blinn)
        lines({"else {\n", "    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbR) / (1.0f-transpProbR);\n",
               "    rayState->rayMultResult *= ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - reflectionColor_%i)/(1.0f-transpProbR);\n",
               "  %s=2;\n", "}\n"});
    source.deindent();
    source.append("}\n");
    return 1;
}

}  // namespace QUtils
