// Descriptors of the environment, GI, camera, motion-blur, displacement, region, render-channel and units
// settings; constructor and newPlugin are in each plug-in's file.
#pragma once

#include "settings/plugins/SettingsDesc.h"

namespace QUtils {

#define QUIL_SCENE_SETTINGS_DESC(PluginClass)             \
    class PluginClass##Desc final : public SettingsDesc { \
    public:                                               \
        PluginClass##Desc();                              \
        Plugin* newPlugin(PluginBase* host) override;     \
    };

QUIL_SCENE_SETTINGS_DESC(SettingsCamera)
QUIL_SCENE_SETTINGS_DESC(SettingsCameraDof)
QUIL_SCENE_SETTINGS_DESC(SettingsCaustics)
QUIL_SCENE_SETTINGS_DESC(SettingsDefaultDisplacement)
QUIL_SCENE_SETTINGS_DESC(SettingsEnvironment)
QUIL_SCENE_SETTINGS_DESC(SettingsGI)
QUIL_SCENE_SETTINGS_DESC(SettingsIrradianceMap)
QUIL_SCENE_SETTINGS_DESC(SettingsLightCache)
QUIL_SCENE_SETTINGS_DESC(SettingsLightTree)
QUIL_SCENE_SETTINGS_DESC(SettingsMotionBlur)
QUIL_SCENE_SETTINGS_DESC(SettingsPhotonMap)
QUIL_SCENE_SETTINGS_DESC(SettingsDMCGI)
QUIL_SCENE_SETTINGS_DESC(SettingsRegionsGenerator)
QUIL_SCENE_SETTINGS_DESC(SettingsRenderChannels)
QUIL_SCENE_SETTINGS_DESC(SettingsUnitsInfo)

#undef QUIL_SCENE_SETTINGS_DESC

}  // namespace QUtils
