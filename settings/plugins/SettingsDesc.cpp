#include "settings/plugins/SettingsDesc.h"

#include "framework/plugin/RenderSettings.h"

namespace QUtils {

SettingsDesc::SettingsDesc(uint64_t pluginID, const char* name)
    : QuilPluginDesc(&params), pluginID(pluginID), name(name) {
    LibDesc::addDescriptor(this);
}

// SettingsEXR's descriptor answers the same two IDs although its plug-in offers the render-view
// extension in place of the settings interface.
int SettingsDesc::supportsInterface(InterfaceID id) {
    return id == ::InterfaceIDs::RenderSettings || id == ::InterfaceIDs::QuilPlugin;
}

}  // namespace QUtils
