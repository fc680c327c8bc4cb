// The parameters of an EnvironmentFog as its volumes read them while they shade: the bound
// parameter values, the extinction and the lights derived at frame begin, and the fog's own
// shade data. Read-only while rendering.
#pragma once

#include <algorithm>

#include "framework/plugin/SampleCount.h"
#include "qutils/Parameters.h"
#include "qutils/TextureInterfaces.h"
#include "qutils/Types.h"
#include "volumes/fog/FogShadeData.h"

namespace fog {

// A density as the fog uses it: one below 0 would pass more light than the fog receives, so it
// is no fog there; NaN takes the default density 1.
inline float saneDensity(float d) { return d >= 0.0f ? d : (d < 0.0f ? 0.0f : 1.0f); }

struct FogParams {
    QUtils::QuilPluginList gizmos;
    QUtils::Color color, emission;
    QUtils::TextureInterface* color_tex = nullptr;
    QUtils::TextureInterface* emission_tex = nullptr;
    int use_height = 1;
    float distance = 10.0f, density = 1.0f, height = 100.0f, emission_mult = 1.0f;
    QUtils::TextureFloatInterface* density_tex = nullptr;
    QUtils::TextureFloatInterface* emission_mult_tex = nullptr;
    int scatter_gi = 0, scatter_bounces = 8, subdivs = 8, affect_background = 0, simplify_gi = 0, max_steps = 1000,
        tex_samples = 4, fade_out_mode = 0, light_mode = 1, yup = 0, per_object_fade_out_radius = 0;
    float step_size = 1.0f, cutoff_threshold = 0.001f, fade_out_radius = 0.0f;
    int use_fade_out_tex = 1;
    QUtils::TextureFloatInterface* fade_out_tex = nullptr;
    float edge_fade_out = 0.0f;
    int fade_out_type = 0;

    float extinction = 0.1f;
    // The fog's own lights (null without a "lights" parameter) and the shade data that hands
    // them to the core.
    LightTable* lights = nullptr;
    FogShadeData shadeData;
    // World position = render position + frameOrigin.
    QUtils::TracePoint frameOrigin;
    int use_shade_instance = 0;

    // subdivs squared for the scattering of a uniform stretch, bounded as every shading call's
    // count is: 0 draws no samples (the stretch keeps its analytic transparency), a count
    // below 0 one.
    int scatterSamples() const { return QUtils::callSamplesOfSubdivs(subdivs); }

    // The most steps one stretch takes: max_steps, bounded by the samples of one shading call so
    // that a count past the renderer's range still ends; below 1 no step is marched.
    int stepLimit() const { return std::min(max_steps, QUtils::maxCallSamples); }

    // The texture sub-samples of each step, per texture, of a stretch of the given steps:
    // tex_samples, lowered where steps x tex_samples would exceed the samples of one shading
    // call (10 steps keep counts up to 104857); below 1 none.
    int texSamples(int steps) const {
        const int perStep = QUtils::maxCallSamples / std::max(1, steps);
        return tex_samples <= perStep ? tex_samples : std::max(1, perStep);
    }

    // Whether textures or edge fading make the fog differ from point to point (a fade texture
    // alone does not).
    bool textured() const {
        return emission_tex || emission_mult_tex || color_tex || density_tex || fade_out_radius > 1e-6f;
    }
};

}  // namespace fog
