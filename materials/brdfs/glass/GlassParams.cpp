/*
 * Describes, caches and evaluates the parameters of glass. bind ties the list's values to the
 * members, resolve turns the volume plug-in into its interface, and inputsAt gathers the values at
 * a hit for fill to pass to the sampler. resolve has to run after the parameters are up to date
 * and before shading, because inputsAt reads only the resolved pointer.
 */
#include "materials/brdfs/glass/GlassParams.h"

#include <cmath>

#include "materials/brdfs/common/BSDFTextures.h"
#include "materials/brdfs/common/ReflectiveParams.h"
#include "qutils/MaterialServices.h"

namespace QUtils {

namespace {

// Only the colour part of the texture is kept, and a missing texture gives a default-constructed
// Color.
Color exitColorAt(QuilContext& sc, TextureInterface* texture) { return texture ? texture->getTexColor(sc).color : Color(); }

void raiseToInputGamma(Color& c, const MaterialSettings& settings) {
    const float g = settings.inputGamma.gamma;
    // A gamma of 1 would change nothing, so the three powers are saved.
    if (!settings.inputGamma.on || g == 1.0f) return;
    // With a gamma of 2.2 a channel of 0.5 becomes about 0.218, while 0 and 1 stay as they are.
    for (int i = 0; i < 3; ++i) c[i] = std::pow(c[i], g);
}

}  // namespace

void GlassParams::describe(QuilParameterListDesc& params) {
    // Adds the colour and transparency parameters, which bind reads but which are not listed
    // below.
    ReflectiveParams::describeColors(params);
    params.addParamFloat("ior", 1.55f, PARAM_SINGLE,
                         "IOR for the glass; this is ignored if the surface has a volume shader (the volume IOR is used).");
    params.addParamFloat("cutoff", 0.01f, PARAM_SINGLE);
    params.addParamBool("affect_shadows", false, PARAM_SINGLE);
    params.addParamInt("affect_alpha", 0, PARAM_SINGLE,
                       "Specifies how render channels are propagated through the glass (0 - only the color channel; 1 - "
                       "color and alpha; 2 - all channels");
    params.addParamBool("trace_refractions", true, PARAM_SINGLE);
    params.addParamInt("trace_depth", -1, PARAM_SINGLE, "The maximum refraction bounces (-1 is controlled by the global options)");
    params.addParamBool("exit_color_on", false, PARAM_SINGLE);
    params.addParamTexture("reflect_exit_color", AColor(Color(0.0f, 0.0f, 0.0f), 0.0f), PARAM_SINGLE,
                           "The color to use when the maximum depth is reached");
    params.addParamTexture("refract_exit_color", AColor(Color(0.0f, 0.0f, 0.0f), 0.0f), PARAM_SINGLE,
                           "The color to use when maximum depth is reached when exit_color_on is true");
    params.addParamPlugin("volume", VolumetricInterface::ID, PARAM_SINGLE);
}

// Switches such as trace_refractions are described as bool but cached in int members.
void GlassParams::bind(QuilParameterList& list) {
    list.setParamCache("color", &color);
    list.setParamCache("transparency", &transparency);
    list.setParamCache("volume", &volume);
    list.setParamCache("color_tex", &color_tex);
    list.setParamCache("transparency_tex", &transparency_tex);
    list.setParamCache("reflect_exit_color", &reflect_exit_color);
    list.setParamCache("refract_exit_color", &refract_exit_color);
    list.setParamCache("color_tex_mult", &color_tex_mult);
    list.setParamCache("transparency_tex_mult", &transparency_tex_mult);
    list.setParamCache("ior", &ior);
    list.setParamCache("cutoff", &cutoff);
    list.setParamCache("affect_shadows", &affect_shadows);
    list.setParamCache("affect_alpha", &affect_alpha);
    list.setParamCache("trace_refractions", &trace_refractions);
    list.setParamCache("trace_depth", &trace_depth);
    list.setParamCache("exit_color_on", &exit_color_on);
}

// Call it again whenever the volume parameter may have changed, or shading goes on with the former
// volume.
void GlassParams::resolve() { volumeInterface = VolumetricInterface::volumeOf(volume); }

GlassInputs GlassParams::inputsAt(QuilContext& sc) const {
    GlassInputs in;
    in.color = texturedColor(sc, color_tex, color_tex_mult, color);
    // Comes after the texture rule, so the gamma acts on the final colour, multiplier included.
    // Transparency and the exit colours are passed on without it.
    raiseToInputGamma(in.color, settingsAt(sc));
    in.transparency = texturedColor(sc, transparency_tex, transparency_tex_mult, transparency);
    in.reflectExitColor = exitColorAt(sc, reflect_exit_color);
    in.refractExitColor = exitColorAt(sc, refract_exit_color);
    // The index is handed over even when there is a volume; no choice between the two is made
    // here.
    in.ior = ior;
    in.cutoff = cutoff;
    in.affectShadows = affect_shadows;
    in.affectAlpha = affect_alpha;
    in.traceRefractions = trace_refractions;
    in.traceDepth = trace_depth;
    in.exitColorOn = exit_color_on;
    in.volume = volumeInterface;
    return in;
}

void GlassParams::fill(QuilContext& sc, GlassBRDFBase& s) const {
    s.init(sc, inputsAt(sc));
    // Scales the filter colour that init leaves in the sampler, so it has to follow init. Other
    // rays keep the colour unscaled.
    if (sc.rayFlags & QuilContext::RAY_CAUSTICS) s.filterColor *= generateCausticsAt(sc);
}

}  // namespace QUtils
