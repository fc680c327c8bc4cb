/*
 * Casts an interface to a texture by its ID, giving null for one named EXT_UVWGEN but accepting
 * one without a name.
 */
#include "qutils/TextureInterfaces.h"

#include <cstring>

namespace QUtils {

TextureInterface* asColorTexture(PluginInterface* iface) {
    if (!iface || iface->getInterfaceID() != TextureInterfaceIDs::Texture) return nullptr;
    const char* name = iface->getInterfaceName();
    if (name && std::strcmp(name, "EXT_UVWGEN") == 0) return nullptr;
    return static_cast<TextureInterface*>(iface);
}

}  // namespace QUtils
