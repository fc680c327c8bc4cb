// The main material's OpenCL text, item by item, and its plain-text description: whole texts
// for each reflection model, the instance suffix, the process locale, and a syntax check of the
// items against the core's kernel library.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "MainMaterialScene.h"
#include "core/tests/CommaLocale.h"
#include "core/tests/material/MaterialKernelCheck.h"

namespace {

using namespace QUtils;
using quiltest::MainMaterial;

// Lines at an indentation level (two spaces a level, as the core's ShaderSource writes them).
std::string at(int level, std::initializer_list<const char*> lines) {
    // The indent goes before each literal, and the literals bring their own newlines and any
    // deeper indent: "  if" at level 2 ends up six spaces in. A literal that starts with a tab
    // keeps it after the spaces.
    std::string text;
    for (const char* line : lines) text += std::string(size_t(2 * level), ' ') + line;
    return text;
}

// One material with a known answer for each parameter that initBRDF writes. Diffuse, reflection
// and glossiness are textures with GPU text of their own, while refraction and IOR are plain
// values, so the expected texts cover both ways of writing a number. A test sets any further
// parameters, calls m.begin(), and then asks for items.
struct GPUMaterial {
    explicit GPUMaterial(int brdfType) {
        m.set("brdf_type", ParamItem::fromInt(brdfType));
        m.set("diffuse", ParamItem::fromPlugin(&diffuse));
        m.set("reflect", ParamItem::fromPlugin(&reflect));
        m.set("reflect_glossiness", ParamItem::fromPlugin(&glossiness));
        m.set("refract", ParamItem::fromColor(Color(0.25f, 0.5f, 0.75f)));
        m.set("refract_ior", ParamItem::fromFloat(1.5f));
        m.set("fresnel", ParamItem::fromBool(true));
    }
    // Each call starts from an empty source, so the returned text is that one item and nothing
    // from an earlier call. The emitter's return value, 1 for an item it wrote and 0 for a name it
    // does not know, reaches the caller through result when that is given.
    std::string item(const char* name, const char* resultVar = "r", const char* target = "OCL", int* result = nullptr) {
        ShaderSource source;
        OCLData data;
        const int written = m.gpu->emitShaderSource(name, resultVar, target, source, data);
        if (result) *result = written;
        return source.text();
    }
    MainMaterial m;
    // The three textures are handed to the material by address, so they have to stay alive while
    // it is being asked for text.
    ConstColorTexture diffuse{AColor(Color(0.8f, 0.6f, 0.4f), 1.0f)};
    ConstColorTexture reflect{AColor(Color(0.5f, 0.5f, 0.5f), 1.0f)};
    GPUFloatTexture glossiness{0.75f};
};

// initBRDF of the material above; the glossiness conversion is the model's.
std::string initText(const char* glossinessLine) {
    // The model's glossiness line is the one part that varies. The last lines share out the energy
    // in a fixed order: reflection first, refraction from what is left, diffuse from the rest.
    // With a Fresnel factor of 0.04 and no gamma, red reflection is 0.5 x 0.04 = 0.02, refraction
    // 0.25 x 0.98 = 0.245 and diffuse 0.8 x (1 - 0.02 - 0.245) = 0.588.
    return at(0, {"// Initialize BRDF for plugin mtl\n", "float4 diffuseColor_1=(float4)(0.5f, 0.5f, 0.5f, 0.0f);\n",
                  "float4 reflectionColor_1 = (float4)(0.f,0.f,0.f,0.f);\n",
                  "float4 refractionColor_1 = (float4)(0.f,0.f,0.f,0.f);\n",
                  "float traceReflection_1 = 1.0f; // TODO: set from the material properties\n",
                  "float4 refractNormal_1;\n", "float ior_1=1.6f;\n", "ior_1=1.500000f;\n",
                  "float fresnelIOR_1 = ior_1;\n", "// BRDFQuilMtl 1: BEGIN \"getDiffuseColor\"\n"}) +
           at(1, {"diffuseColor_1 = (float4)(0.8, 0.6, 0.4, 1);\n"}) +
           at(0, {"// BRDFQuilMtl 1: END \"getDiffuseColor\"\n"}) +
           at(1, {"reflectionColor_1 = (float4)(0.5, 0.5, 0.5, 1);\n"}) +
           at(0, {"refractionColor_1 = (float4)(0.250000f, 0.500000f, 0.750000f, 0.0f );\n",
                  "if (renderData->linearWorkflow) {\n", "  float gamma=2.2f;\n",
                  "  pow_color(&diffuseColor_1, gamma);\n", "  pow_color(&reflectionColor_1, gamma);\n",
                  "  pow_color(&refractionColor_1, gamma);\n", "}\n", "  {\n",
                  "    float fmax=checkRayFlag(rayState, RT_GI)? 0.95f : 1.0f;\n",
                  "    clamp_color(&diffuseColor_1, fmax);\n", "    clamp_color(&reflectionColor_1, fmax);\n",
                  "    clamp_color(&refractionColor_1, fmax);\n", "  }\n", "int backSide_1=backSide;\n",
                  "int hasRefraction_1=max(refractionColor_1.x, max(refractionColor_1.y, refractionColor_1.z))>1e-6f;\n",
                  "int doubleSided_1=(1 && !hasRefraction_1);\n", "int realBack_1=backSide_1;\n",
                  "int flipNormal_1=(backSide_1 && (RAY_STATE_GET_FLAG(RT_TRANSP_SHADOW) || doubleSided_1));\n",
                  "float nrmMult_1=(flipNormal_1? -1.0f : 1.0f);\n", "float4 normal_1=nrmMult_1*normal;\n",
                  "float4 gnormal_1=nrmMult_1*rayState->rayHitGeomNormal;\n",
                  "if (flipNormal_1) backSide_1=!backSide_1;\n", "float hilightGlossiness_1=-1.0f;\n",
                  "float reflectGlossiness_1=-1.0f;\n"}) +
           at(1, {"reflectGlossiness_1 = 0.75f;\n"}) +
           at(0, {"if (reflectGlossiness_1>1.0f-1e-6f) reflectGlossiness_1 = -1.0f;\n", "else {\n", glossinessLine,
                  "}\n", "hilightGlossiness_1=reflectGlossiness_1;\n", "float4 refractDir_1;\n",
                  "int internalReflection_1=false;\n", "float fresnelCoeff_1=1.0f;\n",
                  "if (hasRefraction_1 || 1!=0) {\n",
                  "  refractDir_1=getRefractDir(viewDir, normal_1, ior_1, &internalReflection_1);\n", "} else {\n",
                  "  internalReflection_1=false;\n", "  refractDir_1=-normal_1;\n", "}\n",
                  "if (internalReflection_1) {\n", "  reflectionColor_1=refractionColor_1;\n",
                  "  refractionColor_1=(float4)(0.0f, 0.0f, 0.0f, 0.0f);\n", "  reflectGlossiness_1=-1.0f;\n",
                  "  hilightGlossiness_1=-1.0f;\n", "} else {\n",
                  "  if (backSide_1 && 0==0) fresnelCoeff_1=0.0f;\n", "  else if (1) {\n",
                  "    fresnelCoeff_1=getFresnel(viewDir, normal_1, refractDir_1, fresnelIOR_1);\n", "  }\n", "}\n",
                  "reflectionColor_1*=fresnelCoeff_1;\n", "float4 ones_1=(float4)(1.f,1.f,1.f,0.f);\n",
                  "refractionColor_1 *= (ones_1-reflectionColor_1);\n",
                  "diffuseColor_1 *= (ones_1-reflectionColor_1-refractionColor_1);\n"});
}

// Turns glossiness into a cosine exponent: 0.75 gives 1 / 0.25^3.5 - 1 = 128 - 1 = 127. A
// glossiness of 1 would divide by zero, but it has been replaced by -1, the mark of a mirror,
// before this else branch is reached.
const char* const phongGlossiness = "  reflectGlossiness_1=(1.0f/pow(1.0f-reflectGlossiness_1, 3.5f)-1.0f);\n";
// Turns glossiness into a squared roughness, which falls as glossiness rises: 0.75 gives 0.25 x
// 0.25 = 0.0625. The Ward texts divide by it, so the mirror case has to be taken out first here
// too.
const char* const wardGlossiness = "  reflectGlossiness_1=(1.0f-reflectGlossiness_1)*(1.0f-reflectGlossiness_1);\n";

std::string evalText(const std::string& model) {
    // The model text has to leave one "if" open, because the shared tail closes it together with
    // the outer block. The diffuse part weighs the light's squared density against that of a
    // diffuse bounce, 2 x cs: with cs = 0.5 and probLightSqr = 1, k = 0.5 x 1 / (1 + 1) = 0.25. A
    // negative glossiness, the mirror, skips the highlight. The light is zeroed at the end, once
    // it has been spent.
    return at(0, {"// Eval BRDF for plugin mtl\n", "{\n", "  float cs=max(0.0f, dot(normal_1, lightDir));\n",
                  "  float k=cs;\n", "  float probReflectionSqr=2.0f*cs;\n", "  probReflectionSqr*=probReflectionSqr;\n",
                  "  k*=probLightSqr/(probReflectionSqr+probLightSqr);\n", "  r=diffuseColor_1*k*lightAmount;\n", "}\n",
                  "int checkFlags_1=RT_PATH_NOSPECULAR;\n", "checkFlags_1|=(reflectCaustics? 0 : RT_PATH_GI);\n",
                  "if (hilightGlossiness_1>=0.0f && RAY_STATE_GET_FLAG(checkFlags_1)==0) {\n", "  Matrix33 nm;\n",
                  "  makeNormalMatrixM(normal_1, &nm, rayState->rayHitEdge1);\n", "  matInvertSelf( &nm );\n"}) +
           model + at(0, {"  }\n", "}\n", "lightAmount=(float4)(0.0f, 0.0f, 0.0f, 0.0f);\n"});
}

// Measures the light against the mirrored view direction. With the exponent 127, a light exactly
// in that direction gives cs = 1 and k = 128 before weighting. Its square serves as the density of
// a reflected ray, in the same unit as the diffuse 2 x cs. The test on cs keeps the base of pow
// positive.
const std::string phongEval = at(0, {"  float4 reflectDir=viewDir-2.0f*normal_1*dot(normal_1, viewDir);\n",
                                     "  float cs=dot(reflectDir, lightDir);\n", "  if (cs>1e-6f) {\n",
                                     "    float k=pow(cs, hilightGlossiness_1)*(hilightGlossiness_1+1.0f);\n",
                                     "    float probReflectionSqr=k*k;\n",
                                     "    k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
                                     "    r+=reflectionColor_1*(k*0.5f)*lightAmount;\n"});
// Measures the half vector in the normal's frame, where its z is the cosine to the normal;
// rounding can push that past 1, hence the clamp. Since cs is twice the cosine between half vector
// and view, 0.5 / cs is the usual 1 / (4 h.v) that turns a half-vector density into one for the
// light direction. The second "if" keeps that division away from zero.
const std::string blinnEval =
    at(0, {"  float4 hw=lightDir-viewDir;\n", "  float4 hn=matPostMultVec( &nm, hw );\n", "  hn=normalize(hn);\n",
           "  float cs1=hn.z;\n", "  if (cs1>1e-6f) {\n", "    if (cs1>1.0f) cs1=1.0f;\n",
           "    float cs=-2.0f*dot(normalize(hw), viewDir);\n", "    if (cs>1e-6f) {\n",
           "      float k=pow(cs1, hilightGlossiness_1)*(hilightGlossiness_1+1.0f)*0.5f/cs;\n",
           "      float probReflectionSqr=k*k;\n", "      k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
           "      r+=reflectionColor_1*(k*0.5f)*lightAmount;\n", "    }\n"});
// The three 1e-3 limits keep the square root and the divisions by cosh and divd away from zero at
// grazing angles. Looking and lighting straight along the normal with a squared roughness of
// 0.0625, tanhSqr is 0 and divd is 2 x 0.0625 = 0.125, so k starts at 8.
const std::string wardEval =
    at(0, {"  float cs=dot(lightDir, normal_1);\n", "  if (cs>1e-3f) {\n", "    float cs1=-dot(viewDir, normal_1);\n",
           "    if (cs1>1e-3f) {\n", "      float4 h=normalize(lightDir-viewDir);\n",
           "      float cosh=dot(h, normal_1);\n", "      if (cosh>1e-3f) {\n",
           "        float tanhSqr=(1.0f/(cosh*cosh)-1.0f);\n",
           "        float divd=sqrt(cs1*cs)*2.0f*hilightGlossiness_1;\n",
           "        float k=(exp(-tanhSqr/hilightGlossiness_1)/divd);\n", "        float probReflectionSqr=k*k;\n",
           "        k*=probLightSqr/(probReflectionSqr+probLightSqr);\n",
           "        r+=reflectionColor_1*(k*0.5f)*lightAmount;\n", "      }\n", "    }\n"});

// traceForward into "r"; the model's glossy reflection direction at level 2.
std::string traceText(const std::string& model, bool affectShadows = false) {
    std::string text = at(0, {"// Generate rays for plugin mtl\n", "{\n"});
    // The brightest channel of each component becomes its chance of being followed. Maxima of 0.5,
    // 0.2 and 0.1 add up to 0.8: at depth 0 they are scaled to 0.625, 0.25 and 0.125, while deeper
    // the sum is raised to 1 and the missing 0.2 becomes the chance that the path ends. A sum near
    // zero leaves before the division. On GI paths, components whose caustics are off get no
    // share.
    text += at(1, {"float maxD=1.0f;\n", "float maxR=1.0f;\n", "float maxT=1.0f;\n",
                   "maxR = max(reflectionColor_1.x, max(reflectionColor_1.y, reflectionColor_1.z));\n",
                   "maxT = max(refractionColor_1.x, max(refractionColor_1.y, refractionColor_1.z));\n",
                   "maxD = max(diffuseColor_1.x, max(diffuseColor_1.y, diffuseColor_1.z));\n",
                   "if (RAY_STATE_GET_FLAG(RT_PATH_GI)!=0) {\n", "  if (!reflectCaustics) maxR=0.0f;\n",
                   "  if (!refractCaustics) maxT=0.0f;\n", "}\n",
                   "float componentsSum = maxR+maxT+maxD; // max(R+T+G, 1.0f);\n",
                   "if (RAY_STATE_DEPTH>0) componentsSum=max(1.0f, componentsSum);\n", "if( componentsSum < 1e-8f ) \n",
                   "{\n", "\tRAY_STATE_SET_FLAG(RT_INACTIVE);\n", "\treturn;\n", "}\n",
                   "const float componentsLen = 1.0f / componentsSum;\n", "maxR *= componentsLen;\n",
                   "maxT *= componentsLen;\n", "maxD *= componentsLen;\n", "float t = RAY_STATE_PATH_CHOOSER;\n",
                   "if( t < maxR )\n", "{\n", "  if (RAY_STATE_DEPTH>=renderData->numBounces) {\n", "    r=false;\n",
                   "  } else {\n"});
    // Seen from the back, both normals are flipped so that the reflection leaves on the viewer's
    // side. A negative glossiness takes the exact mirror direction and keeps the huge density of
    // 1e18; otherwise two random numbers are drawn, and the text stops inside the else branch for
    // the model to go on.
    text += at(2, {"  if (backSide_1) {\n", "    normal_1=-normal_1;\n", "    gnormal_1=-gnormal_1;\n",
                   "    backSide_1=!backSide_1;\n", "  }\n", "  float4 reflectDir;\n", "  float probRaySqr=1e18f;\n",
                   "  if (reflectGlossiness_1<0.0f) {\n", "    const float IdotN = dot( viewDir, normal_1 );\n",
                   "    reflectDir = viewDir - normal_1*(2.0f*IdotN);\n", "    reflectDir.w=0.0f;\n",
                   "    reflectDir=normalize(reflectDir);\n", "  } else {\n", "    int seed = (int) RAY_STATE_SEED;\n",
                   "    int currentDepth = (int) RAY_STATE_DEPTH;\n",
                   "    int traceIndex = (int) RAY_STATE_TRACE_INDEX;\n",
                   "    float2 uv=nmcFast2_cl(seed, traceIndex, currentDepth, 0, prms0, prms1);\n"});
    // Runs with uv drawn and has to set reflectDir, and probRaySqr to a squared density. It must
    // balance its own braces, because the next literal closes the else branch around it.
    text += model;
    // Smooth normals and glossy sampling can send a ray below the real surface, so the geometric
    // normal decides whether it is spawned. Dividing the colour by maxR makes up for the chance of
    // having picked reflection. The chooser is stretched back over 0 to 1 for the next bounce:
    // with maxR = 0.625, a t of 0.25 becomes 0.4.
    text += at(2, {"  }\n", "  if (dot(gnormal_1, reflectDir)<1e-6f) {\n", "    r=0;\n", "  } else {\n",
                   "    int flags=(reflectCaustics? 0 : RT_PATH_NOSPECULAR);\n",
                   "    makeSpawnedRay(rayState, RT_REFLECTION | RT_PATH_REFLECTION | RT_SHADED_PER_ITER | flags, "
                   "reflectDir, 0.0f, 1e18f);\n",
                   "    RAY_STATE_DEPTH+=1.0f;\n", "    rayState->rayMultResult *= reflectionColor_1/maxR;\n",
                   "    RAY_STATE_PATH_CHOOSER/=maxR;\n", "    rayState->rayMiscParams3.y=probRaySqr;\n", "    r=1;\n",
                   "  }\n"});
    // Takes the direction worked out in initBRDF, so no random numbers are drawn. The chooser
    // first loses reflection's share: with maxR = 0.625 and maxT = 0.25, a t of 0.75 becomes (0.75
    // - 0.625) / 0.25 = 0.5.
    text += at(1, {"  }\n", "}\n", "else if( t < (maxR+maxT) )\n", "{\n",
                   "  if (RAY_STATE_DEPTH>=renderData->numBounces) {\n", "    r=false;\n", "  } else {\n",
                   "    makeSpawnedRay(rayState, RT_REFRACTION | RT_PATH_REFRACTION | RT_SHADED_PER_ITER, refractDir_1, "
                   "0.0f, 1e18f);\n",
                   "    RAY_STATE_DEPTH+=1.0f;\n", "    rayState->rayMultResult *= refractionColor_1/maxT;\n",
                   "    RAY_STATE_PATH_CHOOSER=(t-maxR)/maxT;\n"});
    // The one line that depends on affectShadows. Without it, nothing in this branch writes
    // rayMiscParams3.y.
    if (!affectShadows) text += at(1, {"    rayState->rayMiscParams3.y=1e18f;\n"});
    // Diffuse bounces are limited by their own counter against numGIBounces, not by the total
    // depth that the two branches above test.
    text += at(1, {"    r=1;\n", "  }\n", "}\n", "else if( t < (maxR+maxT+maxD) )\n", "{\n",
                   "  if (RAY_STATE_GI_DEPTH>=renderData->numGIBounces) {\n", "    r=false;\n", "  } else {\n"});
    // The density stored is (2 x cosine) squared, the same measure evalText uses for its diffuse
    // weight, so the two texts have to change together. The ray is spawned and both depths are
    // raised before the geometric normal is tested; a direction below the surface is then turned
    // down through r.
    text += at(2, {"  float4 rayMiscParams2 = rayState->rayMiscParams2;\n", "  int seed = (int) RAY_STATE_SEED;\n",
                   "  int currentDepth = (int) RAY_STATE_DEPTH;\n", "  int traceIndex = (int) RAY_STATE_TRACE_INDEX;\n",
                   "  float2 uv=nmcFast2_cl(seed, traceIndex, currentDepth, 0, prms0, prms1);\n", "  Matrix33 nm;\n",
                   "  makeNormalMatrixM(normal_1, &nm, rayState->rayHitEdge1);\n",
                   "  float4 ndir=getDiffuseDir(uv.x, uv.y);\n", "  float4 dir = matPostMultVec( &nm, ndir );\n",
                   "  makeSpawnedRay(rayState, RT_GI | RT_PATH_GI | RT_SHADED_PER_ITER, dir, 0.0f, 1e18f);\n",
                   "  RAY_STATE_DEPTH+=1.0f;\n", "  RAY_STATE_GI_DEPTH+=1.0f;\n",
                   "  if( dot(gnormal_1, dir ) < 1e-6f ) {\n", "    r=false;\n", "  } else {\n",
                   "    float probRay = 2.0f * dot( dir, normal_1 );\n",
                   "    rayState->rayMiscParams3.y = probRay*probRay;\n",
                   "    rayState->rayMultResult *= diffuseColor_1/maxD;\n",
                   "    RAY_STATE_PATH_CHOOSER=(t-maxR-maxT)/maxD;\n", "    r=true;\n", "  }\n"});
    // Reached when t lies past all three shares, as when the sum was raised to 1 at a deeper
    // bounce: with shares adding up to 0.8, a t of 0.9 ends the path.
    text += at(1, {"  }\n", "}\n", "else\n", "{\n", "  r=false;\n", "}\n"});
    return text + at(0, {"}\n"});
}

// The density comes back through the last argument of getSpecularDirEx and is squared afterwards,
// as the shared text stores squares. The tab in the last literal is part of the expected text,
// which is compared character by character.
const std::string phongTrace =
    at(2, {"    float4 rdir = getReflectDir(viewDir, normal_1);\n", "    Matrix33 nm;\n",
           "    makeNormalMatrixM( normal, &nm, rayState->rayHitEdge1 );\n",
           "    float4 ndir=getSpecularDirEx(uv.x, uv.y, reflectGlossiness_1, &probRaySqr);\n",
           "    probRaySqr*=probRaySqr;\n", "\treflectDir = matPostMultVec( &nm, ndir );\n"});
// Draws a half vector and mirrors the view direction about it. Its density is the formula of
// blinnEval, so the two have to stay in step: with h on the normal, the view straight down and the
// exponent 127, cs is 2 and both give 128 x 0.5 / 2 = 32.
const std::string blinnTrace =
    at(2, {"    Matrix33 nm;\n", "    makeNormalMatrixM(normal_1, &nm, rayState->rayHitEdge1);\n",
           "    float4 nn=getSpecularDir(uv.x, uv.y, reflectGlossiness_1);\n",
           "    float4 h=normalize(matPostMultVec( &nm, nn ));\n", "    float cs=-2.0f*dot(h, viewDir);\n",
           "    probRaySqr=pow(nn.z, reflectGlossiness_1)*(reflectGlossiness_1+1.0f)*0.5f/fabs(cs);\n",
           "    probRaySqr*=probRaySqr;\n", "    reflectDir=viewDir+cs*h;\n"});
// Solves Ward's lobe for the angle: the squared tangent is the roughness times -log(1 - u), so the
// exponential in wardEval equals 1 - u and the density is simply (1 - u) / divd. For u = 0, a
// roughness of 0.0625 and both cosines 1, that is 1 / 0.125 = 8, the value wardEval finds there.
// Near-grazing directions get 1e18 in place of a division by almost zero.
const std::string wardTrace =
    at(2, {"    Matrix33 nm;\n", "    makeNormalMatrixM(normal_1, &nm, rayState->rayHitEdge1);\n",
           "    float k=-log(1.0f-uv.x);\n", "    if (k>=0.0f) {\n",
           "      float thetaCos=sqrt(1.0f/(reflectGlossiness_1*k+1.0f));\n",
           "      float4 hn=getSphereDir(thetaCos, uv.y);\n", "      float4 hw=normalize(matPostMultVec(&nm, hn));\n",
           "      reflectDir=getReflectDir(viewDir, hw);\n", "      float cs=dot(reflectDir, normal_1);\n",
           "      float cs1=-dot(viewDir, normal_1);\n", "      float t=cs*cs1;\n", "      if (t<1e-6f) probRaySqr=1e18f;\n",
           "      else {\n", "        float divd=sqrt(t)*2.0f*reflectGlossiness_1;\n",
           "        probRaySqr=(1.0f-uv.x)/divd;\n", "        probRaySqr*=probRaySqr;\n", "      }\n", "    }\n"});

TEST(MainMaterialGPU, ItemsOfEachReflectionModel) {
    // Types 0 and 1 share the exponent conversion but differ in their lobes. Types 2 and 3 expect
    // exactly the same Ward texts.
    const struct {
        int type;
        const char* glossiness;
        const std::string& eval;
        const std::string& trace;
    } cases[] = {{0, phongGlossiness, phongEval, phongTrace},
                 {1, phongGlossiness, blinnEval, blinnTrace},
                 {2, wardGlossiness, wardEval, wardTrace},
                 {3, wardGlossiness, wardEval, wardTrace}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        GPUMaterial g(c.type);
        g.m.begin();
        int written = 0;
        // The result variable is called "unused" because initBRDF declares names of its own; the
        // expected text has no such word, so any use of it would fail the comparison.
        EXPECT_EQ(g.item("initBRDF", "unused", "OCL", &written), initText(c.glossiness));
        EXPECT_EQ(written, 1);
        EXPECT_EQ(g.item("evalBRDF"), evalText(c.eval));
        EXPECT_EQ(g.item("traceForward"), traceText(c.trace));
    }
}

TEST(MainMaterialGPU, ValueItems) {
    GPUMaterial g(1);
    // With this on, getTransparencyColor names the refraction variable; by default it writes
    // black, as the test of unbound textures shows.
    g.m.set("refract_affect_shadows", ParamItem::fromBool(true));
    g.m.begin();
    // The items come in three forms: the text a texture writes, a plain value printed with six
    // decimals, and a reference to a variable that initBRDF declares. The last one therefore makes
    // sense only after initBRDF in the same kernel.
    const struct {
        const char* item;
        std::string text;
    } cases[] = {
        {"getDiffuseColor", "// BRDFQuilMtl 1: BEGIN \"getDiffuseColor\"\n  c = (float4)(0.8, 0.6, 0.4, 1);\n"
                            "// BRDFQuilMtl 1: END \"getDiffuseColor\"\n"},
        {"getReflectionColor", "  c = (float4)(0.5, 0.5, 0.5, 1);\n"},
        {"getRefractionColor", "c = (float4)(0.250000f, 0.500000f, 0.750000f, 0.0f );\n"},
        {"getRefractionIOR", "c=1.500000f;\n"},
        {"getTransparencyColor", "c=refractionColor_1;\n"},
    };
    for (const auto& c : cases) {
        int written = 0;
        EXPECT_EQ(g.item(c.item, "c", "OCL", &written), c.text) << c.item;
        EXPECT_EQ(written, 1) << c.item;
    }
    // Refraction that affects shadows keeps the ray's sampled density.
    EXPECT_EQ(g.item("traceForward"), traceText(blinnTrace, true));
    // Starts at 1 so that the 0 checked below must come from the call. An unknown item name leaves
    // the source empty.
    int written = 1;
    EXPECT_EQ(g.item("getSpecularColor", "c", "OCL", &written), "");
    EXPECT_EQ(written, 0);
}

// Unbound textures: no GPU code for the colours, which initBRDF leaves at their starting values;
// black refraction and the fill's IOR of 1.0; no shadow colour by default.
TEST(MainMaterialGPU, UnboundTexturesWriteTheFillsValues) {
    MainMaterial m;
    ConstColorTexture noGPU{AColor(Color(1.0f, 1.0f, 1.0f), 1.0f)};
    ConstFloatTexture opacity(1.0f);
    m.set("opacity", ParamItem::fromPlugin(&opacity));  // textured: the refraction IOR is dropped
    m.begin();
    // Checks the return value as well as handing back the text: 0 goes with the two colours that
    // have nothing to write, 1 with the items that fall back to a value.
    const auto item = [&](const char* name, int expected) {
        ShaderSource source;
        OCLData data;
        EXPECT_EQ(m.gpu->emitShaderSource(name, "c", "OCL", source, data), expected) << name;
        return source.text();
    };
    EXPECT_EQ(item("getDiffuseColor", 0), "");
    EXPECT_EQ(item("getReflectionColor", 0), "");
    EXPECT_EQ(item("getRefractionColor", 1), "c = (float4)(0.000000f, 0.000000f, 0.000000f, 0.0f );\n");
    EXPECT_EQ(item("getRefractionIOR", 1), "c=1.000000f;\n");
    EXPECT_EQ(item("getTransparencyColor", 1), "c=(float4) (0.0f, 0.0f, 0.0f, 0.0f);\n");
    const std::string init = item("initBRDF", 1);
    // Both lines are searched for as one string, so the fill's 1.0 must directly follow the
    // starting 1.6 and replace it. The item still reports 1 although its colour parts wrote
    // nothing.
    EXPECT_NE(init.find("float ior_1=1.6f;\nior_1=1.000000f;\n"), std::string::npos) << init;
    EXPECT_EQ(init.find("BEGIN \"getDiffuseColor\""), std::string::npos) << init;
}

TEST(MainMaterialGPU, DescriptorText) {
    GPUMaterial g(1);
    GPUFloatTexture opacity(0.5f);
    g.m.set("opacity", ParamItem::fromPlugin(&opacity));
    g.m.set("fog_color", ParamItem::fromColor(Color(0.5f, 0.25f, 1.0f)));
    g.m.set("fog_unit_scale_on", ParamItem::fromBool(false));
    g.m.set("refract_exit_color", ParamItem::fromColor(Color(0.25f, 0.5f, 0.125f)));
    g.m.begin();
    // One line or pair of lines per property, in a fixed order. No separate highlight glossiness
    // is set and lock_glossiness is 1, so the highlight repeats the reflection's 0.75. The fourth
    // number of the exit colour tells whether its switch is on: -1 here, with the switch left off.
    const char* const expected =
        "opacity\n  constant float 0.5\n"
        "diffuse\n = (float4)(0.8, 0.6, 0.4, 1);\n"  // the test texture's text, variable ""
        "reflection\n = (float4)(0.5, 0.5, 0.5, 1);\n"
        "refraction\ncolor 0.250000 0.500000 0.750000\n"  // plain values describe themselves
        "reflection_glossiness\n  constant float 0.75\n"
        "lock_glossiness 1\naffect_shadows 0\ndouble_sided 1\nreflect_on_backside 0\nclamp_colors 1\nbrdf_type 1\n"
        "fix_dark_edges 1\ntreat_glossy_as_diffuse 1\n"
        "hilight_glossiness\n  constant float 0.75\n"
        "reflection_fresnel 1\n"
        "reflection_ior\nfloat 1.500000\n"
        "reflection_maxdepth 5\nrefraction_maxdepth 5\n"
        "refraction_exitcolor 0.250000,0.500000,0.125000,-1.000000\n"
        "fog\ncolor 0.500000 0.250000 1.000000\n";
    const std::string text = expected;
    // For this target the item name does not matter: a made-up name has to give the same whole
    // description as initBRDF.
    for (const char* item : {"initBRDF", "anything"}) {
        int written = 0;
        EXPECT_EQ(g.item(item, "r", "MaterialDescriptor", &written), text) << item;
        EXPECT_EQ(written, 1);
    }
    // Changed after begin(), so the frame is begun again before the text is asked for. The fourth
    // number of the exit colour then goes from -1 to 0.
    g.m.set("refract_exit_color_on", ParamItem::fromBool(true));
    g.m.host.frameBegin(0.0);
    const std::string on = g.item("initBRDF", "r", "MaterialDescriptor");
    EXPECT_NE(on.find("refraction_exitcolor 0.250000,0.500000,0.125000,0.000000\n"), std::string::npos) << on;
}

// Plain values are bound as textures without an owner: their GPU text is the value the CPU
// record holds, in the kernel items and in the description.
TEST(MainMaterialGPU, PlainValuesWriteTheValuesOfTheCPURecord) {
    MainMaterial m;
    m.set("brdf_type", ParamItem::fromInt(1));
    m.set("diffuse", ParamItem::fromColor(Color(0.8f, 0.2f, 0.2f)));
    // A single number given to a colour parameter has to spread over the three channels, as the
    // grey (0.5, 0.5, 0.5) in the expected lines shows.
    m.set("reflect", ParamItem::fromFloat(0.5f));
    m.set("reflect_glossiness", ParamItem::fromFloat(0.8f));
    m.begin();
    // The CPU side is pinned down first, with assertions that end the test, so that the text
    // comparisons below rest on values known to be in the record.
    const LayeredBRDFParams cpu = m.record();
    ASSERT_FLOAT_EQ(cpu.diffuseColor.g, 0.2f);
    ASSERT_FLOAT_EQ(cpu.reflectionColor.r, 0.5f);
    ASSERT_FLOAT_EQ(cpu.reflectGlossiness, 0.8f);
    ShaderSource init, descriptor;
    OCLData data;
    ASSERT_EQ(m.gpu->emitShaderSource("initBRDF", "r", "OCL", init, data), 1);
    // A plain colour is written with six decimals and no spaces around the equals sign, unlike the
    // texture text "= (float4)(0.8, 0.6, 0.4, 1)" in initText.
    const std::string diffuse = "diffuseColor_1=(float4)(0.800000f, 0.200000f, 0.200000f, 1.000000f);\n";
    const std::string reflect = "reflectionColor_1=(float4)(0.500000f, 0.500000f, 0.500000f, 1.000000f);\n";
    // Includes the line after the assignment, so the value has to arrive before the mirror test
    // and the model's conversion are applied to it.
    const std::string glossiness =
        "  reflectGlossiness_1=0.800000f;\nif (reflectGlossiness_1>1.0f-1e-6f) reflectGlossiness_1 = -1.0f;\n";
    for (const std::string& line : {diffuse, reflect, glossiness})
        EXPECT_NE(init.text().find(line), std::string::npos) << line << init.text();
    ASSERT_EQ(m.gpu->emitShaderSource("initBRDF", "r", "MaterialDescriptor", descriptor, data), 1);
    for (const char* lines : {"diffuse\ncolor 0.800000 0.200000 0.200000\n",
                              "reflection\ncolor 0.500000 0.500000 0.500000\n", "reflection_glossiness\nfloat 0.800000\n"})
        EXPECT_NE(descriptor.text().find(lines), std::string::npos) << lines << descriptor.text();
    // Comes after the text checks, so those still run on a machine without clang.
    if (!quiltest::clangAvailable()) GTEST_SKIP() << "no clang";
    EXPECT_EQ(quiltest::compileMaterialStatements({init.text()}, ShaderSource()), "");
}

TEST(MainMaterialGPU, TwoInstancesUseDisjointNames) {
    MainMaterial m;
    // Made in the same host as the first plug-in, which is what gives the two different instance
    // numbers, 1 and 2.
    Plugin* second = m.host.createPlugin("BRDFQuilMtl", "other");
    auto* secondGPU = static_cast<RTMtlInterface*>(PluginBase::getInterface(second, RTMtlInterface::ID));
    ASSERT_NE(secondGPU, nullptr);
    m.begin();
    ShaderSource a, b;
    OCLData data;
    m.gpu->emitShaderSource("initBRDF", "r", "OCL", a, data);
    secondGPU->emitShaderSource("initBRDF", "r", "OCL", b, data);
    EXPECT_NE(a.text().find("float4 diffuseColor_1="), std::string::npos);
    EXPECT_NE(b.text().find("float4 diffuseColor_2="), std::string::npos);
    // Searching for the bare suffix covers every variable of the text at once; a single name built
    // from the other instance's number would be found.
    EXPECT_EQ(b.text().find("_1"), std::string::npos);
    EXPECT_EQ(a.text().find("_2"), std::string::npos);
    if (!quiltest::clangAvailable()) GTEST_SKIP() << "no clang";
    // Both texts go into one kernel, where a variable declared by each under the same name would
    // be an error. An empty string means there was nothing to report.
    EXPECT_EQ(quiltest::compileMaterialStatements({a.text(), b.text()}, ShaderSource()), "");
}

// Instances whose IDs differ only in high bits name their variables apart in one kernel.
TEST(MainMaterialGPU, WholeInstanceIDsNameTheVariables) {
    GPUMaterial g(2);
    g.m.begin();
    // The callback runs once per instance ID and returns three texts each time, so 12 texts stand
    // for four IDs, and indices 3 and 9 are the initBRDF of the second and fourth. The evaluation
    // and trace texts get a block and an r of their own, so that repeating them in one kernel does
    // not clash.
    std::vector<std::string> texts = quiltest::itemsUnderHighBitInstanceIDs(*g.m.plugin, [&g] {
        return std::vector<std::string>{g.item("initBRDF"), "{\n  float4 r = (float4)(0.0f);\n" + g.item("evalBRDF") + "}\n",
                                        "{\n  int r = 0;\n" + g.item("traceForward") + "}\n"};
    });
    ASSERT_EQ(texts.size(), 12u);
    // 2147483653 is 2^31 + 5 and the number below is 2^64 - 1. Cut down to a signed 32-bit number
    // they would print as -2147483643 and -1, and a minus sign cannot be part of a variable name.
    EXPECT_NE(texts[3].find("float4 diffuseColor_2147483653="), std::string::npos) << texts[3];
    EXPECT_NE(texts[9].find("float fresnelIOR_18446744073709551615 = ior_18446744073709551615;"), std::string::npos)
        << texts[9];
    quiltest::expectMaterialCompiles(texts);
}

TEST(MainMaterialGPU, TextDoesNotFollowTheProcessLocale) {
    GPUMaterial g(2);
    g.m.set("fog_color", ParamItem::fromColor(Color(0.5f, 0.5f, 0.5f)));
    g.m.begin();
    // Has to be filled before the comma locale is set up. The chosen items print plain numbers,
    // where a decimal comma would turn 1.500000f into 1,500000f and break the kernel text.
    std::vector<std::string> before;
    for (const char* item : {"initBRDF", "getRefractionColor", "getRefractionIOR"}) before.push_back(g.item(item));
    before.push_back(g.item("initBRDF", "r", "MaterialDescriptor"));
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma locale on this machine";
    std::vector<std::string> after;
    // The same items in the same order as before, so the two vectors can be compared element by
    // element.
    for (const char* item : {"initBRDF", "getRefractionColor", "getRefractionIOR"}) after.push_back(g.item(item));
    after.push_back(g.item("initBRDF", "r", "MaterialDescriptor"));
    EXPECT_EQ(after, before);
}

// Each model's items compile as one kernel, in the order the core runs them.
TEST(MainMaterialGPU, ItemsPassTheSyntaxCheck) {
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        GPUMaterial g(type);
        g.m.begin();
        // Stands outside any block because the later statements use the variables it declares,
        // such as normal_1 and diffuseColor_1.
        std::vector<std::string> statements = {g.item("initBRDF")};
        // Each later item gets a block that declares r with the type it writes: float4 for light
        // and colours, int for the trace's yes or no, float for the IOR. The blocks also keep the
        // repeated declarations of r apart.
        statements.push_back("{\n  float4 r = (float4)(0.0f);\n" + g.item("evalBRDF") + "}\n");
        statements.push_back("{\n  int r = 0;\n" + g.item("traceForward") + "}\n");
        for (const char* item : {"getDiffuseColor", "getReflectionColor", "getRefractionColor", "getTransparencyColor"})
            statements.push_back("{\n  float4 r;\n" + g.item(item) + "}\n");
        statements.push_back("{\n  float r;\n" + g.item("getRefractionIOR") + "}\n");
        quiltest::expectMaterialCompiles(statements);
    }
}

}  // namespace
