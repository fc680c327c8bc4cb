#include "materials/brdfs/glass/FrostedParams.h"

#include "materials/brdfs/common/BSDFTextures.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/IrradianceMap.h"

namespace QUtils {

void FrostedParams::describe(QuilParameterListDesc& params) {
    params.addParamFloat("glossiness", 0.8f, PARAM_SINGLE);
    params.addParamTextureFloat("glossiness_tex", PARAM_SINGLE);
    params.addParamFloat("glossiness_tex_mult", 1.0f, PARAM_SINGLE);
    params.addParamInt("subdivs", 8, PARAM_SINGLE);
    params.addParamInt("dispersion_on", 0, PARAM_SINGLE);
    params.addParamFloat("dispersion", 1.0f, PARAM_SINGLE);
    params.addParamInt("interpolation_on", 0, PARAM_SINGLE);
    params.addParamInt("imap_min_rate", -1, PARAM_SINGLE);
    params.addParamInt("imap_max_rate", 1, PARAM_SINGLE);
    params.addParamFloat("imap_color_thresh", 0.25f, PARAM_SINGLE);
    params.addParamFloat("imap_norm_thresh", 0.4f, PARAM_SINGLE);
    params.addParamInt("imap_samples", 20, PARAM_SINGLE);
}

void FrostedParams::bind(QuilParameterList& list) {
    list.setParamCache("subdivs", &subdivs);
    list.setParamCache("glossiness", &glossiness);
    list.setParamCache("glossiness_tex", &glossiness_tex);
    list.setParamCache("glossiness_tex_mult", &glossiness_tex_mult);
    list.setParamCache("dispersion_on", &dispersion_on);
    list.setParamCache("dispersion", &dispersion);
    list.setParamCache("interpolation_on", &interpolation_on);
    list.setParamCache("imap_min_rate", &imap_min_rate);
    list.setParamCache("imap_max_rate", &imap_max_rate);
    list.setParamCache("imap_samples", &imap_samples);
    list.setParamCache("imap_color_thresh", &imap_color_thresh);
    list.setParamCache("imap_norm_thresh", &imap_norm_thresh);
}

float FrostedParams::glossinessAt(QuilContext& sc, const MaterialSettings& settings) const {
    if (!settings.options.glossy) return 1.0f;
    return texturedFloat(sc, glossiness_tex, glossiness_tex_mult, glossiness);
}

void FrostedParams::fill(QuilContext& sc, int mapIndex, GlossyGlassBRDF& s) const {
    s.numSamples = squaredSampleCount(subdivs);
    s.exponent = GlossyGlassBRDF::exponentFromGlossiness(glossinessAt(sc, settingsAt(sc)));
    s.setDispersion(dispersion_on, dispersion);
    s.interpMap = mapIndex >= 0 ? getIrradianceMap(sc, mapIndex) : nullptr;
}

bool FrostedParams::wantsInterpolationMap(int traceRefractions, const MaterialSettings& settings) const {
    return traceRefractions && interpolation_on && (glossiness_tex || glossiness < 0.999999f) &&
           settings.options.reflectionRefraction;
}

InterpolationMapParams FrostedParams::interpolationMap() const {
    InterpolationMapParams p;
    p.minRate = imap_min_rate;
    p.maxRate = imap_max_rate;
    p.samples = imap_samples;
    p.colorThreshold = imap_color_thresh;
    p.normalThreshold = imap_norm_thresh;
    return p;
}

}  // namespace QUtils
