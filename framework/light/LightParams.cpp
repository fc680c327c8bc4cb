/*
 * Declares the parameters of lights, with their defaults and help texts, in layers that build on
 * one another. The channel lists come from a free function that works on any parameter
 * description, and the common set calls it on itself. The photometric layers take option bits that
 * leave out parameters a light does not have. CommonLight looks the common parameters up by the
 * names given here, so names must agree on both sides.
 */
#include "framework/light/LightParams.h"

#include "framework/light/PhotoLight.h"
#include "qutils/RenderChannels.h"

namespace QUtils {

void addLightChannelParams(QuilParameterListDesc& desc) {
    // These are lists of plug-ins tied to the render channel interface, the same ID by which
    // CommonLight::resolveChannels looks up each entry. An empty list simply yields no channel
    // writes.
    desc.addParamPlugin("channels", RenderChannelInterface::ID, PARAM_LIST,
                        "Render channels the result of this light will be written to");
    desc.addParamPlugin("channels_raw", RenderChannelInterface::ID, PARAM_LIST,
                        "Render channels the raw diffuse result of this light will be written to");
    desc.addParamPlugin("channels_diffuse", RenderChannelInterface::ID, PARAM_LIST,
                        "Render channels the diffuse result of this light will be written to");
    desc.addParamPlugin("channels_specular", RenderChannelInterface::ID, PARAM_LIST,
                        "Render channels the specular result of this light will be written to");
}

CommonLightParams::CommonLightParams() {
    addParamBool("enabled", true, PARAM_SINGLE,
                 "true if the light is casting light (turned on) and false otherwise; it only makes sense to use "
                 "this parameter if it is animated, or if another object depends on this node but it must not be "
                 "rendered");
    addParamTransform("transform", 1, Transform(1), PARAM_SINGLE);
    addParamColor("color", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE, "Color of the light");
    addParamTexture("color_tex", PARAM_SINGLE, "A color texture that if present will override the color parameter");
    addParamBool("shadows", true, PARAM_SINGLE, "true if the light casts shadows and false otherwise");
    addParamColor("shadowColor", Color(0.0f, 0.0f, 0.0f), PARAM_SINGLE,
                  "The shadow color. Anything but black is not physically accurate.");
    addParamTexture("shadowColor_tex", PARAM_SINGLE,
                    "A color texture that if present will override the shadowColor parameter");
    addParamFloat("shadowBias", 0.0f, PARAM_SINGLE,
                  "Shadow offset from the surface. Helps to prevent polygonal shadow artifacts on low-poly surfaces.");
    // The photon defaults here differ from CommonLight's own initial 0, which remains in force
    // only for a light without a parameter list. The cut-off threshold below differs in the same
    // way.
    addParamInt("photonSubdivs", 500, PARAM_SINGLE);
    addParamInt("causticSubdivs", 1000, PARAM_SINGLE);
    addParamFloat("diffuseMult", 1.0f, PARAM_SINGLE, "Multiplier for the diffuse photons.");
    addParamFloat("causticMult", 1.0f, PARAM_SINGLE, "Multiplier for the caustic photons.");
    addParamFloat("cutoffThreshold", 0.001f, PARAM_SINGLE,
                  "Light cut-off threshold (speed optimization). If the light intensity for a point is below this "
                  "threshold, the light will not be computed.");
    addParamBool("affectDiffuse", true, PARAM_SINGLE, "true if the light produces diffuse lighting and false otherwise");
    addParamBool("affectSpecular", true, PARAM_SINGLE,
                 "true if the light produces specular hilights and false otherwise");
    addParamBool("bumped_below_surface_check", false, PARAM_SINGLE,
                 "true if the bumped normal should be used to check if the light dir is below the surface");
    // CommonLight passes this to determineMotionBlurSamples together with the sequence data; a
    // result below 2 means no per-sample transforms are computed.
    addParamInt("nsamples", 0, PARAM_SINGLE, "Number of parameter samples for motion blur.");
    // With both contributions at their default of 1, CommonLight keeps the diffuse and specular
    // parts together unless one of them has its own channel list.
    addParamFloat("diffuse_contribution", 1.0f, PARAM_SINGLE, "Diffuse contribution for the light");
    addParamFloat("specular_contribution", 1.0f, PARAM_SINGLE, "Specular contribution for the light");
    addLightChannelParams(*this);
    addParamBool("use_global_light_level", true, PARAM_SINGLE,
                 "true if the light should use the global light level setting");
}

PhotoLightParams::PhotoLightParams(int options) {
    // Options are tested as bits, so they can be combined. This one drops the units, the intensity
    // and its texture together, since the early return skips everything below.
    if (options & LIGHT_NO_INTENSITY)
        return;
    addParamInt("units", 0, PARAM_SINGLE,
                "Units for the intensity (0 - default, 1 - lumens, 2 - lm/m/m/sr, 3 - watts, 4 - w/m/m/sr)");
    addParamFloat("intensity", 1.0f, PARAM_SINGLE, "Light intensity");
    addParamTextureFloat("intensity_tex", PARAM_SINGLE,
                         "A float texture that if present will override the intensity parameter");
}

// The base constructor gets the same options and runs first, so intensity parameters are declared
// ahead of the shadow ones, and each constructor tests just the bit that concerns it.
PhotoPointLightParams::PhotoPointLightParams(int options) : PhotoLightParams(options) {
    // The highlight switch goes with the radius, because matching the shape of the light has no
    // meaning for a light without a size.
    if (!(options & LIGHT_NO_SHADOW_RADIUS)) {
        addParamFloat("shadowRadius", 0.0f, PARAM_SINGLE,
                      "The size of the light; 0.0 is a point light, larger values produces soft (area) shadows");
        addParamBool("areaSpeculars", false, PARAM_SINGLE,
                     "If true, the hilights will match the shape of the light; if false, hilights will always be "
                     "calculated as from a point light");
    }
    // Declared whatever the options say: with both option bits set, this is the one parameter that
    // these two constructors still add.
    addParamInt("shadowSubdivs", 8, PARAM_SINGLE);
}

}  // namespace QUtils
