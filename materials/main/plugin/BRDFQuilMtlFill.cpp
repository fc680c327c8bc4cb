// BRDFQuilMtl's per-hit fill: its textures and options at the shading point, under the render
// settings, into the pooled BRDF's record.
#include <algorithm>
#include <climits>
#include <cmath>

#include "materials/main/core/ParamGuards.h"
#include "materials/main/plugin/BRDFQuilMtl.h"
#include "qutils/MaterialSettings.h"

namespace QUtils {

namespace {


// An unbound texture yields the caller's fallback, so each parameter picks its own neutral value:
// 1.0 for the refraction IOR, 0 for roughness and anisotropy.
float floatAt(TextureFloatInterface* texture, QuilContext& sc, float fallback) {
    return texture ? texture->getTexFloat(sc) : fallback;
}

// Black stands in for an unbound map, which makes an empty refraction slot read as no refraction
// at all.
Color colorAt(TextureInterface* texture, QuilContext& sc) {
    return texture ? texture->getTexColor(sc).color : Color(0.0f, 0.0f, 0.0f);
}

float average(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

void powChannels(Color& c, float gamma) {
    for (int i = 0; i < 3; ++i) c[i] = std::pow(c[i], gamma);
}

}  // namespace

// Fills the whole record in one pass. Refraction is sampled first because its strength decides
// whether the normal is turned back before the other textures run; the context is restored
// afterwards, and the gamma step comes last, on finished colours.
void BRDFQuilMtl::fillHitParams(QuilContext& sc, LayeredBRDFParams& p, float o, int firstFlag) {
    const MaterialSettings* found = getMaterialSettings(sc);
    const MaterialSettings& settings = found ? *found : MaterialSettings::defaults();
    const bool shadowRay = (sc.rayFlags & QuilContext::RAY_SHADOW) != 0;
    const float ior = finiteOr(floatAt(refract_ior, sc, 1.0f), 1.6f);
    // Kept from before any texture or flip runs, so the caller gets its bumped normal back
    // unchanged.
    const Vector rememberedNormal = sc.bumpedNormal;

    // The textures below see the unflipped normal of a refractive surface.
    const Color r = colorAt(refract, sc);
    // The mean decides, not the brightest channel: (0.002, 0, 0) averages about 0.0007 and counts
    // as no refraction here, although its colour still reaches the record.
    const bool hasRefraction = average(r) > 0.001f;
    const bool unflipped = hasRefraction && sc.normalFlipped;
    if (unflipped) sc.flipNormal();

    p.volume = volumePtr;
    p.sharedTable = &sharedTable;
    p.normal = p.orientedNormal = sc.bumpedNormal;
    p.gnormal = p.orientedGNormal = sc.geomNormal;
    p.backSide = p.orientedBackSide = sc.backSide;
    // If the context is still flipped at this point, the oriented set undoes it: both normals
    // negated and the side inverted. Otherwise both sets are equal.
    if (sc.normalFlipped) {
        p.orientedNormal = -sc.bumpedNormal;
        p.orientedGNormal = -sc.geomNormal;
        p.orientedBackSide = !sc.backSide;
    }
    // Opacity o is shared out: o = 0.25 gives transparency 0.75, and the diffuse, reflection and
    // refraction colours are each scaled by 0.25.
    p.transparency = Color(1.0f - o, 1.0f - o, 1.0f - o);
    p.doubleSided = (option_double_sided && !firstFlag && !hasRefraction) ? 1 : 0;
    p.diffuseColor = (shadowRay || !diffuse || o < 1e-12f) ? Color(0.0f, 0.0f, 0.0f) : colorAt(diffuse, sc) * o;
    p.giSubdivs = settings.dmcGI.subdivs;
    p.roughness = std::min(0.999f, floatAt(roughness, sc, 0.0f));
    p.refractionColor = r * o;
    p.refractGlossiness = (shadowRay || !settings.options.glossy || !refract_glossiness)
                              ? 1.0f
                              : clampUnit(refract_glossiness->getTexFloat(sc));

    p.refractIOR = ior;
    p.refractSubdivs = refract_subdivs;
    p.refractTrace = p.refractTraceParam = refract_trace;
    p.refractDepth = refract_depth;
    p.refractExitColor = refract_exit_color;
    p.refractExitColorOn = refract_exit_color_on;
    p.fogOn = fogOn;
    p.refractAffectShadows = refract_affect_shadows;
    p.refractAffectAlpha = refract_affect_alpha;
    p.dispersionOn = dispersion_on;
    p.dispersion = dispersion;

    // Needs p.refractionColor from above. A shadow ray skips the reflection map only where the
    // surface is opaque and does not refract; at o = 0.5 the map is still evaluated.
    if (!reflect || (shadowRay && average(p.refractionColor) < 1e-12f && o > 0.999999f)) {
        p.reflectGlossiness = p.hilightGlossiness = 1.0f;
        p.reflectionColor = Color(0.0f, 0.0f, 0.0f);
    } else {
        p.reflectionColor = colorAt(reflect, sc) * o;
        p.reflectGlossiness = (settings.options.glossy && reflect_glossiness)
                                  ? clampUnit(reflect_glossiness->getTexFloat(sc))
                                  : 1.0f;
        // The lock copies the value already settled, including the 1.0 used when glossy effects
        // are off. Unlocked, the highlight reads its own map whatever that setting says.
        if (hilight_glossiness_lock)
            p.hilightGlossiness = p.reflectGlossiness;
        else
            p.hilightGlossiness = hilight_glossiness ? clampUnit(hilight_glossiness->getTexFloat(sc)) : 1.0f;
    }

    p.reflectionOn = 1;
    p.reflectSubdivs = reflect_subdivs;
    p.reflectTraceParam = reflect_trace;
    p.fresnel = fresnel;
    p.reflectDepth = reflect_depth;
    p.reflectExitColor = reflect_exit_color;
    // fresnel_ior holds no float texture when its plug-in has none: locked, it is the refraction
    // IOR (1.0 once dropped), else the parameter's default.
    p.fresnelIOR = fresnel_ior ? finiteOr(fresnel_ior->getTexFloat(sc), 1.6f) : (fresnel_ior_lock ? ior : 1.6f);

    p.dimDistanceOn = reflect_dim_distance_on;
    p.dimDistance = reflect_dim_distance;
    p.dimFalloff = reflect_dim_distance_falloff;
    p.fogColor = fog_color;
    p.fogExponent = fog_bias;
    p.translucencyLightMult = translucency_light_mult;
    p.scatterExponent = translucency_scatter_dir;
    p.scatterCoeff = translucency_scatter_coeff;
    p.translucencyThickness = translucency_thickness;
    p.translucencyMode = translucency;
    p.translucencyColor = colorAt(translucency_color, sc);

    const bool caustics = settings.caustics.on != 0;
    // With caustics on, both flags are 0. Otherwise reflection follows the GI setting only while
    // glossy rays count as GI, and is 1 when they do not.
    p.giReflectCaustics = caustics ? 0 : (option_glossy_rays_as_gi ? settings.gi.reflectCaustics : 1);
    p.giRefractCaustics = caustics ? 0 : settings.gi.refractCaustics;

    p.cutoff = option_cutoff;
    p.useIrradianceMap = option_use_irradiance_map;
    p.energyMode = option_energy_mode;
    p.clampColors = clampColors;
    p.fixDarkEdges = option_fix_dark_edges;

    p.anisotropy = finiteOr(floatAt(anisotropy, sc, 0.0f), 0.0f);
    // The map holds turns, stored as degrees: 0.25 becomes 90.
    p.anisotropyRotation = finiteOr(floatAt(anisotropy_rotation, sc, 0.0f), 0.0f) * 360.0f;
    p.anisotropyDerivation = anisotropy_derivation;
    p.anisotropyAxis = anisotropy_axis;
    p.uvwgen = uvwgen;
    p.hilightSoften = hilight_soften;

    p.environmentOverride = environment_override;
    // INT_MIN is the lowest int, so a material without an override cannot outrank one that has a
    // priority.
    p.environmentPriority = environment_override ? environment_priority : INT_MIN;
    std::fill(p.spare, p.spare + 4, 0);
    p.glossyRaysAsGI = option_glossy_rays_as_gi;
    p.reflectOnBack = option_reflect_on_back;
    p.reflectTrace = reflect_trace;

    // A caustics ray gets GI switched on even when the global setting is off.
    p.giOn = (sc.rayFlags & QuilContext::RAY_CAUSTICS) ? 1 : (settings.gi.on ? 1 : 0);

    // Must follow the plain copies above, since it overrides them. The two TraceParam fields keep
    // the material's own choice. The depth limit replaces both depths outright: a maxDepth of 10
    // also raises a depth of 5.
    if (!settings.options.reflectionRefraction) {
        p.refractTrace = 0;
        p.reflectTrace = 0;
    } else if (settings.options.limitDepth) {
        p.reflectDepth = p.refractDepth = settings.options.maxDepth;
    }
    if (sc.rayFlags & QuilContext::RAY_GI) {
        if (!settings.gi.reflectCaustics) p.reflectTrace = p.reflectionOn = 0;
        if (!settings.gi.refractCaustics) p.refractTrace = 0;
    }

    // Every texture read has to be done by now. The second flip cancels the first, and the saved
    // normal goes back after it because the flip may touch that field.
    if (unflipped) sc.flipNormal();
    sc.bumpedNormal = rememberedNormal;

    const float gamma = settings.colorMapping.gamma;
    // Gamma 1 is skipped because the power would change nothing. At 2.2, a channel of 0.5 becomes
    // about 0.218.
    if (settings.colorMapping.linearWorkflow && gamma != 1.0f) {
        powChannels(p.diffuseColor, gamma);
        powChannels(p.reflectionColor, gamma);
        powChannels(p.refractionColor, gamma);
        powChannels(p.translucencyColor, gamma);
    }
}

}  // namespace QUtils
