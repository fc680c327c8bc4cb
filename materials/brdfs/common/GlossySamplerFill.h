// The per-hit set-up of a glossy sampler (Blinn or Ward) from the reflective, glossy and
// anisotropy parameters of its plug-in: what every initBSDF of the glossy plug-ins does.
#pragma once

#include "materials/brdfs/common/BlinnBSDF.h"

namespace QUtils {

// How the plug-ins differ at a hit.
struct GlossyFillOptions {
    // Evaluate the anisotropy and rotation textures on texture-free rays (ray flags with 8)
    // too; otherwise such rays see an isotropic surface.
    bool anisotropyOnTextureFreeRays = false;
    // Raise the colour to the colour mapping's gamma under a linear workflow.
    bool gammaCorrectColor = false;
};

// What the plug-in holds besides its parameters.
struct GlossyPluginState {
    int samplerId = 0;
    int mapIndex = -1;  // the interpolation map's index, -1 without one
};

// Fills every field of s for the hit. flags are newBSDF's: without the value 1 the sampler is
// one-sided. Nothing traced (noTrace) leaves both exponents -1.
void fillGlossySampler(QuilContext& sc, int flags, const ReflectiveParams& reflective, const GlossyParams& glossy,
                       const AnisoParams& aniso, const GlossyPluginState& state, const GlossyFillOptions& options,
                       BlinnBSDF& s);

}  // namespace QUtils
