/*
 * Declares the descriptor UVWGenObjectBBoxDesc over UVWGenBaseParams through the
 * QUIL_MAX_DESCRIPTOR macro.
 */
#pragma once

#include "framework/texture/UVWGenBase.h"
#include "maxcompat/library/MaxPluginDesc.h"

QUIL_MAX_DESCRIPTOR(UVWGenObjectBBoxDesc, UVWGenBaseParams);
