// quil_sunsky: the sun light and the sky texture. Descriptors enumerate from the last one built.
#include "lights/point/sunsky/SunLight.h"
#include "lights/point/sunsky/TexSky.h"

namespace {

QUtils::SunLightParams sunLightParams;
UserPluginDesc<QUtils::SunLight> sunLightDesc(QUtils::SunLight::pluginID, "SunLight", &sunLightParams,
                                             {InterfaceIDs::Light});
QUtils::TexSkyParams texSkyParams;
UserPluginDesc<QUtils::TexSky> texSkyDesc(QUtils::TexSky::pluginID, "TexSky", &texSkyParams, {InterfaceIDs::Texture});

}  // namespace

QUIL_LIBRARY("SunSky", "Quil Sun and Sky plugins")
