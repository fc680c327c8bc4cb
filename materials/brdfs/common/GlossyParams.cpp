/*
 * Declares the glossiness, interpolation map and anisotropy parameters of a material, ties them to
 * member fields and answers questions about them. Describing and binding go by the same names, so
 * a renamed parameter has to be changed in both places. At a hit the glossiness comes either from
 * the plain fields or through the textures, while the decision on an interpolation map is made
 * from the fields and settings alone, without a hit.
 */
#include "materials/brdfs/common/GlossyParams.h"

#include "framework/plugin/SampleCount.h"
#include "materials/brdfs/common/BSDFTextures.h"
#include "materials/main/core/ParamGuards.h"

namespace QUtils {

namespace {

constexpr float nearlyOne = 0.999999f;

}  // namespace

void GlossyParams::describe(QuilParameterListDesc& params) {
    params.addParamFloat("hilightGlossiness", defaultGlossiness, PARAM_SINGLE);
    params.addParamTextureFloat("hilightGlossiness_tex", PARAM_SINGLE);
    params.addParamFloat("hilightGlossiness_tex_mult", 1.0f, PARAM_SINGLE);
    params.addParamFloat("reflectionGlossiness", defaultGlossiness, PARAM_SINGLE);
    params.addParamTextureFloat("reflectionGlossiness_tex", PARAM_SINGLE);
    params.addParamFloat("reflectionGlossiness_tex_mult", 1.0f, PARAM_SINGLE);
    params.addParamInt("subdivs", 8, PARAM_SINGLE);
    params.addParamInt("glossyAsGI", 1, PARAM_SINGLE,
                       "Determines if the glossy rays are treated by Quil as GI rays: 0 - never; 1 - only for rays that "
                       "are already marked as GI rays; 2 - always");
    params.addParamFloat("soften_edge", 0.0f, PARAM_SINGLE, "Soften edge of the BRDF at light/shadow transition");
    InterpolationMapSwitch::describe(params);
}

// Hands over the addresses of this object's fields; the last call does the same for the nested map
// switches, which are bound through their own object.
void GlossyParams::bind(QuilParameterList& list) {
    list.setParamCache("hilightGlossiness", &hilightGlossiness);
    list.setParamCache("reflectionGlossiness", &reflectionGlossiness);
    list.setParamCache("subdivs", &subdivs);
    list.setParamCache("soften_edge", &soften_edge);
    list.setParamCache("glossyAsGI", &glossyAsGI);
    list.setParamCache("hilightGlossiness_tex", &hilightGlossiness_tex);
    list.setParamCache("reflectionGlossiness_tex", &reflectionGlossiness_tex);
    list.setParamCache("hilightGlossiness_tex_mult", &hilightGlossiness_tex_mult);
    list.setParamCache("reflectionGlossiness_tex_mult", &reflectionGlossiness_tex_mult);
    imap.bind(list);
}

// Glossy effects switched off in the render options force 1, a sharp reflection, before any
// texture is read. Otherwise defaultGlossiness is the fallback for an unusable value.
float GlossyParams::reflectionGlossinessAt(QuilContext& sc, const MaterialSettings& settings, bool textureFree) const {
    if (!settings.options.glossy) return 1.0f;
    // The texture-free path takes the bare parameter and leaves out both texture and multiplier.
    if (textureFree) return finiteOr(reflectionGlossiness, defaultGlossiness);
    return finiteOr(texturedFloat(sc, reflectionGlossiness_tex, reflectionGlossiness_tex_mult, reflectionGlossiness),
                    defaultGlossiness);
}

// Unlike the reflection value, this one does not consult the glossy render option, so highlights
// keep their width when glossy reflections are switched off.
float GlossyParams::hilightGlossinessAt(QuilContext& sc, bool textureFree) const {
    if (textureFree) return finiteOr(hilightGlossiness, defaultGlossiness);
    return finiteOr(texturedFloat(sc, hilightGlossiness_tex, hilightGlossiness_tex_mult, hilightGlossiness),
                    defaultGlossiness);
}

int GlossyParams::numSamples() const { return callSamplesOfSubdivs(subdivs); }

bool GlossyParams::wantsInterpolationMap(const ReflectiveParams& reflective, const MaterialSettings& settings) const {
    // A texture counts as glossy whatever it holds, because its value is known only at a hit.
    // Without textures, a glossiness of 1 on both leaves no blur to interpolate, while 0.9 on
    // either one is enough.
    const bool glossy = reflectionGlossiness_tex || hilightGlossiness_tex || reflectionGlossiness < nearlyOne ||
                        hilightGlossiness < nearlyOne;
    // All four conditions must hold, so switching off reflections in the material or in the render
    // options also drops the map.
    return reflective.trace_reflections != 0 && imap.interpolation_on != 0 && glossy &&
           settings.options.reflectionRefraction != 0;
}

InterpolationMapParams GlossyParams::interpolationMap() const { return imap.interpolationMap(); }

void InterpolationMapSwitch::describe(QuilParameterListDesc& params) {
    params.addParamInt("interpolation_on", 0, PARAM_SINGLE);
    params.addParamInt("imap_min_rate", -1, PARAM_SINGLE);
    params.addParamInt("imap_max_rate", 1, PARAM_SINGLE);
    params.addParamFloat("imap_color_thresh", 0.25f, PARAM_SINGLE);
    params.addParamFloat("imap_norm_thresh", 0.4f, PARAM_SINGLE);
    params.addParamInt("imap_samples", 20, PARAM_SINGLE);
}

void InterpolationMapSwitch::bind(QuilParameterList& list) {
    list.setParamCache("interpolation_on", &interpolation_on);
    list.setParamCache("imap_min_rate", &imap_min_rate);
    list.setParamCache("imap_max_rate", &imap_max_rate);
    list.setParamCache("imap_samples", &imap_samples);
    list.setParamCache("imap_color_thresh", &imap_color_thresh);
    list.setParamCache("imap_norm_thresh", &imap_norm_thresh);
}

// Copies the current field values, so a later parameter change needs a new call. interpolation_on
// is not part of the result; wantsInterpolationMap tests it.
InterpolationMapParams InterpolationMapSwitch::interpolationMap() const {
    InterpolationMapParams p;
    p.minRate = imap_min_rate;
    p.maxRate = imap_max_rate;
    p.samples = imap_samples;
    p.colorThreshold = imap_color_thresh;
    p.normalThreshold = imap_norm_thresh;
    return p;
}

// The ranges appear only as help text here, so the code that evaluates the textures has to keep
// the anisotropy inside (-1, 1) before a frame is built from it.
void AnisoParams::describe(QuilParameterListDesc& params) {
    params.addParamTextureFloat("anisotropy", PARAM_SINGLE, "Reflection anisotropy in the range (-1, 1)");
    params.addParamPlugin("anisotropy_uvwgen", TextureInterfaceIDs::UVWGen, PARAM_SINGLE);
    params.addParamTextureFloat("anisotropy_rotation", PARAM_SINGLE, "Anisotropy rotation in the range [0, 1]");
    params.addParamBool("fix_dark_edges", true, PARAM_SINGLE,
                        "true to fix dark edges with glossy reflections; only set this to false for compatibility with "
                        "older versions");
}

void AnisoParams::bind(QuilParameterList& list) {
    list.setParamCache("anisotropy", &anisotropy);
    list.setParamCache("anisotropy_rotation", &anisotropy_rotation);
    list.setParamCache("anisotropy_uvwgen", &anisotropy_uvwgen);
    list.setParamCache("fix_dark_edges", &fix_dark_edges);
}

}  // namespace QUtils
