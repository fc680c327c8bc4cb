// The parameters both glass plug-ins share (colour, transparency, index, cut-off, shadows,
// alpha, tracing and its depth, exit colours and the volume) and their values at a hit.
#pragma once

#include "materials/brdfs/common/GlassBRDFBase.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class GlassParams {
public:
    // Registers the 16 shared parameters, in listing order.
    static void describe(QuilParameterListDesc& params);
    void bind(QuilParameterList& list);
    // At frame begin: the volume of the volume parameter's plug-in (null without one).
    void resolve();

    // The sampler's inputs at the hit: colour and transparency by the texture rule, the colour
    // raised to the input gamma when the render options ask for it, the exit colours.
    GlassInputs inputsAt(QuilContext& sc) const;
    // Fills the sampler for the hit; on caustic rays the filter colour takes a wrapper's
    // generate-caustics amount.
    void fill(QuilContext& sc, GlassBRDFBase& s) const;

    Color color{1.0f, 1.0f, 1.0f};
    Color transparency;
    PluginBase* volume = nullptr;
    TextureInterface* color_tex = nullptr;
    TextureInterface* transparency_tex = nullptr;
    TextureInterface* reflect_exit_color = nullptr;
    TextureInterface* refract_exit_color = nullptr;
    float color_tex_mult = 1.0f;
    float transparency_tex_mult = 1.0f;
    float ior = 1.55f;
    float cutoff = 0.01f;
    int affect_shadows = 0;
    int affect_alpha = 0;
    int trace_refractions = 1;
    int trace_depth = -1;
    int exit_color_on = 0;
    QuilVolume* volumeInterface = nullptr;
};

}  // namespace QUtils
