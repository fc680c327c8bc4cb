/*
 * Answers interface queries from the set given at construction and registers filled descriptors
 * with the library.
 */
#include "maxcompat/library/MaxPluginDesc.h"

#include "qutils/TextureInterfaces.h"

void MaxPluginDesc::deletePlugin(Plugin* plugin) { delete plugin; }

int MaxPluginDesc::supportsInterface(InterfaceID id) {
    if (id == InterfaceIDs::QuilPlugin) return 1;
    switch (interfaces) {
        case MaxInterfaceSet::Light: return id == InterfaceIDs::Light;
        case MaxInterfaceSet::ColorTexture: return id == QUtils::TextureInterfaceIDs::Texture;
        case MaxInterfaceSet::FloatTexture: return id == QUtils::TextureInterfaceIDs::TextureFloat;
        case MaxInterfaceSet::PluginOnly: return 0;
    }
    return 0;
}

void MaxPluginDesc::publish(QUtils::QuilParameterListDesc& params) {
    // Only the address is kept, so the description must live as long as the descriptor, as a
    // member does.
    paramDesc = &params;
    LibDesc::addDescriptor(this);
}
