/*
 * Turns the bound parameters into a sampler's state at a hit. describe registers the parameters
 * and bind ties the fields to them by name. Both fills start with surfaceAt, raise the diffuse
 * colour to gamma, weaken it by the transparency in setColours, and end in fillCommon for the
 * normal, sides and roughness.
 */
#include "materials/brdfs/diffuse/DiffuseParams.h"

#include <algorithm>

#include "materials/brdfs/common/BSDFTextures.h"
#include "materials/brdfs/common/ReflectiveParams.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/LightManager.h"

namespace QUtils {

namespace {

// The diffuse colour d that the transparency t leaves, both clamped to 0..1.
void setColours(MyDiffuseBRDF& s, const Color& d, const Color& t) {
    s.transparency = clampColor(t, 0.0f, 1.0f);
    const Color passed(std::max(1.0f - s.transparency.r, 0.0f), std::max(1.0f - s.transparency.g, 0.0f),
                       std::max(1.0f - s.transparency.b, 0.0f));
    // The product is clamped, not d itself: d 1.6 with t 0.5 gives 0.8, where clamping d first
    // would give 0.5.
    s.diffuse = clampColor(d * passed, 0.0f, 1.0f);
}

}  // namespace

void DiffuseParams::describe(QuilParameterListDesc& params, bool withBackColor) {
    ReflectiveParams::describeColors(params);
    if (withBackColor)
        params.addParamTexture("back_color", AColor(Color(1.0f, 1.0f, 1.0f), 1.0f), PARAM_SINGLE,
                               "Color on the back sides of the material");
    params.addParamTextureFloat("roughness", PARAM_SINGLE);
    params.addParamBool("use_irradiance_map", true, PARAM_SINGLE);
}

void DiffuseParams::bind(QuilParameterList& list) {
    list.setParamCache("color", &color);
    list.setParamCache("transparency", &transparency);
    list.setParamCache("color_tex_mult", &colorTexMult);
    list.setParamCache("transparency_tex_mult", &transparencyTexMult);
    list.setParamCache("color_tex", &colorTex);
    list.setParamCache("transparency_tex", &transparencyTex);
    // Only a list described with withBackColor has this parameter; otherwise backColor stays null.
    if (list.getParam("back_color")) list.setParamCache("back_color", &backColor);
    list.setParamCache("roughness", &roughness);
    list.setParamCache("use_irradiance_map", &useIrradianceMap);
}

void DiffuseParams::surfaceAt(QuilContext& sc, bool clampBelow, Color& d, Color& t, float& r) const {
    // Shadow rays take the plain colour and zero roughness without a lookup, but transparency is
    // still read through its texture.
    const bool textureFree = (sc.rayFlags & QuilContext::RAY_SHADOW) != 0;
    d = textureFree ? color : texturedColor(sc, colorTex, colorTexMult, color, clampBelow);
    t = texturedColor(sc, transparencyTex, transparencyTexMult, transparency, clampBelow);
    r = (textureFree || !roughness) ? 0.0f : roughness->getTexFloat(sc);
}

void DiffuseParams::fillCommon(const QuilContext& sc, float r, MyDiffuseBRDF& s) const {
    s.baseNormal = sc.normalFlipped ? -sc.bumpedNormal : sc.bumpedNormal;
    QuilGlobalLightManager* lights = getLightManager(sc);
    s.lightWeighting = lights ? lights->weightsLightSamples(sc) : 0;
    s.backSide = sc.backSide;
    s.setRoughness(r);
    s.useIrrMap = useIrradianceMap;
}

void DiffuseParams::fill(QuilContext& sc, bool oneSided, MyDiffuseBRDF& s) const {
    Color d, t;
    float r;
    surfaceAt(sc, true, d, t, r);
    raiseToGamma(d, settingsAt(sc));
    setColours(s, d, t);
    s.oneSided = oneSided ? 1 : 0;
    fillCommon(sc, r, s);
}

void DiffuseParams::fillForSSS(QuilContext& sc, MyDiffuseBRDF& s) const {
    Color d, t;
    float r;
    surfaceAt(sc, false, d, t, r);
    const bool backPass = (sc.rayFlags & backColorPass) != 0;
    Color back(1.0f, 1.0f, 1.0f);
    if (backPass && backColor) {
        const AColor b = backColor->getTexColor(sc);
        const float a = std::min(1.0f, std::max(0.0f, b.alpha));
        // Lays the colour over white, taking it as already multiplied by alpha: red 0.2 at alpha
        // 0.25 becomes 0.95. Sums above 1 are cut by the clamp further down.
        back = b.color + Color(1.0f - a, 1.0f - a, 1.0f - a);
    }
    const MaterialSettings& settings = settingsAt(sc);
    raiseToGamma(d, settings);
    raiseToGamma(back, settings);
    // The back pass drops d and t altogether; roughness still comes from surfaceAt.
    if (backPass) {
        s.transparency = Color();
        s.diffuse = clampColor(back, 0.0f, 1.0f);
    } else {
        setColours(s, d, t);
    }
    s.oneSided = 0;
    fillCommon(sc, r, s);
}

}  // namespace QUtils
