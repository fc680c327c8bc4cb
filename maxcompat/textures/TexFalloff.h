/*
 * Declares the plugin descriptor through which the falloff texture is published.
 */
#pragma once

#include "maxcompat/library/MaxPluginDesc.h"
#include "maxcompat/textures/BlendingTexture.h"

QUIL_MAX_DESCRIPTOR(TexFalloffDesc, BlendingTexture3dParams);
