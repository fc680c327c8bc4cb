/*
 * Declares the descriptor that pairs the shaped-light parameters with the direct light.
 */
#pragma once

#include "maxcompat/library/MaxPluginDesc.h"
#include "maxcompat/lights/MaxLightParams.h"

QUIL_MAX_DESCRIPTOR(DirectLightMaxDesc, ShapedLightParams);
