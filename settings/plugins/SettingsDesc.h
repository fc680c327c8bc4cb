// Descriptors of the settings library: settings descriptors (SettingsPluginDesc) that each own
// their plug-in's parameter description.
#pragma once

#include "framework/plugin/SettingsPluginDesc.h"

namespace QUtils {

class SettingsDesc : public SettingsPluginDesc {
public:
    SettingsDesc(uint64_t pluginID, const char* name) : SettingsPluginDesc(pluginID, name, &params) {}

protected:
    QuilParameterListDesc params;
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
