// The descriptor of a quil_TexMaya plug-in: the class's parameter description embedded before
// the descriptor part, so it is filled before the descriptor links itself into the library.
// Every descriptor accepts 0x7776FFFF; most also the colour texture's ID 0x77780002, the fluids
// the fluid texture's ID (the placed fluid the float texture's instead), the materials 0x77770002.
#pragma once

#include <cstdint>

#include "framework/plugin/QuilPlugin.h"
#include "qutils/TextureInterfaces.h"

enum class MayaAccepts { PluginOnly, ColorTexture, FluidTexture, FloatTexture, Material };

// The ID besides 0x7776FFFF that a descriptor of that kind accepts (0: none).
constexpr InterfaceID mayaAcceptedID(MayaAccepts accepts) {
    switch (accepts) {
        case MayaAccepts::ColorTexture: return QUtils::TextureInterfaceIDs::Texture;
        case MayaAccepts::FluidTexture: return 2010040601;
        case MayaAccepts::FloatTexture: return QUtils::TextureInterfaceIDs::TextureFloat;
        case MayaAccepts::Material: return InterfaceIDs::Material;
        default: return 0;
    }
}

template <class Params>
struct MayaParamsHolder {
    Params params;
};

template <class PluginClass, class Params>
class MayaPluginDesc final : private MayaParamsHolder<Params>, public UserPluginDesc<PluginClass> {
public:
    MayaPluginDesc(uint64_t pluginID, const char* name, MayaAccepts accepts)
        : UserPluginDesc<PluginClass>(pluginID, name, &this->params,
                                      accepts == MayaAccepts::PluginOnly
                                          ? std::initializer_list<InterfaceID>{}
                                          : std::initializer_list<InterfaceID>{mayaAcceptedID(accepts)}) {}
};
