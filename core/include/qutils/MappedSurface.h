// "EXT_MAPPED_SURFACE": the map-channel coordinates of a hit, answered by the hit's shade data.
// Textures with explicit mapping ask for it through the context's shadeData.
#pragma once

#include "framework/plugin/PluginBase.h"
#include "qutils/Types.h"

namespace QUtils {

class QuilContext;

constexpr InterfaceID MappedSurfaceID = 0x77780010;  // 2004353040

class MappedSurface : public PluginInterface {
public:
    InterfaceID getInterfaceID() const override { return MappedSurfaceID; }
    PluginBase* getPlugin() override { return nullptr; }
    const char* getInterfaceName() const override { return "EXT_MAPPED_SURFACE"; }

    // Transform from world space to the channel's UVW space at the hit.
    virtual Transform getUVWTransform(const QuilContext& rc, int channel) = 0;  // 5
    // The UVW point of the channel at the hit.
    virtual Vector getUVW(const QuilContext& rc, int channel) { return getUVWTransform(rc, channel).offs; }  // 6
    // The channel's value (weight) at the hit.
    virtual float getUVWWeight(const QuilContext& rc, int channel) { return 0.0f; }  // 7
};

}  // namespace QUtils
