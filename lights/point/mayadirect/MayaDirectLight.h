// A directional light: light from the third axis of its transform, from infinitely far; with
// shadowRadius a disc seen under an angle whose shadows are integrated adaptively. Colour,
// intensity and shadow colour may be textured in the light's own frame. Sampled through its
// own pooled sampler; reports photon counts but emits none.
#pragma once

#include "framework/light/CommonLight.h"
#include "framework/plugin/ObjectPool.h"
#include "lights/point/mayadirect/SoftShadowSampler.h"

namespace QUtils {

class TextureFloatInterface;

class MayaDirectLight : public CommonLight, public RTLightInterface {
public:
    explicit MayaDirectLight(QuilPluginDesc* desc);
    ~MayaDirectLight() override;

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;
    void frameEnd(QuilRenderer* renderer) override;

    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override;
    LightSampler* newLightSampler(QuilContext& sc) override;
    void deleteLightSampler(QuilContext& sc, LightSampler* sampler) override;

    RTLightRecord* getRTLightData() override;
    void freeRTLightData(RTLightRecord* record) override;

private:
    friend class SoftShadowSampler;
    typedef PoolElement<SoftShadowSampler> PooledSampler;

    // The light's frame, colours and inverse frame at the shading point.
    void evaluateState(QuilContext& sc, SoftShadowSampler::State& state, LightDirectSurface& surface) const;
    // Whether shadow rays are traced for the flags word.
    bool shadowsActive(const QuilContext& sc, unsigned flags) const;
    void sampleMotionValues(QuilRenderer* renderer);

    float intensity = 1.0f;
    TextureFloatInterface* intensityTex = nullptr;
    Vector direction;
    float shadowRadius = 0.0f;
    int shadowSubdivs = 8;
    int softShadows = 0;
    Table<Color> colorSamples{100};
    Table<Color> shadowColorSamples{100};
    Table<float> intensitySamples{100};
    ObjectPoolArray<PooledSampler>* samplerPools = nullptr;
};

}  // namespace QUtils
