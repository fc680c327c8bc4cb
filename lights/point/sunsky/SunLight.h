// "SunLight": the physical sun. Its direction is the third axis of its transform; its colour
// and brightness follow from its elevation and the atmosphere through the daylight model; its
// disc has a real angular size, so its shadows are soft. It describes itself through "EXT_SUN"
// to the sky texture.
#pragma once

#include "framework/light/QuilLight.h"
#include "framework/plugin/ObjectPool.h"
#include "framework/plugin/SampleCount.h"
#include "lights/point/sunsky/SkyData.h"
#include "lights/point/sunsky/SunLightSampler.h"
#include "qutils/Parameters.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

class SunLightParams : public QuilParameterListDesc {
public:
    SunLightParams();
};

// A constant colour texture: the sun's shadow colour when no texture is given.
class SimpleTexture : public TextureInterface {
public:
    AColor getTexColor(QuilContext&) override { return value; }
    void getTexColorBounds(AColor& min, AColor& max) override { min = max = value; }
    PluginBase* getPlugin() override { return nullptr; }
    AColor value;
};

class SunLight : public QuilLight, public QuilSunInterface, public RTLightInterface {
public:
    static constexpr uint64_t pluginID = 2006030100;

    explicit SunLight(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    void frameBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override { pools.freeMem(); }
    void frameEnd(QuilRenderer* renderer) override;

    void getSunParams(double time, SunDescription& d, const TracePoint& refPos, int cache) override;

    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override;
    int getNumPhotons() override { return enabled ? photonsOfSubdivs(photonSubdivs) : 0; }
    int getNumCausticPhotons() override { return enabled ? photonsOfSubdivs(causticSubdivs) : 0; }
    int emitPhoton(QuilContext& sc, float weight) override;
    LightSampler* newLightSampler(QuilContext& sc) override;
    void deleteLightSampler(QuilContext& sc, LightSampler* sampler) override;

    void compileGeometry(QuilRenderer*) override {}
    void clearGeometry(QuilRenderer*) override {}
    int getObjectKey(QuilContext&) override { return 0; }
    int getGeometryFlags(QuilContext&) override { return 0; }

    RTLightRecord* getRTLightData() override;
    void freeRTLightData(RTLightRecord* record) override;

    const _SkyData& sky() const { return skyData; }

private:
    TraceTransform transform;
    TraceTransform targetTransform;
    SunDescription desc;
    _SkyData skyData;
    float shadowBias = 0.0f;
    int photonSubdivs = 500, causticSubdivs = 1000;
    float diffuseMult = 1.0f, causticMult = 1.0f;
    int shadows = 1, atmosShadows = 1;
    Color shadowColor;
    TextureInterface* shadowColorTex = nullptr;
    SimpleTexture shadowColorConst;
    float turbidity = 3.0f, ozone = 0.35f, waterVapour = 2.0f, intensityMult = 1.0f, sizeMult = 1.0f;
    int shadowSubdivs = 8;
    float photonRadius = 50.0f;
    Vector upVector{0.0f, 0.0f, 1.0f};
    int invisible = 0, enabled = 1;
    int skyModel = 0;
    float horizIllum = 25000.0f;
    int affectDiffuse = 1, affectSpecular = 1;
    int motionBlurOn = 0;
    ObjectPoolArray<PoolElement<SunLightSampler>> pools;
};

}  // namespace QUtils
