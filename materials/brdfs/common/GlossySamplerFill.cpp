/*
 * Turns a glossy plug-in's parameters into a sampler ready for one hit. The textures are evaluated
 * first, fillHit then derives the filter colour, the depth limit and noTrace, and the exponents
 * and glossy frame come last. That order is needed: exponents and frame are worked out only where
 * noTrace is zero, and the frame is built from the normal already turned round for back-side hits.
 */
#include "materials/brdfs/common/GlossySamplerFill.h"

#include <cmath>

#include "materials/brdfs/common/GlossyFrame.h"
#include "materials/main/core/ParamGuards.h"

namespace QUtils {

void fillGlossySampler(QuilContext& sc, int flags, const ReflectiveParams& reflective, const GlossyParams& glossy,
                       const AnisoParams& aniso, const GlossyPluginState& state, const GlossyFillOptions& options,
                       BlinnBSDF& s) {
    const MaterialSettings& settings = settingsAt(sc);
    const bool textureFree = (sc.rayFlags & QuilContext::RAY_SHADOW) != 0;

    const bool anisotropic = options.anisotropyOnTextureFreeRays || !textureFree;
    s.anisotropy = anisotropic ? finiteOr(aniso.anisotropyAt(sc), 0.0f) : 0.0f;
    s.rotation = anisotropic ? finiteOr(aniso.rotationAt(sc), 0.0f) : 0.0f;
    const float reflectGlossiness = glossy.reflectionGlossinessAt(sc, settings, textureFree);
    Color colour = reflective.colorAt(sc, textureFree);
    const Color transparency = reflective.transparencyAt(sc);
    const float hilightGlossiness = glossy.hilightGlossinessAt(sc, textureFree);
    // Gamma has to come before fillHit, which multiplies the colour by one minus the transparency
    // and clamps the product.
    if (options.gammaCorrectColor) raiseToGamma(colour, settings);
    reflective.fillHit(sc, settings, colour, transparency, s);

    s.uvwgen = aniso.uvwgen;
    s.defaultAxis = Vector(0.0f, 0.0f, 1.0f);
    s.backSide = sc.backSide;
    s.oneSided = (flags & 1) ? 0 : 1;
    s.samplerId = state.samplerId;
    s.softenEdge = softeningWidth(glossy.soften_edge);
    s.glossyAsGI = glossy.glossyAsGI;
    s.fixDarkEdges = aniso.fix_dark_edges;
    s.numSamples = glossy.numSamples();

    s.normal = sc.backSide ? -sc.bumpedNormal : sc.bumpedNormal;
    s.gnormal = sc.backSide ? -sc.geomNormal : sc.geomNormal;

    s.hilightExponent = s.reflectExponent = -1.0f;
    if (!s.noTrace) {
        s.hilightExponent = s.exponentFromGlossiness(hilightGlossiness);
        s.reflectExponent = s.exponentFromGlossiness(reflectGlossiness);
        // An anisotropy this close to 1 or -1 is treated as a sharp reflection: both exponents go
        // back to -1 and the anisotropy is cleared before the frame is built.
        if (std::fabs(s.anisotropy) > 0.999999f) {
            s.hilightExponent = s.reflectExponent = -1.0f;
            s.anisotropy = 0.0f;
        }
        buildGlossyFrame(sc, s.normal, s, s.frame, s.inverseFrame);
    }

    s.spawned = nullptr;
    s.softLimit = 0.0f;
    s.interpMap = state.mapIndex >= 0 ? getIrradianceMap(sc, state.mapIndex) : nullptr;
    s.channels = RenderChannelsInfo::reflectChannels(sc);
}

}  // namespace QUtils
