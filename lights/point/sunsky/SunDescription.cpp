/*
 * Registers the parameters common to the sun and the sky; their numeric defaults repeat those of
 * SunDescription, so a change to one belongs in the other too.
 */
#include "lights/point/sunsky/SunDescription.h"

#include "qutils/Parameters.h"

namespace QUtils {

void addSkyDescriptionParams(QuilParameterListDesc& d) {
    // An identity transform puts the sun along +Z, its third axis.
    d.addParamTransform("transform", 1, Transform(1), PARAM_SINGLE);
    d.addParamTransform("target_transform", 1, Transform(1), PARAM_SINGLE);
    d.addParamFloat("turbidity", 3.0f);
    d.addParamFloat("ozone", 0.35f);
    d.addParamFloat("water_vapour", 2.0f);
    d.addParamFloat("intensity_multiplier", 1.0f);
    d.addParamFloat("size_multiplier", 1.0f);
    d.addParamVector("up_vector", Vector(0.0f, 0.0f, 1.0f));
    d.addParamBool("invisible", false);
    d.addParamFloat("horiz_illum", 25000.0f);
    d.addParamInt("sky_model", 0);
}

}  // namespace QUtils
