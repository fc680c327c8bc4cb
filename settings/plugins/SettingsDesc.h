// Descriptors of the settings library: each owns its plug-in's parameter description, answers
// the settings interface (0x77770010) and the parameter interface (0x7776FFFF) only, and links
// itself into the library's list when constructed.
#pragma once

#include "framework/plugin/QuilPlugin.h"

namespace QUtils {

class SettingsDesc : public QuilPluginDesc {
public:
    SettingsDesc(uint64_t pluginID, const char* name);

    uint64_t getPluginID() override { return pluginID; }
    const char* getName() override { return name; }
    void deletePlugin(Plugin* plugin) override { delete plugin; }
    int supportsInterface(InterfaceID id) override;

protected:
    QuilParameterListDesc params;

private:
    uint64_t pluginID;
    const char* name;
};

// One descriptor class per plug-in class; constructor and newPlugin are in the plug-in's file.
#define QUIL_SETTINGS_DESC(PluginClass)                       \
    class PluginClass##Desc final : public SettingsDesc {    \
    public:                                                   \
        PluginClass##Desc();                                  \
        Plugin* newPlugin(PluginBase* host) override;         \
    };

QUIL_SETTINGS_DESC(SettingsColorMapping)
QUIL_SETTINGS_DESC(SettingsImageSampler)
QUIL_SETTINGS_DESC(SettingsOptions)
QUIL_SETTINGS_DESC(SettingsOutput)
QUIL_SETTINGS_DESC(SettingsEXR)
QUIL_SETTINGS_DESC(SettingsPNG)
QUIL_SETTINGS_DESC(SettingsJPEG)
QUIL_SETTINGS_DESC(SettingsTIFF)
QUIL_SETTINGS_DESC(SettingsSGI)
QUIL_SETTINGS_DESC(SettingsTGA)
QUIL_SETTINGS_DESC(SettingsDMCSampler)
QUIL_SETTINGS_DESC(SettingsRaycaster)

#undef QUIL_SETTINGS_DESC

}  // namespace QUtils
