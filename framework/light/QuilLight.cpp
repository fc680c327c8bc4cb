/*
 * Answers the light interface ID with the light itself and passes other IDs on to the plug-in
 * base.
 */
#include "framework/light/QuilLight.h"

namespace QUtils {

QuilLight::QuilLight(QuilPluginDesc* desc) : QuilPlugin(desc) {}

QuilLight::~QuilLight() {}

PluginInterface* QuilLight::getInterface(InterfaceID id) {
    if (id == LightInterfaceIDs::Light)
        return static_cast<LightInterface*>(this);
    return QuilPlugin::getInterface(id);
}

}  // namespace QUtils
