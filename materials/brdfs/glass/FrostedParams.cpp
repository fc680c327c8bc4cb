/*
 * Turns glossiness, subdivisions and dispersion into the fields of a glossy glass sampler. bind
 * ties the list's values to the members, fill reads them at a hit, and wantsInterpolationMap uses
 * the same members to decide on the map before shading.
 */
#include "materials/brdfs/glass/FrostedParams.h"

#include "framework/plugin/SampleCount.h"
#include "materials/brdfs/common/BSDFTextures.h"
#include "qutils/IrradianceMap.h"

namespace QUtils {

void FrostedParams::describe(QuilParameterListDesc& params) {
    params.addParamFloat("glossiness", 0.8f, PARAM_SINGLE);
    params.addParamTextureFloat("glossiness_tex", PARAM_SINGLE);
    params.addParamFloat("glossiness_tex_mult", 1.0f, PARAM_SINGLE);
    params.addParamInt("subdivs", 8, PARAM_SINGLE);
    params.addParamInt("dispersion_on", 0, PARAM_SINGLE);
    params.addParamFloat("dispersion", 1.0f, PARAM_SINGLE);
    InterpolationMapSwitch::describe(params);
}

// The names must match those in describe, whose defaults equal the members' initial values.
void FrostedParams::bind(QuilParameterList& list) {
    list.setParamCache("subdivs", &subdivs);
    list.setParamCache("glossiness", &glossiness);
    list.setParamCache("glossiness_tex", &glossiness_tex);
    list.setParamCache("glossiness_tex_mult", &glossiness_tex_mult);
    list.setParamCache("dispersion_on", &dispersion_on);
    list.setParamCache("dispersion", &dispersion);
    imap.bind(list);
}

float FrostedParams::glossinessAt(QuilContext& sc, const MaterialSettings& settings) const {
    // With glossy effects off the texture is not evaluated at all.
    if (!settings.options.glossy) return 1.0f;
    return texturedFloat(sc, glossiness_tex, glossiness_tex_mult, glossiness);
}

void FrostedParams::fill(QuilContext& sc, int mapIndex, GlossyGlassBRDF& s) const {
    s.numSamples = callSamplesOfSubdivs(subdivs);
    s.exponent = GlossyGlassBRDF::exponentFromGlossiness(glossinessAt(sc, settingsAt(sc)));
    s.setDispersion(dispersion_on, dispersion);
    // A negative index means that no map was registered, so the lookup is skipped and the sampler
    // gets null.
    s.interpMap = mapIndex >= 0 ? getIrradianceMap(sc, mapIndex) : nullptr;
}

bool FrostedParams::wantsInterpolationMap(int traceRefractions, const MaterialSettings& settings) const {
    // A texture counts whatever the plain value is: glossiness 1.0 with a texture passes this
    // test, 1.0 without one fails.
    return traceRefractions && imap.interpolation_on && (glossiness_tex || glossiness < 0.999999f) &&
           settings.options.reflectionRefraction;
}

InterpolationMapParams FrostedParams::interpolationMap() const { return imap.interpolationMap(); }

}  // namespace QUtils
