// The IES-light library. Descriptors enumerate from the last one built: listed in reverse.
#include "lights/point/ies/IESLightMax.h"

namespace {

UserPluginDesc<QUtils::IESLightMax> iesLightMaxDesc(2009052201, "LightIESMax", &QUtils::iesLightParams(),
                                                    {QUtils::LightInterfaceIDs::Light});
UserPluginDesc<QUtils::IESLight> iesLightDesc(2007040501, "LightIES", &QUtils::iesLightParams(),
                                              {QUtils::LightInterfaceIDs::Light});

}  // namespace

QUIL_LIBRARY("IES lights", "IES lights for Quil")
