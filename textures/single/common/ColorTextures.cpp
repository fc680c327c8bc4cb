/*
 * Tells colour textures from UVW generators by interface ID and then by name, and casts only after
 * both checks.
 */
#include "textures/single/common/ColorTextures.h"

#include <cstring>

using namespace QUtils;

namespace {
// An interface without a name is no generator, so asColorTexture accepts it and uvwGenOf refuses
// it.
bool isUVWGen(const PluginInterface* iface) {
    const char* name = iface->getInterfaceName();
    return name && std::strcmp(name, "EXT_UVWGEN") == 0;
}
}  // namespace

TextureInterface* asColorTexture(PluginInterface* iface) {
    if (!iface || iface->getInterfaceID() != TextureInterfaceIDs::Texture) return nullptr;
    return isUVWGen(iface) ? nullptr : static_cast<TextureInterface*>(iface);
}

TextureInterface* colorTextureOf(PluginBase* plugin) {
    return asColorTexture(PluginBase::getInterface(plugin, TextureInterfaceIDs::Texture));
}

UVWGenInterface* uvwGenOf(PluginBase* plugin) {
    PluginInterface* iface = PluginBase::getInterface(plugin, TextureInterfaceIDs::UVWGen);
    return iface && isUVWGen(iface) ? static_cast<UVWGenInterface*>(iface) : nullptr;
}
