/*
 * Declares the descriptor MtlObjBBoxDesc as a kind of parameter-list descriptor.
 */
#pragma once

#include "maxcompat/library/MaxPluginDesc.h"

QUIL_MAX_DESCRIPTOR(MtlObjBBoxDesc, QUtils::QuilParameterListDesc);
