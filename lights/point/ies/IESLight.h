// A point light whose intensity in each direction is the candela value of an IES profile, with
// soft shadows and photons from the profile's luminous shape, cone culling by the profile's
// estimated beam and a GPU record that carries the whole profile.
#pragma once

#include "framework/light/LightParams.h"
#include "lights/point/common/PointLightBase.h"
#include "lights/point/ies/IESProfile.h"
#include "maxcompat/lights/SpotConeLight.h"

namespace QUtils {

class IESLight : public PointLightBase, public SpotConeLight, public RTLightInterface {
public:
    explicit IESLight(QuilPluginDesc* desc);

    // The accelerated interface only for beams narrower than 2.8 radians.
    PluginInterface* getInterface(InterfaceID id) override;
    PluginBase* getPlugin() override { return this; }

    void renderBegin(QuilRenderer* renderer) override;
    void renderEnd(QuilRenderer* renderer) override;
    void frameBegin(QuilRenderer* renderer) override;

    float getPowerNormalization(int timeFlag, double time) override { return 1.0f; }
    Vector getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v, float* weight,
                         const void* extra) override;
    // The profile's candela value toward the hit point over the squared distance.
    Color getLightFilter(const QuilContext& sc) override;
    void getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) override;
    int emitPhoton(QuilContext& sc, float weight) override;

    void getSpotCone(Vector& apex, Vector& axis, float& angle) override;
    void enableCulling(bool* enabled) override;
    bool isInsideCone(const Vector& point) override;

    RTLightRecord* getRTLightData() override;
    void freeRTLightData(RTLightRecord* record) override;

    const IESProfile& getProfile() const { return profile; }

protected:
    // Lookup mode for the context: the cheaper bilinear one for secondary and marked rays.
    static int lookupMode(const QuilContext& sc);
    float attenuation(float candelaValue, float distanceSqr) const;

    const char* iesFile = nullptr;
    Color filterColor{1.0f, 1.0f, 1.0f};
    IESProfile profile;
    float metersScale = 1.0f;
    int softShadowsParam = 0;
    int areaSpecularsParam = 1;
    float power = 0.0f;
    Vector apex;
    Vector axis;
    float coneAngle = 6.2831855f;
    float cosHalfCone = -1.0f;
    float cullRatio = 1.0f;
    float minCandela = 0.0f;
    float activeRatio = 1.0f;
    float activeMin = 0.0f;

private:
    void readProfile(QuilRenderer* renderer);
    void normalizeColors(QuilRenderer* renderer);
};

// Parameters of both IES lights: the point-light parameters without intensity and shadow
// radius, then the profile's own.
class IESLightParams : public PhotoPointLightParams {
public:
    IESLightParams();
};

IESLightParams& iesLightParams();

}  // namespace QUtils
