// The surface properties a wrapper material puts on the shading context: how much GI and
// caustics the object generates and receives, its matte and shadow settings and its GI surface
// ID. The core and the BSDFs of other plug-ins read them through interface 0xFFFF0003 and rely
// on the field order (the base's fields first).
#pragma once

#include "qutils/MaterialServices.h"

namespace QUtils {

class WrapperParams : public PluginBase, public DefaultQuilSurfaceProperties {
public:
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    int shadows = 0;
    int affectAlpha = 0;
    Color shadowTintColor;
    float shadowBrightness = 1.0f;
    float reflectionAmount = 1.0f;
    float refractionAmount = 1.0f;
    float giAmount = 1.0f;
    int noGIOnOtherMattes = 1;
    int reserved = 0;  // not bound to a parameter
    int giSurfaceID = 0;
    float giQualityMultiplier = 1.0f;
};

}  // namespace QUtils
