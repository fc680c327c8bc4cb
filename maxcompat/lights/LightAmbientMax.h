/*
 * Declares the ambient light's parameter list and the descriptor that publishes it.
 */
#pragma once

#include "maxcompat/library/MaxPluginDesc.h"
#include "qutils/Parameters.h"

class LightAmbientMaxParams : public QUtils::QuilParameterListDesc {
public:
    LightAmbientMaxParams();
};

QUIL_MAX_DESCRIPTOR(LightAmbientMaxDesc, LightAmbientMaxParams);
