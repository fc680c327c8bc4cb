// Shade data of the box and the plane: the base shade data plus "EXT_MAPPED_SURFACE", whose
// texture coordinates are the hit's object-space position under a mapping transform (the
// world-to-object transform scaled by 0.01, so coordinates are object units in hundredths).
// Every channel answers the same.
#pragma once

#include "geometry/mesh/BaseShadeData.h"

namespace QUtils {

class ObjectMappedShadeData : public BaseShadeData, public MappedSurface {
public:
    explicit ObjectMappedShadeData(BaseInstance* instance) : BaseShadeData(instance) {}

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return nullptr; }

    // 0.01 times the world-to-object transform.
    void setObjectMapping(const TraceTransform& worldToObject);

    // The mapping's matrix columns with the mapped hit point as offset.
    Transform getUVWTransform(const QuilContext& rc, int channel) override;
    // Mapping matrix times the context's world hit point plus the mapping offset.
    Vector getUVW(const QuilContext& rc, int channel) override;

    TraceTransform mapping{1};
};

}  // namespace QUtils
