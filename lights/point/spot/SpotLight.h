// A point light that shines into a cone along its local -Z axis: penumbra (linear or smooth),
// drop-off, barn doors, decay with optional decay regions, a soft-shadow disc in the light's
// XY plane, projected textures, photons into the cone, cone culling and a GPU record.
#pragma once

#include "framework/light/LightParams.h"
#include "lights/point/common/PointLightBase.h"
#include "maxcompat/lights/SpotConeLight.h"

namespace QUtils {

class SpotLight : public PointLightBase, public SpotConeLight, public RTLightInterface {
public:
    explicit SpotLight(QuilPluginDesc* desc);

    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    void frameBegin(QuilRenderer* renderer) override;

    float getPowerNormalization(int timeFlag, double time) override;
    Vector getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v, float* weight,
                         const void* extra) override;
    // Decay regions, decay, cone, drop-off and barn doors at the hit point.
    Color getLightFilter(const QuilContext& sc) override;
    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override;
    LightSampler* newLightSampler(QuilContext& sc) override;
    int emitPhoton(QuilContext& sc, float weight) override;

    void getSpotCone(Vector& apex, Vector& axis, float& angle) override;

    RTLightRecord* getRTLightData() override;
    void freeRTLightData(RTLightRecord* record) override;

    // The spot factor for a light-space direction L toward the light (normalised here).
    float spotFactor(Vector L) const;

private:
    float coneFactor(float theta, float c) const;
    float barnDoorFactor(const Vector& L) const;
    bool inDecayRegion(float r2) const;

    Vector direction;
    Vector positionF;
    float coneAngle = 1.0f;
    float penumbraAngle = 0.0f;
    float dropOff = 0.0f;
    float decay = 2.0f;
    float cosHalfCone = 1.0f;
    int barnDoor = 0;
    float barnDoors[4] = {20.0f, 20.0f, 20.0f, 20.0f};  // left, right, top, bottom
    int falloffType = 0;
    float innerAngle = 0.0f, outerAngle = 0.0f;
    float cosInner = 1.0f, cosOuter = 1.0f;
    float doorInner[4] = {}, doorOuter[4] = {};
    int useDecayRegions = 0;
    float regions[6] = {1.0f, 2.0f, 3.0f, 6.0f, 8.0f, 10.0f};  // start and end of three regions
};

}  // namespace QUtils
