// An area light whose adaptive sampler is its own class Sampler, taken from a pool per render
// thread (the pools recycled at frame end and freed at render end), and which hands the core a
// GPU record through its RTLightInterface part. The sampler reaches its light through the
// base's light pointer, which prepare() sets before any sample.
#pragma once

#include "framework/light/LightInterfaces.h"
#include "framework/plugin/ObjectPool.h"
#include "lights/area/common/PhotoAreaLight.h"
#include "lights/point/common/RTLightRecords.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

template <class Sampler>
class PooledSamplerLight : public PhotoAreaLight, public RTLightInterface {
public:
    PooledSamplerLight(QuilPluginDesc* desc, int paramFlags) : PhotoAreaLight(desc, paramFlags) {}

    // 0x77C0A07D the GPU record, then the area light's parts.
    PluginInterface* getInterface(InterfaceID id) override {
        if (id == LightInterfaceIDs::RTLight)
            return static_cast<RTLightInterface*>(this);
        return PhotoAreaLight::getInterface(id);
    }
    PluginBase* getPlugin() override { return this; }

    void renderBegin(QuilRenderer* renderer) override {
        PhotoAreaLight::renderBegin(renderer);
        adaptivePools.init(renderer->getSequenceData()->threadCount);
    }
    void renderEnd(QuilRenderer* renderer) override {
        PhotoAreaLight::renderEnd(renderer);
        adaptivePools.freeMem();
    }
    void frameEnd(QuilRenderer* renderer) override {
        PhotoAreaLight::frameEnd(renderer);
        for (int i = 0; i < adaptivePools.count(); ++i)
            adaptivePools.pool(i)->recycle();
    }

    PhotoAreaLightSampler* newAdaptiveSampler(QuilContext& sc) override { return adaptivePools.take(sc.threadIndex); }
    void deleteAdaptiveSampler(QuilContext& sc, PhotoAreaLightSampler* sampler) override {
        adaptivePools.giveBack(sc.threadIndex, static_cast<PoolElement<Sampler>*>(static_cast<Sampler*>(sampler)));
    }
    // The one-call evaluation with a sampler on the stack.
    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int) override {
        Sampler sampler;
        PhotoAreaLight::getLightAt(result, sc, brdf, sc.irradianceSample, sampler);
    }

    void freeRTLightData(RTLightRecord* record) override { freeRTLightRecord(record); }

private:
    ObjectPoolArray<PoolElement<Sampler>> adaptivePools;
};

}  // namespace QUtils
