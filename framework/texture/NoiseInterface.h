// The renderer-wide noise object: the gradient-noise tables, built once per render and shared
// by every texture of every library, found on the renderer object by its interface ID.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "framework/texture/PerlinNoise.h"

namespace InterfaceIDs {
constexpr InterfaceID CommonTextureNoise = 0x77A213C9;  // 2007110601, "EXT_COMMON_TEXTURE_NOISE"
}

class NoiseInterface : public PluginInterface, public QUtils::PerlinNoise {
public:
    NoiseInterface() : refCount(0) {}

    InterfaceID getInterfaceID() const override { return InterfaceIDs::CommonTextureNoise; }
    // Allocated by itself: it has no owning plug-in, so release does nothing.
    PluginBase* getPlugin() override { return nullptr; }
    const char* getInterfaceName() const override { return "EXT_COMMON_TEXTURE_NOISE"; }
    // Virtual, so the object is freed by the library that made it, whichever library holds
    // the last reference.
    virtual void destroy();

    // The renderer's noise object with one more reference; the first caller creates it and
    // lists it on the renderer, not owned, so the renderer never frees it by itself.
    static NoiseInterface* acquireShared(PluginBase* renderer);
    // Drops one reference; the last one unlists the object and destroys it.
    static void releaseShared(PluginBase* renderer, NoiseInterface* noise);

    // Holders (the textures sharing the object); changed only at render begin and end, on the
    // renderer's control thread.
    int refCount;
};
