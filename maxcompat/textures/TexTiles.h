/*
 * Declares the descriptor TexTilesDesc over MappedTextureParams through the QUIL_MAX_DESCRIPTOR
 * macro.
 */
#pragma once

#include "framework/texture/MappedTexture.h"
#include "maxcompat/library/MaxPluginDesc.h"

QUIL_MAX_DESCRIPTOR(TexTilesDesc, MappedTextureParams);
