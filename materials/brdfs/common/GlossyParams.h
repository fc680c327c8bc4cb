// Glossy reflection on top of the reflective parameters: the glossiness of highlights and
// reflections with their textures, the glossy sample count, how glossy rays count for GI, the
// soft edge at the light/shadow transition and the reflection interpolation map's settings
// (GlossyParams); and anisotropy with its rotation, orienting UVW generator and the switch
// that keeps glossy samples above the surface (AnisoParams). A glossy sampler keeps their
// values at a hit in its GlossyHit part.
#pragma once

#include "materials/brdfs/common/ReflectiveParams.h"

namespace QUtils {

// A glossy sampler's per-hit values.
struct GlossyHit {
    float hilightExponent;  // the model's exponent of the hilight glossiness; -1 sharp
    float reflectExponent;  // the model's exponent of the reflection glossiness; -1 sharp
    int numSamples;         // subdivs squared
    float softenEdge;
    int glossyAsGI;
    int fixDarkEdges;
    float anisotropy;  // -1..1 (0 isotropic)
    float rotation;    // radians
    UVWGenInterface* uvwgen;
    Vector defaultAxis;
    int samplerId;  // the plug-in's sample handle for the core's adaptive sampler
};

// The interpolation map's parameters.
struct InterpolationMapParams {
    int minRate = -1, maxRate = 1, samples = 20;
    float colorThreshold = 0.25f, normalThreshold = 0.4f;
};

// The six interpolation-map parameters ("interpolation_on" and the "imap_" values) that the
// glossy reflective and the frosted glass plug-ins register after their own.
struct InterpolationMapSwitch {
    static void describe(QuilParameterListDesc& params);
    void bind(QuilParameterList& list);
    InterpolationMapParams interpolationMap() const;

    int interpolation_on = 0;
    int imap_min_rate = -1;
    int imap_max_rate = 1;
    int imap_samples = 20;
    float imap_color_thresh = 0.25f;
    float imap_norm_thresh = 0.4f;
};

class GlossyParams {
public:
    // Registers the 15 glossy parameters, in listing order, after the reflective ones.
    static void describe(QuilParameterListDesc& params);
    void bind(QuilParameterList& list);

    // Both glossiness parameters' default, which also stands in for a value that is not finite.
    static constexpr float defaultGlossiness = 0.8f;

    // The reflection glossiness at the hit: 1 with glossy effects off in the options, else
    // the plain value or the float-texture rule (the texture not on texture-free rays); the
    // default where that is not finite.
    float reflectionGlossinessAt(QuilContext& sc, const MaterialSettings& settings, bool textureFree) const;
    // The hilight glossiness: the same, whatever the glossy-effects switch.
    float hilightGlossinessAt(QuilContext& sc, bool textureFree) const;
    // subdivs squared, within the bound of one shading call (SampleCount.h).
    int numSamples() const;
    // Whether a reflection interpolation map is worth registering with these values.
    bool wantsInterpolationMap(const ReflectiveParams& reflective, const MaterialSettings& settings) const;
    InterpolationMapParams interpolationMap() const;

    float hilightGlossiness = defaultGlossiness;
    float reflectionGlossiness = defaultGlossiness;
    int subdivs = 8;
    float soften_edge = 0.0f;
    int glossyAsGI = 1;
    TextureFloatInterface* hilightGlossiness_tex = nullptr;
    TextureFloatInterface* reflectionGlossiness_tex = nullptr;
    float hilightGlossiness_tex_mult = 1.0f;
    float reflectionGlossiness_tex_mult = 1.0f;
    InterpolationMapSwitch imap;
};

class AnisoParams {
public:
    // Registers the 4 anisotropy parameters, after the glossy ones.
    static void describe(QuilParameterListDesc& params);
    void bind(QuilParameterList& list);
    // At frame begin: the generator interface of anisotropy_uvwgen (a generator only).
    void resolve() { uvwgen = uvwGenOf(anisotropy_uvwgen); }

    // The anisotropy texture's value, or 0 without one.
    float anisotropyAt(QuilContext& sc) const { return anisotropy ? anisotropy->getTexFloat(sc) : 0.0f; }
    // The rotation texture's value in turns, as radians; 0 without one.
    float rotationAt(QuilContext& sc) const {
        return anisotropy_rotation ? anisotropy_rotation->getTexFloat(sc) * 6.2831855f : 0.0f;
    }

    TextureFloatInterface* anisotropy = nullptr;
    TextureFloatInterface* anisotropy_rotation = nullptr;
    PluginBase* anisotropy_uvwgen = nullptr;
    UVWGenInterface* uvwgen = nullptr;
    int fix_dark_edges = 1;
};

}  // namespace QUtils
