/*
 * Appends the two texture rows and three float rows with defaults to a parameter list.
 */
#include "textures/single/common/RockRows.h"

void addRockRows(QUtils::QuilParameterListDesc& params) {
    params.addParamTexture("color1_tex");
    params.addParamTexture("color2_tex");
    params.addParamFloat("grain_size", 0.01f);
    params.addParamFloat("diffusion", 1.0f);
    params.addParamFloat("mix_ratio", 0.5f);
}
