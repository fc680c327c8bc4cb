/*
 * Declares and binds the reflection parameters and computes from them what a sampler needs at one
 * hit. A caller reads colour and transparency first, may raise the colour to gamma, and then hands
 * both to fillHit, which derives the rest. Keeping these steps apart lets the caller change the
 * colour before it is weighted by the transparency.
 */
#include "materials/brdfs/common/ReflectiveParams.h"

#include <algorithm>
#include <cmath>

#include "materials/brdfs/common/BSDFTextures.h"
#include "materials/main/core/ShadingMath.h"
#include "qutils/MaterialServices.h"

namespace QUtils {

// The cast relies on the interface ID: getInterface is asked for exactly the type that is cast to.
// The fallback 1 leaves the caller's colour unchanged.
float generateCausticsAt(const QuilContext& sc) {
    PluginInterface* found = PluginBase::getInterface(sc.surfaceProperties, DefaultQuilSurfaceProperties::ID);
    return found ? static_cast<DefaultQuilSurfaceProperties*>(found)->generateCaustics : 1.0f;
}

void ReflectiveParams::describeColors(QuilParameterListDesc& params) {
    params.addParamColor("color", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE);
    params.addParamTexture("color_tex", PARAM_SINGLE);
    params.addParamFloat("color_tex_mult", 1.0f, PARAM_SINGLE);
    params.addParamColor("transparency", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE);
    params.addParamTexture("transparency_tex", PARAM_SINGLE);
    params.addParamFloat("transparency_tex_mult", 1.0f, PARAM_SINGLE);
}

void ReflectiveParams::describe(QuilParameterListDesc& params) {
    describeColors(params);
    params.addParamFloat("cutoff", 0.01f, PARAM_SINGLE);
    params.addParamBool("back_side", false, PARAM_SINGLE);
    params.addParamBool("trace_reflections", true, PARAM_SINGLE);
    params.addParamInt("trace_depth", -1, PARAM_SINGLE, "The maximum reflection depth (-1 is controlled by the global options)");
    params.addParamTexture("reflect_exit_color", AColor(Color(0.0f, 0.0f, 0.0f), 0.0f), PARAM_SINGLE,
                           "The color to use when the maximum depth is reached");
    params.addParamFloat("reflect_dim_distance", 1e18f, PARAM_SINGLE, "How much to dim reflection as length of rays increases");
    params.addParamBool("reflect_dim_distance_on", false, PARAM_SINGLE, "True to enable dim distance");
    params.addParamFloat("reflect_dim_distance_falloff", 0.0f, PARAM_SINGLE, "Fall off for the dim distance");
}

// Each name has to match one registered in describe, and the field's type has to suit that
// parameter's kind, since the list is given only a name and an address.
void ReflectiveParams::bind(QuilParameterList& list) {
    list.setParamCache("color", &color);
    list.setParamCache("color_tex", &color_tex);
    list.setParamCache("color_tex_mult", &color_tex_mult);
    list.setParamCache("transparency", &transparency);
    list.setParamCache("transparency_tex", &transparency_tex);
    list.setParamCache("transparency_tex_mult", &transparency_tex_mult);
    list.setParamCache("cutoff", &cutoff);
    list.setParamCache("back_side", &back_side);
    list.setParamCache("trace_reflections", &trace_reflections);
    list.setParamCache("trace_depth", &trace_depth);
    list.setParamCache("reflect_exit_color", &reflect_exit_color);
    list.setParamCache("reflect_dim_distance", &reflect_dim_distance);
    list.setParamCache("reflect_dim_distance_on", &reflect_dim_distance_on);
    list.setParamCache("reflect_dim_distance_falloff", &reflect_dim_distance_falloff);
}

// Texture-free rays get the plain colour without the multiplier, so the texture is not evaluated
// for them.
Color ReflectiveParams::colorAt(QuilContext& sc, bool textureFree) const {
    return textureFree ? color : texturedColor(sc, color_tex, color_tex_mult, color);
}

Color ReflectiveParams::transparencyAt(QuilContext& sc) const {
    return texturedColor(sc, transparency_tex, transparency_tex_mult, transparency);
}

void ReflectiveParams::fillHit(QuilContext& sc, const MaterialSettings& settings, const Color& colour,
                               const Color& transparencyAtHit, ReflectiveHit& hit) const {
    // Clamping first keeps the passed share within 0 to 1. A colour of 0.8 with transparency 0.25
    // gives a filter of 0.8 * 0.75 = 0.6.
    const Color t = clampColor(transparencyAtHit, 0.0f, 1.0f);
    const Color passed(std::max(1.0f - t.r, 0.0f), std::max(1.0f - t.g, 0.0f), std::max(1.0f - t.b, 0.0f));
    hit.filterColor = clampColor(colour * passed, 0.0f, 1.0f);
    // Without traced reflections the surface passes everything below it and keeps only what
    // its sampler adds itself.
    hit.transparency = (trace_reflections == 0 || trace_reflections == 2) ? Color(1.0f, 1.0f, 1.0f) : t;
    // This scaling follows the clamp, so an amount above 1 can lift the filter colour past 1 on
    // caustic rays.
    if (sc.rayFlags & QuilContext::RAY_CAUSTICS) hit.filterColor *= generateCausticsAt(sc);

    hit.reflectExitColor = reflect_exit_color ? reflect_exit_color->getTexColor(sc).color : Color(0.0f, 0.0f, 0.0f);

    const MaterialSettings::Options& options = settings.options;
    // The options' depth replaces the plug-in's own when limitDepth is set, even if the own value
    // is smaller: trace_depth 3 with an options depth of 5 gives 5.
    hit.maxDepth = (trace_depth == -1 || options.limitDepth) ? options.maxDepth : trace_depth;
    // Any one of four conditions stops tracing: the depth limit is reached, reflections are
    // switched off globally, the hit is on the back without back_side, or a GI ray arrives while
    // reflective caustics are off. With a limit of 5, depths 0 to 4 still trace; a limit of 0
    // stops even the first hit.
    hit.noTrace = sc.rayDepth >= hit.maxDepth || !options.reflectionRefraction || (sc.backSide && !back_side) ||
                  ((sc.rayFlags & QuilContext::RAY_GI) && !settings.gi.reflectCaustics);
    hit.traceReflections = trace_reflections;
    hit.cutoff = cutoff;
    hit.dimOn = reflect_dim_distance_on;
    hit.dimDistance = reflect_dim_distance;
    hit.dimFalloff = reflect_dim_distance_falloff;
}

void raiseToGamma(Color& c, const MaterialSettings& settings) {
    // A gamma of 1 would change nothing, so the three powers are skipped. With gamma 2.2 a channel
    // of 0.5 becomes about 0.218, while 0 and 1 stay as they are.
    const float gamma = settings.colorMapping.gamma;
    if (!settings.colorMapping.linearWorkflow || gamma == 1.0f) return;
    for (int i = 0; i < 3; ++i) c[i] = std::pow(c[i], gamma);
}

}  // namespace QUtils
