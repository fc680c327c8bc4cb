// The settings library. Descriptors are built in this order and enumerate from the last one
// built. The plug-ins not yet in the library take their place in this order when they come:
// SettingsCamera, SettingsCameraDof, SettingsCaustics before SettingsColorMapping;
// SettingsDefaultDisplacement, SettingsEnvironment, SettingsGI before SettingsImageSampler;
// SettingsIrradianceMap, SettingsLightCache, SettingsLightTree, SettingsMotionBlur before
// SettingsOptions; SettingsPhotonMap, SettingsDMCGI before SettingsDMCSampler;
// SettingsRegionsGenerator, SettingsRenderChannels, SettingsUnitsInfo after SettingsRaycaster.
#include "settings/plugins/SettingsDesc.h"

namespace {

QUtils::SettingsColorMappingDesc settingsColorMappingDesc;
QUtils::SettingsImageSamplerDesc settingsImageSamplerDesc;
QUtils::SettingsOptionsDesc settingsOptionsDesc;
QUtils::SettingsOutputDesc settingsOutputDesc;
QUtils::SettingsEXRDesc settingsEXRDesc;
QUtils::SettingsPNGDesc settingsPNGDesc;
QUtils::SettingsJPEGDesc settingsJPEGDesc;
QUtils::SettingsTIFFDesc settingsTIFFDesc;
QUtils::SettingsSGIDesc settingsSGIDesc;
QUtils::SettingsTGADesc settingsTGADesc;
QUtils::SettingsDMCSamplerDesc settingsDMCSamplerDesc;
QUtils::SettingsRaycasterDesc settingsRaycasterDesc;

}  // namespace

QUIL_LIBRARY("Settings", "Settings for Quil")
