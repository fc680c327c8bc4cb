// Descriptors of quil_SphericalHarmonics: settings descriptors (SettingsPluginDesc) that each own
// their plug-in's parameter description; SphericalHarmonicsLibrary.cpp builds them in order.
#pragma once

#include "framework/plugin/SettingsPluginDesc.h"

namespace QUtils {

// One descriptor class per plug-in class; constructor and newPlugin are in the plug-in's file.
#define QUIL_SH_SETTINGS_DESC(PluginClass)                                                        \
    class PluginClass##Desc final : public SettingsPluginDesc {                                   \
    public:                                                                                       \
        PluginClass##Desc();                                                                      \
        Plugin* newPlugin(PluginBase* host) override;                                             \
                                                                                                  \
    private:                                                                                      \
        QuilParameterListDesc params;                                                             \
    };

QUIL_SH_SETTINGS_DESC(SphericalHarmonicsExporterSettings)
QUIL_SH_SETTINGS_DESC(SphericalHarmonicsRendererSettings)

#undef QUIL_SH_SETTINGS_DESC

}  // namespace QUtils
