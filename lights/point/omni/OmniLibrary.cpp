// The omni-light library. Descriptors enumerate from the last one built: listed in reverse.
#include "lights/point/omni/AmbientLight.h"

namespace {

QUtils::AmbientLightDesc ambientLightDesc;
QUtils::OmniLightDesc omniLightDesc;

}  // namespace

QUIL_LIBRARY("LightOmni", "Omni and ambient lights")
