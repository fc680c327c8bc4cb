/*
 * Writes the OpenCL text of the diffuse surface, one requested item at a time. emit picks the
 * writer and returns 0 for a request it cannot serve. The text of initBRDF declares the colour
 * variables and the numbered normals that the evalBRDF and traceForward texts use, so it has to
 * come before them in the kernel. The constructor fixes the variable names, so all three agree on
 * them.
 */
#include "materials/brdfs/diffuse/DiffuseShaderSource.h"

#include <cstring>

#include "materials/main/core/RTMtlInterface.h"
#include "materials/main/core/ShaderLines.h"

namespace QUtils {

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool identifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Keeps the name pointer and a reference to params without copying, so both must outlive this
// object. The variable names are built from this->name, which is never null and is initialised
// before them.
DiffuseShaderSource::DiffuseShaderSource(GpuInstanceNumber n, const char* name, const DiffuseParams& params)
    : n(n),
      name(name ? name : ""),
      params(params),
      diffuseVar(variableName("diffuseColor", this->name, n)),
      transparencyVar(variableName("transparencyColor", this->name, n)) {}

std::string DiffuseShaderSource::variableName(const char* prefix, const char* name, GpuInstanceNumber n) {
    std::string text = std::string(prefix) + "__";
    // Works byte by byte: "wall-2 a" with prefix diffuseColor and n 7 gives
    // diffuseColor__wall_2_a__7. "a-b" and "a_b" both become a_b, and then only the number keeps
    // them apart.
    for (const char* c = name ? name : ""; *c; ++c) text += identifierChar(*c) ? *c : '_';
    return text + "__" + std::to_string(n);
}

int DiffuseShaderSource::emit(const char* item, const char* resultVar, const char* target, ShaderSource& source,
                              OCLData& data) const {
    if (!target) return 0;
    // Tested before the null check below because a descriptor request needs neither item nor
    // resultVar.
    if (is(target, "MaterialDescriptor")) return emitDescriptor(target, source, data);
    if (!item || !resultVar) return 0;
    if (is(item, "initBRDF")) return emitInit(target, source, data);
    if (is(item, "evalBRDF")) return emitEval(resultVar, source);
    if (is(item, "traceForward")) return emitTrace(resultVar, source);
    if (is(item, "getDiffuseColor")) return emitColor(true, resultVar, source, data);
    if (is(item, "getTransparencyColor")) return emitColor(false, resultVar, source, data);
    return 0;
}

int DiffuseShaderSource::emitDescriptor(const char* target, ShaderSource& source, OCLData& data) const {
    const Color& c = params.color;
    source.append("diffuse\n");
    source.printf("color %f %f %f\n", double(c.r), double(c.g), double(c.b));
    if (hasTextureSource(params.colorTex)) {
        writeTextureSource(params.colorTex, "color", "", target, source, data);
        source.printf("bitmap_mult %f\n", double(params.colorTexMult));
    }
    return 1;
}

int DiffuseShaderSource::emitColor(bool diffuse, const char* resultVar, ShaderSource& source, OCLData& data) const {
    TextureInterface* texture = diffuse ? params.colorTex : params.transparencyTex;
    const char* item = diffuse ? "getDiffuseColor" : "getTransparencyColor";
    const bool gpu = hasTextureSource(texture);
    // A texture that has no GPU source makes the item fail before anything is written, rather than
    // falling back to the plain colour.
    if (texture && !gpu) return 0;
    source.printf("// BRDFDiffuse %llu: BEGIN \"%s\"\n", n, item);
    if (gpu) {
        source.indent();
        writeTextureSource(texture, "color", resultVar, "OCL", source, data);
        source.deindent();
    } else {
        const Color& c = diffuse ? params.color : params.transparency;
        source.printf("%s = (float4)( %f, %f, %f, 0.0f );\n", resultVar, double(c.r), double(c.g), double(c.b));
    }
    source.printf("// BRDFDiffuse %llu: END \"%s\"\n", n, item);
    return 1;
}

int DiffuseShaderSource::emitInit(const char* target, ShaderSource& source, OCLData& data) const {
    const char* d = diffuseVar.c_str();
    const char* t = transparencyVar.c_str();
    source.append("//BRDFDiffuse::initBRDF()\n");
    source.printf("// Initialize BRDF for plugin %s\n", name);
    source.printf("float4 %s = (float4)(0.f,0.f,0.f,0.f);\n", t);
    source.printf("float4 %s=(float4)(0.5f, 0.5f, 0.5f, 0.0f);\n", d);
    // The results are ignored on purpose of the defaults above: if a colour cannot be written, the
    // diffuse stays at 0.5 grey or the transparency at 0.
    emit("getDiffuseColor", d, target, source, data);
    emit("getTransparencyColor", t, target, source, data);
    source.printf("%s = %s * ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s);\n", d, d, t);
    source.append("if (renderData->linearWorkflow) {\n");
    source.append("  float gamma=2.2f;\n");
    source.printf("  pow_color(&%s, gamma);\n", d);
    source.append("}\n");
    // doubleSided is fixed at 0, so the normals flip only for transparent shadow rays on the back
    // side. backSide is inverted last, since flipNormal is computed from its old value; realBack
    // keeps that value.
    ShaderLines(source, n, nullptr)({
        "int backSide_%i=backSide;\n",
        "int hasRefraction_%i=0;\n",
        "int doubleSided_%i=0;\n",
        "int realBack_%i=backSide_%i;\n",
        "int flipNormal_%i=(backSide_%i && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_%i));\n",
        "float nrmMult_%i=(flipNormal_%i? -1.0f : 1.0f);\n",
        "float4 normal_%i=nrmMult_%i*normal;\n",
        "float4 gnormal_%i=nrmMult_%i*rayState->rayHitGeomNormal;\n",
        "if (flipNormal_%i) backSide_%i=!backSide_%i;\n",
    });
    return 1;
}

int DiffuseShaderSource::emitEval(const char* resultVar, ShaderSource& source) const {
    source.append("//BRDFDiffuse::evalBRDF()\n");
    source.printf("// Eval BRDF for plugin %s\n", name);
    source.append("{\n");
    // Weights the light sample against the diffuse ray that could have found the same light, using
    // squared probabilities. With cs 0.5 and probLightSqr 1, probReflectionSqr is 1 and k is 0.5 *
    // 1 / (1 + 1) = 0.25. The 2*cs matches the probRay that traceForward stores squared.
    ShaderLines(source, n, resultVar)({
        "  float cs=max(0.0f, dot(normal_%i, lightDir));\n",
        "  float k=cs;\n",
        "  float probReflectionSqr=2.0f*cs;\n",
        "  probReflectionSqr*=probReflectionSqr;\n",
        "  k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
    });
    // Must come before the next statement, which scales lightAmount by the transparency for what
    // lies beyond; the diffuse variable appears there only inside a kernel comment.
    source.printf("  %s=%s*k*lightAmount;\n", resultVar, diffuseVar.c_str());
    source.printf("lightAmount = /*((float4)( 1.0f, 1.0f, 1.0f, 0.0f ) - %s)* */%s*lightAmount;\n",
                  diffuseVar.c_str(), transparencyVar.c_str());
    source.append("lightAmount.w = 0.0f;\n");
    source.append("}\n");
    return 1;
}

// The emitted code sets resultVar to false to stop, 1 for a diffuse bounce and 2 for passing
// through. At the bounce limit it stops before choosing, so the transparent branch ends there too.
int DiffuseShaderSource::emitTrace(const char* resultVar, ShaderSource& source) const {
    const char* d = diffuseVar.c_str();
    const char* t = transparencyVar.c_str();
    const ShaderLines lines(source, n, resultVar);
    source.append("//BRDFDiffuse::traceForward()\n");
    source.append("{\n");
    source.indent();
    lines({"  if (RAY_STATE_GI_DEPTH>=renderData->numGIBounces) {\n", "    %s=false;\n", "  } else {\n"});
    source.indent();
    source.printf("float transpProbD = (%s.x + %s.y + %s.z) / 3.0f;\n", t, t, t);
    // The diffuse branch is chosen with one minus the mean transparency: a mean of 0.25 gives
    // 0.75, so a chooser of 0.3 bounces and 0.9 passes through.
    lines({
        "transpProbD = 1.0f - transpProbD;\n",
        "float t = RAY_STATE_PATH_CHOOSER;\n",
        "if( RAY_STATE_PATH_CHOOSER < transpProbD )\n",
        "{\n",
    });
    source.indent();
    // The direction is drawn around normal_, which can differ from the geometric normal, so one
    // that dips below the real surface is rejected with false. Both depth counters have been
    // raised by then; the transparent branch raises neither.
    lines({
        "  float4 rayMiscParams2 = rayState->rayMiscParams2;\n",
        "  int seed = (int) RAY_STATE_SEED;\n",
        "  int currentDepth = (int) RAY_STATE_DEPTH;\n",
        "  int traceIndex = (int) RAY_STATE_TRACE_INDEX;\n",
        "  float2 uv=nmcFast2_cl(seed, traceIndex, currentDepth, 0, prms0, prms1);\n",
        "  Matrix33 nm;\n",
        "  makeNormalMatrixM(normal_%i, &nm, rayState->rayHitEdge1);\n",
        "  float4 ndir=getDiffuseDir(uv.x, uv.y);\n",
        "  float4 dir = matPostMultVec( &nm, ndir );\n",
        "  makeSpawnedRay(rayState, RT_GI | RT_PATH_GI | RT_SHADED_PER_ITER, dir, 0.0f, 1e18f);\n",
        "  RAY_STATE_DEPTH+=1.0f;\n",
        "  RAY_STATE_GI_DEPTH+=1.0f;\n",
        "  if( dot(gnormal_%i, dir ) < 1e-6f ) {\n",
        "    %s=false;\n",
        "  } else {\n",
        "    float probRay = 2.0f * dot( dir, normal_%i );\n",
        "    rayState->rayMiscParams3.y = probRay*probRay;\n",
    });
    // Dividing by the branch's probability makes up for the times it is not chosen. A chooser of
    // at least 0 that got here is below transpProbD, so the divisor is above 0.
    source.printf("    rayState->rayMultResult *= %s / (transpProbD);\n", d);
    // Stretches the chooser back over 0..1 so that it can be used again: 0.3 / 0.75 = 0.4.
    lines({"    RAY_STATE_PATH_CHOOSER = RAY_STATE_PATH_CHOOSER / (transpProbD);\n", "    %s=1;\n", "  }\n"});
    source.deindent();
    // Here the part above the threshold is stretched instead: (0.9 - 0.75) / 0.25 = 0.6.
    lines({
        "  }\n",
        "else {\n",
        "    RAY_STATE_PATH_CHOOSER = (RAY_STATE_PATH_CHOOSER-transpProbD) / (1.0f-transpProbD);\n",
    });
    source.printf("    rayState->rayMultResult *= ((float4)(1.0f, 1.0f, 1.0f, 0.0f) - %s) / (1.0f-transpProbD);\n", d);
    lines({"  %s=2;\n", "}\n"});
    source.deindent();
    source.append("}\n");
    source.deindent();
    source.append("}\n");
    return 1;
}

}  // namespace QUtils
