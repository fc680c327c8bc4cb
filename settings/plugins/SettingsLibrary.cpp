// The settings library. Descriptors are built in this order and enumerate from the last one
// built.
#include "settings/plugins/SceneSettingsDesc.h"
#include "settings/plugins/SettingsDesc.h"

namespace {

// Defines the static descriptor objects of the settings plug-ins, then the library entry through
// QUIL_LIBRARY. Nothing here calls the objects: constructing them is the point, and within one
// source file C++ runs such constructors from top to bottom. Moving a line therefore changes the
// order in which the plug-ins are listed.
QUtils::SettingsCameraDesc settingsCameraDesc;
QUtils::SettingsCameraDofDesc settingsCameraDofDesc;
QUtils::SettingsCausticsDesc settingsCausticsDesc;
QUtils::SettingsColorMappingDesc settingsColorMappingDesc;
QUtils::SettingsDefaultDisplacementDesc settingsDefaultDisplacementDesc;
QUtils::SettingsEnvironmentDesc settingsEnvironmentDesc;
QUtils::SettingsGIDesc settingsGIDesc;
QUtils::SettingsImageSamplerDesc settingsImageSamplerDesc;
QUtils::SettingsIrradianceMapDesc settingsIrradianceMapDesc;
QUtils::SettingsLightCacheDesc settingsLightCacheDesc;
QUtils::SettingsLightTreeDesc settingsLightTreeDesc;
QUtils::SettingsMotionBlurDesc settingsMotionBlurDesc;
QUtils::SettingsOptionsDesc settingsOptionsDesc;
QUtils::SettingsOutputDesc settingsOutputDesc;
QUtils::SettingsEXRDesc settingsEXRDesc;
QUtils::SettingsPNGDesc settingsPNGDesc;
QUtils::SettingsJPEGDesc settingsJPEGDesc;
QUtils::SettingsTIFFDesc settingsTIFFDesc;
QUtils::SettingsSGIDesc settingsSGIDesc;
QUtils::SettingsTGADesc settingsTGADesc;
QUtils::SettingsPhotonMapDesc settingsPhotonMapDesc;
QUtils::SettingsDMCGIDesc settingsDMCGIDesc;
QUtils::SettingsDMCSamplerDesc settingsDMCSamplerDesc;
QUtils::SettingsRaycasterDesc settingsRaycasterDesc;
QUtils::SettingsRegionsGeneratorDesc settingsRegionsGeneratorDesc;
QUtils::SettingsRenderChannelsDesc settingsRenderChannelsDesc;
// Built last, so it is enumerated first; a descriptor added below this line would take that place,
// and settingsCameraDesc at the top comes out last.
QUtils::SettingsUnitsInfoDesc settingsUnitsInfoDesc;

}  // namespace

QUIL_LIBRARY("Settings", "Settings for Quil")
