// The parameters BRDFGlassGlossy adds to the glass ones: the glossiness with its texture, the
// sample count, dispersion and the refraction interpolation map.
#pragma once

#include "materials/brdfs/common/GlossyGlassBRDF.h"
#include "materials/brdfs/common/GlossyParams.h"

namespace QUtils {

class FrostedParams {
public:
    // Registers the 12 parameters, after the glass ones.
    static void describe(QuilParameterListDesc& params);
    void bind(QuilParameterList& list);

    // The glossiness at the hit: 1 with glossy effects off in the options, else the plain value
    // or the float-texture rule.
    float glossinessAt(QuilContext& sc, const MaterialSettings& settings) const;
    // Sample count, lobe exponent, dispersion and the thread's map (index -1: none).
    void fill(QuilContext& sc, int mapIndex, GlossyGlassBRDF& s) const;
    // Whether the map is worth registering: refractions and interpolation on, a glossiness
    // texture or a glossiness below 0.999999, refraction on in the options.
    bool wantsInterpolationMap(int traceRefractions, const MaterialSettings& settings) const;
    InterpolationMapParams interpolationMap() const;

    int subdivs = 8;
    float glossiness = 0.8f;
    TextureFloatInterface* glossiness_tex = nullptr;
    float glossiness_tex_mult = 1.0f;
    int dispersion_on = 0;
    float dispersion = 1.0f;
    InterpolationMapSwitch imap;
};

}  // namespace QUtils
