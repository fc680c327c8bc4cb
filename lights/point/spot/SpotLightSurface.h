// Stands in for the shading point's surface while the spot evaluates its textures, so that
// they see the spot's projection coordinates. Lives on the calling thread's stack for one call.
#pragma once

#include "qutils/MappedSurface.h"
#include "qutils/ShadeData.h"

namespace QUtils {

class MayaSpotLightSurface : public QuilShadeData, public MappedSurface {
public:
    // Installs itself as the context's shade data; the destructor puts the previous one back.
    MayaSpotLightSurface(float halfCone, const TraceTransform& worldToLight, QuilContext& sc);
    ~MayaSpotLightSurface() override;
    MayaSpotLightSurface(const MayaSpotLightSurface&) = delete;
    MayaSpotLightSurface& operator=(const MayaSpotLightSurface&) = delete;

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    // The projection (u, v, 0) of the hit point with its derivatives by world position.
    Transform getUVWTransform(const QuilContext& rc, int channel) override;
    Vector getUVW(const QuilContext& rc, int channel) override;
    float getUVWWeight(const QuilContext& rc, int channel) override { return 0.0f; }

private:
    Vector localPoint(const QuilContext& rc) const;

    float tanX, tanY;
    TraceTransform worldToLight;
    QuilContext& context;
    PluginBase* previous;
};

}  // namespace QUtils
