/*
 * Declares the descriptor whose constructor and factory TexNormalMap.cpp defines.
 */
#pragma once

#include "framework/texture/CommonTexture.h"
#include "maxcompat/library/MaxPluginDesc.h"

QUIL_MAX_DESCRIPTOR(TexNormalMapDesc, CommonTextureParams);
