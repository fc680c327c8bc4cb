// What every reflective BRDF shares: the parameters of reflection colour, transparency,
// cut-off, back-side handling, reflection tracing and its depth, the exit colour at the depth
// limit and distance dimming; and their values at a hit, which a sampler keeps in its
// ReflectiveHit part.
#pragma once

#include "qutils/MaterialSettings.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

// A reflective sampler's per-hit values.
struct ReflectiveHit {
    Color filterColor;       // colour * (1 - transparency), clamped to 0..1
    Color transparency;      // clamped; white when trace_reflections is 0 or 2
    Color reflectExitColor;  // reflect_exit_color at the hit (black without a texture)
    int maxDepth;            // trace_depth, or the options' depth
    int noTrace;             // the sampler traces nothing at this hit
    int traceReflections;    // 0, 1 or 2
    float cutoff;
    int dimOn;
    float dimDistance;
    float dimFalloff;
};

class ReflectiveParams {
public:
    // Registers the 14 parameters, in listing order.
    static void describe(QuilParameterListDesc& params);
    // The first six, which the diffuse BRDFs share: colour, transparency, their textures and
    // multipliers.
    static void describeColors(QuilParameterListDesc& params);
    // Binds the fields, in the reflective bases' binding order.
    void bind(QuilParameterList& list);

    // The colour at the hit: the plain colour on texture-free rays (ray flags with 8), else the
    // colour-texture rule.
    Color colorAt(QuilContext& sc, bool textureFree) const;
    // The transparency-texture rule, on every ray.
    Color transparencyAt(QuilContext& sc) const;
    // Everything else of the hit from its colour and transparency: the filter colour (with the
    // generate-caustics amount of a wrapper's surface properties on rays with flag 0x20), the
    // stored transparency, the exit colour, the depth limit, whether to trace, cut-off and
    // dimming.
    void fillHit(QuilContext& sc, const MaterialSettings& settings, const Color& colour, const Color& transparency,
                 ReflectiveHit& hit) const;

    Color color{1.0f, 1.0f, 1.0f};
    Color transparency;
    TextureInterface* color_tex = nullptr;
    TextureInterface* transparency_tex = nullptr;
    TextureInterface* reflect_exit_color = nullptr;
    float color_tex_mult = 1.0f;
    float transparency_tex_mult = 1.0f;
    float cutoff = 0.01f;
    int back_side = 0;
    int trace_reflections = 1;
    int trace_depth = -1;
    float reflect_dim_distance = 1e18f;
    float reflect_dim_distance_falloff = 0.0f;
    int reflect_dim_distance_on = 0;
};

// The render settings a hit reads: the sequence data's record, or the defaults without one.
inline const MaterialSettings& settingsAt(const QuilContext& sc) {
    const MaterialSettings* found = getMaterialSettings(sc);
    return found ? *found : MaterialSettings::defaults();
}

// The generate-caustics amount of the surface properties a wrapper material put on the
// context (its colour factor for caustic rays), or 1 without them.
float generateCausticsAt(const QuilContext& sc);

// Under a linear workflow a colour is raised to the colour mapping's gamma (no power at 1.0).
void raiseToGamma(Color& c, const MaterialSettings& settings);

}  // namespace QUtils
