// Colour textures found by interface ID. UVW generators answer the colour texture's ID too
// (0x77780002), so a lookup by ID alone could hand a generator to code that calls it as a
// colour texture; these helpers take an interface only when its name is not the generator's,
// and a generator only when it is.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/TextureInterfaces.h"

// The interface as a colour texture, or null for none, another ID or a UVW generator.
QUtils::TextureInterface* asColorTexture(PluginInterface* iface);
// The plug-in's colour texture interface, or null.
QUtils::TextureInterface* colorTextureOf(PluginBase* plugin);
// The plug-in's UVW generator interface ("EXT_UVWGEN"), or null (a colour texture included).
QUtils::UVWGenInterface* uvwGenOf(PluginBase* plugin);
