// The descriptor base of settings-type plug-ins that list their descriptors by hand (the settings
// and filter libraries): it holds the plug-in ID, the name and the parameter description, links
// itself at the head of the library's list when constructed, and answers the settings interface
// (0x77770010) and the parameter interface (0x7776FFFF) only. Each plug-in's descriptor class
// adds its newPlugin.
#pragma once

#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

class SettingsPluginDesc : public QuilPluginDesc {
public:
    SettingsPluginDesc(uint64_t pluginID, const char* name, QuilParameterListDesc* params);

    uint64_t getPluginID() override { return pluginID; }
    const char* getName() override { return name; }
    void deletePlugin(Plugin* plugin) override { delete plugin; }
    int supportsInterface(InterfaceID id) override;

private:
    uint64_t pluginID;
    const char* name;
};

}  // namespace QUtils
