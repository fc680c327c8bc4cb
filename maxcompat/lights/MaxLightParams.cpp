/*
 * Declares the parameters, with defaults, that the lights later bind to their fields by name. Base
 * constructors run first, so each class appends its rows after the inherited ones.
 */
#include "maxcompat/lights/MaxLightParams.h"

using namespace QUtils;

// A renamed row must also be renamed in the setParamCache calls of AttenLight and ProjectorLight.
AttenLightParams::AttenLightParams() : PhotoPointLightParams(0) {
    addParamTexture("projector_map");
    addParamInt("decay_type", 0, PARAM_SINGLE, "Decay type (0 - no decay, 1 - linear, 2 - square)");
    addParamFloat("decay_start", 1.0f);
    addParamBool("near_attenuation", false, PARAM_SINGLE, "true to use near attenuation");
    addParamFloat("near_attenuation_start", 0.0f, PARAM_SINGLE, "Near attenuation start");
    addParamFloat("near_attenuation_end", 0.0f, PARAM_SINGLE, "Near attenuation end");
    addParamBool("far_attenuation", false, PARAM_SINGLE, "true to use far attenuation");
    addParamFloat("far_attenuation_start", 0.0f, PARAM_SINGLE, "far attenuation start");
    addParamFloat("far_attenuation_end", 0.0f, PARAM_SINGLE, "far attenuation end");
    addParamInt("shadowShape", 0, PARAM_SINGLE, "Shape for soft shadows (0 - box, 1 - sphere)");
    // While both extra sizes stay 0 the box has no area, and boxPoint falls back to spreading
    // samples over its extent.
    addParamFloat("shadowRadius1", 0.0f, PARAM_SINGLE, "V-size for box shadows");
    addParamFloat("shadowRadius2", 0.0f, PARAM_SINGLE, "W-size for box shadows");
}

ShapedLightParams::ShapedLightParams() {
    // The direct light uses this value as the radius of its beam and photon disc, not as an angle.
    addParamFloat("fallsize", 1.0f, PARAM_SINGLE, "The entire spot cone, in radians");
    addParamFloat("hotspot", 0.0f, PARAM_SINGLE, "The hotspot");
    addParamInt("shape_type", 0, PARAM_SINGLE, "The shape of the beam (0 - circular, 1 - rectangular)");
    addParamFloat("rect_aspect", 1.0f, PARAM_SINGLE, "Aspect for the rectangle shape");
    addParamBool("overshoot", false, PARAM_SINGLE, "true if the light is not limited in the beam");
}
