#include "framework/plugin/SettingsPluginDesc.h"

namespace QUtils {

SettingsPluginDesc::SettingsPluginDesc(uint64_t pluginID, const char* name, QuilParameterListDesc* params)
    : QuilPluginDesc(params), pluginID(pluginID), name(name) {
    LibDesc::addDescriptor(this);
}

// A settings plug-in that offers the render-view extension in place of the settings interface
// (SettingsEXR) still reports these two IDs.
int SettingsPluginDesc::supportsInterface(InterfaceID id) {
    return id == ::InterfaceIDs::RenderSettings || id == ::InterfaceIDs::QuilPlugin;
}

}  // namespace QUtils
