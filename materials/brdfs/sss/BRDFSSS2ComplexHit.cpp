// BRDFSSS2Complex: the per-hit set-up of the three layers and the coat's Fresnel weight.
#include <algorithm>
#include <cmath>

#include "framework/plugin/SampleCount.h"
#include "materials/brdfs/common/ReflectiveParams.h"
#include "materials/brdfs/sss/BRDFSSS2Complex.h"
#include "materials/main/core/ParamGuards.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/LightManager.h"
#include "qutils/MaterialSettings.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

// Above this glossiness setUpSpecular leaves the exponents at -1 instead of computing a Phong
// exponent.
constexpr float mirrorGlossiness = 0.9999f;
const Color white(1.0f, 1.0f, 1.0f);

Color colorOr(TextureInterface* tex, QuilContext& sc, const Color& fallback) {
    return tex ? tex->getTexColor(sc).color : fallback;
}

float floatOr(TextureFloatInterface* tex, QuilContext& sc, float fallback) {
    return tex ? tex->getTexFloat(sc) : fallback;
}

Color oneMinus(const Color& c) { return Color(1.0f - c.r, 1.0f - c.g, 1.0f - c.b); }

// What a layer of transparency t reflects of colour c: c x max(0, 1 - t), clamped to [0, 1].
Color passedColor(const Color& c, const Color& t) {
    // With c 0.8 and t 0.25 the layer reflects 0.8 x 0.75 = 0.6; a transparency above 1 counts as
    // 1.
    const Color passed(std::max(0.0f, 1.0f - t.r), std::max(0.0f, 1.0f - t.g), std::max(0.0f, 1.0f - t.b));
    return clampColor(c * passed, 0.0f, 1.0f);
}

}  // namespace

float BRDFSSS2Complex::coatFresnel(const Vector& v, const Vector& n, float eta) {
    Vector t;
    unsigned char tir;
    getRefractDir(t, v, n, eta, tir);
    // The flag is tested first because the Fresnel formula needs a refracted direction, which
    // total internal reflection does not have.
    return tir ? 1.0f : fresnelReflectance(v, n, t, eta);
}

void BRDFSSS2Complex::subsurfaceInputs(QuilContext& sc, Color& reflectance, Color& radius) const {
    // Samples the overall colour itself. initBSDF calls the private overload instead, so that one
    // sample serves both the subsurface and the diffuse layer.
    subsurfaceInputs(sc, colorOr(overallTex, sc, white), reflectance, radius);
}

void BRDFSSS2Complex::subsurfaceInputs(QuilContext& sc, const Color& overall, Color& reflectance,
                                       Color& radius) const {
    reflectance = overall * colorOr(subsurfaceTex, sc, white);
    radius = colorOr(radiusTex, sc, Color(0.5f, 0.5f, 0.5f)) * floatOr(radiusMultTex, sc, 2.0f);
}

void BRDFSSS2Complex::initBSDF(QuilContext& sc, Element* element, int flags) {
    const int oneSided = flags & 1;
    const Color overall = colorOr(overallTex, sc, white);
    Color reflectance, radius;
    subsurfaceInputs(sc, overall, reflectance, radius);
    // A non-null medium makes computeSingleScattering trace through the volume; with null, mode 2
    // integrates along the solid's interior in traceSolid.
    QuilVolume* medium = singleScatterParam == refractiveSingleScatter ? &volume : nullptr;
    element->sss.initSSS(sc, prepass, reflectance, radius, unitsFactor, prepassRate, medium);
    setUpDiffuse(sc, overall, element->diffuse, oneSided);
    setUpSpecular(sc, element->specular, oneSided);

    element->setNumBSDFs(sc, 3, 0);
    element->setRenderChannels(channelIds.data(), channelIds.count());
    element->setTransparency(Color());
    // The coat comes first and the subsurface sampler last: the latter clears the light colours it
    // has used, so a layer behind it would get no light.
    element->setBSDF(0, &element->specular, Color(), 0);
    element->setBSDF(1, &element->diffuse, Color(), 0);
    element->setBSDF(2, &element->sss, Color(), 0);
}

void BRDFSSS2Complex::setUpDiffuse(QuilContext& sc, const Color& overall, MyDiffuseBRDF& d, int oneSided) const {
    const Color D = overall * colorOr(diffuseTex, sc, Color(0.5f, 0.5f, 0.5f));
    const float a = floatOr(diffuseAmountTex, sc, 0.0f);
    // Amount 0.3 gives transparency 0.7, and passedColor turns that back into 0.3 x D. Amounts
    // above 1 clamp to transparency 0, which leaves D itself.
    d.transparency = clampColor(oneMinus(Color(a, a, a)), 0.0f, 1.0f);
    d.diffuse = passedColor(D, d.transparency);
    QuilGlobalLightManager* lights = getLightManager(sc);
    d.lightWeighting = lights ? lights->weightsLightSamples(sc) : 0;
    d.oneSided = !oneSided;  // the diffuse sampler's name for "double-sided"
    d.backSide = sc.backSide;
    d.setRoughness(0.0f);
    d.useIrrMap = 1;
    // The bumped normal is turned back where the context has flipped it, so both normals keep the
    // surface's own orientation.
    d.baseNormal = d.normal = sc.normalFlipped ? -sc.bumpedNormal : sc.bumpedNormal;
}

void BRDFSSS2Complex::setUpSpecular(QuilContext& sc, PhongBSDF& s, int oneSided) const {
    // A Fresnel weight of 0.04 at amount 1 gives transparency 0.96 and a filter colour of 0.04 x
    // S, so the coat strengthens towards grazing views.
    const float l = coatFresnel(sc.rayDir, sc.bumpedNormal, prepass.ior) * floatOr(specularAmountTex, sc, 1.0f);
    // A glossiness that is not finite falls back to the default 0.6, and a negative one becomes 0.
    const float gloss = std::max(finiteOr(floatOr(glossinessTex, sc, 0.6f), 0.6f), 0.0f);
    const Color S = colorOr(specularTex, sc, white);

    s.transparency = clampColor(Color(1.0f - l, 1.0f - l, 1.0f - l), 0.0f, 1.0f);
    s.filterColor = passedColor(S, s.transparency);
    s.traceReflections = traceReflections ? 1 : 2;
    // Has to follow the filter colour, which is derived from the Fresnel transparency: from white
    // it would come out black. Untraced, the coat keeps its highlight colour but no longer dims
    // the layers below.
    if (!traceReflections) s.transparency = white;
    if (sc.rayFlags & QuilContext::RAY_CAUSTICS) s.filterColor *= generateCausticsAt(sc);
    s.reflectExitColor = Color();
    s.samplerId = PhongBSDF::defaultSamplerId;
    s.backSide = sc.backSide;
    s.doubleSided = !oneSided;
    s.numSamples = callSamplesOfSubdivs(specularSubdivs);
    s.cutoff = cutoffThreshold;
    s.softenEdge = 0.0f;
    s.giMode = 1;
    s.dimOn = 0;
    s.interpMap = nullptr;
    s.spawnedContext = nullptr;

    const MaterialSettings& settings = settingsAt(sc);
    const MaterialSettings::Options& options = settings.options;
    // A reflection depth of -1 defers to the global limit, and limitDepth makes the global limit
    // override the material's own value.
    s.maxDepth = (reflectionDepth == -1 || options.limitDepth) ? options.maxDepth : reflectionDepth;
    // Reflections stop at the depth limit, when they are switched off globally, and on GI rays
    // unless reflective caustics are on.
    s.noTrace = sc.rayDepth >= s.maxDepth || !options.reflectionRefraction ||
                ((sc.rayFlags & QuilContext::RAY_GI) && !settings.gi.reflectCaustics);
    // -1 is the starting value and stays for untraced reflections and for glossiness above
    // mirrorGlossiness; the last line of the method replaces it otherwise.
    s.hilightExponent = s.reflectExponent = -1.0f;
    s.normal = sc.backSide ? -sc.bumpedNormal : sc.bumpedNormal;
    s.gnormal = sc.backSide ? -sc.geomNormal : sc.geomNormal;
    const Vector& v = sc.rayDir;
    // Uses s.normal, already turned to the viewer's side, so the normals have to be set before
    // this.
    s.reflectDir = mirrorAbout(v, s.normal);
    // A mirror direction on the far side of the geometric surface is mirrored about it instead.
    if (-preciseDot(v, s.gnormal) * preciseDot(s.reflectDir, s.gnormal) < 0.0) s.reflectDir = mirrorAbout(v, s.gnormal);
    if (!s.noTrace) s.hilightExponent = s.reflectExponent = gloss > mirrorGlossiness ? -1.0f : phongExponent(gloss);
}

}  // namespace QUtils
