// Test-only library registering the temperature texture until the Maya-compatible texture
// library does.
#include "framework/plugin/QuilPlugin.h"
#include "textures/maya/colour/TexTemperatureToColor.h"

namespace {

QUtils::TexTemperatureToColorParams params;
UserPluginDesc<QUtils::TexTemperatureToColor> desc(QUtils::TexTemperatureToColor::pluginID, "TexTemperatureToColor",
                                                   &params, {InterfaceIDs::Texture});

}  // namespace

QUIL_LIBRARY("TexTemperatureFixture", "The temperature texture, for its tests")
