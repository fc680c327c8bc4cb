// The descriptor of a quil_TexMaya plug-in: the class's parameter description embedded before
// the descriptor part, so it is filled before the descriptor links itself into the library.
// Every descriptor accepts 0x7776FFFF; most also the colour texture's ID 0x77780002.
#pragma once

#include <cstdint>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"

enum class MayaAccepts { PluginOnly, ColorTexture };

template <class Params>
struct MayaParamsHolder {
    Params params;
};

template <class PluginClass, class Params>
class MayaPluginDesc final : private MayaParamsHolder<Params>, public UserPluginDesc<PluginClass> {
public:
    MayaPluginDesc(uint64_t pluginID, const char* name, MayaAccepts accepts)
        : UserPluginDesc<PluginClass>(pluginID, name, &this->params,
                                      accepts == MayaAccepts::ColorTexture
                                          ? std::initializer_list<InterfaceID>{QUtils::TextureInterfaceIDs::Texture}
                                          : std::initializer_list<InterfaceID>{}) {}
};
