/*
 * Writes text for one glass instance: a material description, or pieces of OpenCL code chosen by
 * item name. emit is the single entry, and emitInit calls it again so that the index and both
 * colours are assigned inside the initialisation text. Variable names end in the instance number,
 * which keeps several instances apart in one kernel. The evalBRDF and traceForward texts read
 * variables that the initBRDF text declares, so that text has to come first and in a scope they
 * can see.
 */
#include "materials/brdfs/glass/GlassShaderSource.h"

#include <cstring>

#include "materials/main/core/RTMtlInterface.h"
#include "materials/main/core/ShaderLines.h"

namespace QUtils {

namespace {

// Neither string may be null; emit tests its arguments before it compares them.
bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

// Keeps the name pointer and a reference to the parameters, so both must outlive this object.
GlassShaderSource::GlassShaderSource(GpuInstanceNumber n, const char* name, const GlassParams& params, bool sharp)
    : n(n),
      name(name ? name : ""),
      params(params),
      sharp(sharp),
      transparencyVar(gpuVariableName("transparencyColor_", n)),
      refractionVar(gpuVariableName("refractionColor_", n)),
      iorVar(gpuVariableName("ior_", n)) {}

int GlassShaderSource::emit(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                            OCLData& data) const {
    if (!target) return 0;
    // Tested before sharp, item and resultVar, so the description is available to frosted glass
    // and needs neither an item nor a result variable.
    if (is(target, "MaterialDescriptor")) return emitDescriptor(target, source, data);
    if (!sharp || !item || !resultVar) return 0;
    if (is(item, "initBRDF")) return emitInit(target, source, data);
    if (is(item, "evalBRDF")) return emitEval(source);
    if (is(item, "traceForward")) return emitTrace(resultVar, source);
    if (is(item, "getRefractionColor")) return emitColor(true, resultVar, source, data);
    if (is(item, "getTransparencyColor")) return emitColor(false, resultVar, source, data);
    if (is(item, "getRefractionIOR")) {
        // The f after the number makes it a float literal: 1.55 is written as 1.550000f.
        source.printf("%s=%ff;\n", resultVar, double(params.ior));
        return 1;
    }
    return 0;
}

int GlassShaderSource::emitDescriptor(const char* target, ShaderSource& source, OCLData& data) const {
    const Color& t = params.transparency;
    source.append("refraction\n");
    // The description holds the refraction colour as one minus the transparency: a transparency of
    // 0.25 is written as 0.750000.
    source.printf("color %f %f %f\n", double(1.0f - t.r), double(1.0f - t.g), double(1.0f - t.b));
    // The colour texture takes precedence. If it is set but has no shader source, the transparency
    // texture is not tried in its place.
    TextureInterface* texture = params.color_tex ? params.color_tex : params.transparency_tex;
    if (hasTextureSource(texture)) {
        writeTextureSource(texture, "color", "", target, source, data);
        source.printf("bitmap_mult %f\n", double(params.transparency_tex_mult));
    }
    source.printf("lock_glossiness %i\n", 1);
    source.printf("affect_shadows %i\n", 0);
    source.printf("double_sided %i\n", 0);
    source.printf("reflect_on_backside %i\n", 0);
    source.printf("clamp_colors %i\n", 1);
    if (sharp) source.printf("refraction_maxdepth %i\n", params.trace_depth);
    source.printf("refraction_ior\nfloat %f\n", double(params.ior));
    if (sharp) {
        // No hit exists while the description is written, so the exit texture is read once with an
        // empty context and that one colour stands for the whole surface.
        QuilContext empty;
        const Color exit = params.refract_exit_color ? params.refract_exit_color->getTexColor(empty).color : Color();
        // The fourth number carries the switch: 0 with exit_color_on, -1 without.
        source.printf("refraction_exitcolor %f,%f,%f,%f\n", double(exit.r), double(exit.g), double(exit.b),
                      params.exit_color_on ? 0.0 : -1.0);
    }
    return 1;
}

int GlassShaderSource::emitInit(const char* target, ShaderSource& source, OCLData& data) const {
    source.append("//BRDFGlass::initBRDF()\n");
    source.printf("// Initialize BRDF for plugin %s\n", name);
    const ShaderLines lines(source, n, nullptr);
    // The declarations come before the value items because those write assignments only.
    lines({"float4 refractionColor_%i = (float4)(0.f,0.f,0.f,0.f);\n"});
    source.printf("float4 %s = (float4)(0.f,0.f,0.f,0.f);\n", transparencyVar.c_str());
    lines({"float4 refractNormal_%i;\n", "float ior_%i=1.6f;\n", "float4 refractDir_%i;\n"});
    // The results are ignored on purpose of the zero start values: a colour whose texture has no
    // shader source writes nothing and its variable stays black.
    emit("getRefractionIOR", iorVar.c_str(), target, source, data);
    emit("getRefractionColor", refractionVar.c_str(), target, source, data);
    emit("getTransparencyColor", transparencyVar.c_str(), target, source, data);
    // hasRefraction looks at the largest channel before the transparency is taken out below. A
    // back side flips its normal only for transparent shadow rays or when nothing refracts, so a
    // refracting surface otherwise keeps its outward normal. realBack is copied before backSide is
    // toggled and so keeps the side that was really hit.
    lines({
        "int backSide_%i=backSide;\n",
        "int hasRefraction_%i=max(refractionColor_%i.x, max(refractionColor_%i.y, refractionColor_%i.z))>1e-6f;\n",
        "int doubleSided_%i=(!hasRefraction_%i);\n",
        "int realBack_%i=backSide_%i;\n",
        "int flipNormal_%i=(backSide_%i && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_%i));\n",
        "float nrmMult_%i=(flipNormal_%i? -1.0f : 1.0f);\n",
        "float4 normal_%i=nrmMult_%i*normal;\n",
        "float4 gnormal_%i=nrmMult_%i*rayState->rayHitGeomNormal;\n",
        "if (flipNormal_%i) backSide_%i=!backSide_%i;\n",
    });
    const char* r = refractionVar.c_str();
    // Refraction gets only what the transparency leaves: a colour of 0.8 with a transparency of
    // 0.25 gives 0.8 * 0.75 = 0.6.
    source.printf("%s = %s * ((float4)(1.f,1.f,1.f,0.f) - %s);\n", r, r, transparencyVar.c_str());
    // Without refraction the direction is simply the reversed normal, so refractDir is set in both
    // cases.
    lines({
        "int internalReflection_%i=false;\n",
        "float fresnelCoeff_%i=1.0f;\n",
        "if (hasRefraction_%i) {\n",
        "  refractDir_%i=getRefractDir(viewDir, normal_%i, ior_%i, &internalReflection_%i);\n",
        "} else {\n",
        "  internalReflection_%i=false;\n",
        "  refractDir_%i=-normal_%i;\n",
        "}\n",
        "refractCaustics=1;\n",
    });
    return 1;
}

int GlassShaderSource::emitEval(ShaderSource& source) const {
    // Clear glass adds no highlight to the result; it only dims the light that goes on to what
    // lies beneath.
    source.append("//BRDFGlass::evalBRDF()\n");
    source.printf("lightAmount = %s*lightAmount;\n", transparencyVar.c_str());
    return 1;
}

int GlassShaderSource::emitTrace(const char* resultVar, ShaderSource& source) const {
    const char* t = transparencyVar.c_str();
    source.append("//BRDFGlass::traceForward()\n");
    source.printf("// Generate rays for plugin %s\n", name);
    source.append("{\n");
    source.indent(1);
    // The ray is refracted with a probability of one minus the mean transparency. With a mean of
    // 0.25 that is 0.75: a chooser of 0.3 refracts and is rescaled to 0.3 / 0.75 = 0.4, while 0.9
    // passes on and becomes 0.15 / 0.25 = 0.6. The rescaling lets the same number serve the next
    // choice. Dividing the ray's weight by the probability of the branch keeps the average right.
    source.printf("float transpProbT = (%s.x + %s.y + %s.z) / 3.0f;\n", t, t, t);
    const ShaderLines lines(source, n, resultVar);
    lines({
        "transpProbT = 1.0f - transpProbT;\n",
        "if (RAY_STATE_GET_FLAG(RT_PATH_GI)!=0) {\n",
        "  if (!refractCaustics) transpProbT=0.0f;\n",
        "}\n",
        "float t = RAY_STATE_PATH_CHOOSER;\n",
        "if( t < (transpProbT) )\n",
        "{\n",
        "  if (RAY_STATE_DEPTH>=renderData->numBounces) {\n",
        "    %s=false;\n",
        "  } else {\n",
        "    makeSpawnedRay(rayState, RT_REFRACTION | RT_PATH_REFRACTION | RT_SHADED_PER_ITER, refractDir_%i, 0.0f, 1e18f);\n",
        "    RAY_STATE_DEPTH+=1.0f;\n",
        "    rayState->rayMultResult *= refractionColor_%i/transpProbT;\n",
        "    RAY_STATE_PATH_CHOOSER=(t)/transpProbT;\n",
    });
    // The glossy BRDFs store the squared density of their ray in this same slot. With
    // affect_shadows on, the slot is left as makeSpawnedRay leaves it.
    if (!params.affect_shadows) source.append("    rayState->rayMiscParams3.y=1e18f;\n");
    lines({
        "    %s=1;\n",
        "  }\n",
        "}\n",
        "else {\n",
        "    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbT) / (1.0f-transpProbT);\n",
    });
    // Passing on carries one minus the refraction colour. A transparency of 0 makes the
    // probability 1, so a chooser below 1 does not get here, where the divisor would be 0.
    source.printf("    rayState->rayMultResult *= ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s) * (1.0f/(1.0f-transpProbT));\n",
                  refractionVar.c_str());
    // The result is 1 for a spawned ray, 2 for passing on and false once the bounce limit is
    // reached.
    lines({"  %s=2;\n", "}\n"});
    source.deindent(1);
    source.append("}\n");
    return 1;
}

int GlassShaderSource::emitColor(bool refraction, const char* resultVar, ShaderSource& source, OCLData& data) const {
    TextureInterface* texture = refraction ? params.color_tex : params.transparency_tex;
    const char* item = refraction ? "getRefractionColor" : "getTransparencyColor";
    const bool gpu = hasTextureSource(texture);
    // A texture that cannot be written as shader code is not replaced by the plain colour: nothing
    // is written, and the caller's variable keeps its value.
    if (texture && !gpu) return 0;
    source.printf("// BRDFGlass %llu: BEGIN \"%s\"\n", n, item);
    if (gpu) {
        source.indent(1);
        writeTextureSource(texture, "color", resultVar, "OCL", source, data);
        source.deindent(1);
    } else {
        const Color& c = refraction ? params.color : params.transparency;
        source.printf("%s = (float4)( %f, %f, %f, 0.0f );\n", resultVar, double(c.r), double(c.g), double(c.b));
    }
    source.printf("// BRDFGlass %llu: END \"%s\"\n", n, item);
    return 1;
}

}  // namespace QUtils
