// Colour textures found by interface ID. UVW generators answer the colour texture's ID too
// (0x77780002), so a lookup by ID alone could hand a generator to code that calls it as a
// colour texture; these helpers take an interface only when its name is not the generator's.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/TextureInterfaces.h"

// The interface as a colour texture (the core's rule, QUtils::asColorTexture).
using QUtils::asColorTexture;
// The plug-in's colour texture interface, or null.
QUtils::TextureInterface* colorTextureOf(PluginBase* plugin);
