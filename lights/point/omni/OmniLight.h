// A point light that shines equally in all directions, with a distance decay, soft shadows
// from a disc facing the shading point, photons and a GPU record.
#pragma once

#include "framework/light/LightParams.h"
#include "lights/point/common/PointLightBase.h"

namespace QUtils {

// The soft-shadow disc's frame, handed through the point-light sampler to getLightPoint.
struct DiscFrame {
    Vector U, V;
};

class OmniLight : public PointLightBase, public RTLightInterface {
public:
    explicit OmniLight(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    float getPowerNormalization(int timeFlag, double time) override;
    Vector getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v, float* weight,
                         const void* extra) override;
    // The decay: 1 / (d^2)^(decay / 2) in every channel.
    Color getLightFilter(const QuilContext& sc) override;
    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override;
    int emitPhoton(QuilContext& sc, float weight) override;

    RTLightRecord* getRTLightData() override;
    void freeRTLightData(RTLightRecord* record) override;

protected:
    // The omni light's own light at the context: shadowed, decayed, through brdf.
    void getOmniLight(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag);

    float decay = 2.0f;
};

// Parameter description of the omni light: the point-light parameters, then "decay".
class OmniLightParams : public PhotoPointLightParams {
public:
    OmniLightParams();
};

class OmniLightDesc : public UserPluginDesc<OmniLight> {
public:
    OmniLightDesc();
};


}  // namespace QUtils
