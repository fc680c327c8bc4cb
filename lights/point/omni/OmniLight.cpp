/*
 * Lights a point equally from all directions, with the strength falling by distance. getOmniLight
 * chooses between a single light point and a disc turned towards the shading point, and
 * getLightPoint and getLightFilter supply the position and the decay. Photon emission and the GPU
 * record take their position from the same positionAt.
 */
#include "lights/point/omni/OmniLight.h"

#include <cmath>

#include "lights/point/common/PointLightMath.h"
#include "lights/point/common/RTLightRecords.h"
#include "qutils/QuilContext.h"

namespace QUtils {

OmniLightParams::OmniLightParams() : PhotoPointLightParams(0) { addParamFloat("decay", 2.0f, PARAM_SINGLE); }

OmniLight::OmniLight(QuilPluginDesc* desc) : PointLightBase(desc, 0) {
    if (QuilParameterList* params = getParameterList())
        params->setParamCache("decay", &decay);
}

PluginInterface* OmniLight::getInterface(InterfaceID id) {
    if (id == LightInterfaceIDs::RTLight)
        return static_cast<RTLightInterface*>(this);
    return PointLightBase::getInterface(id);
}

// The power over the whole sphere of directions.
float OmniLight::getPowerNormalization(int, double) { return 39.47842f; }

Vector OmniLight::getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v, float* weight,
                                const void* extra) {
    *weight = 1.0f;
    TracePoint point = positionAt(sc.motionTime);
    // Without a disc frame the light is its centre point, and u and v have no effect.
    if (extra) {
        const DiscFrame& frame = *static_cast<const DiscFrame*>(extra);
        point = point + discOffset(frame.U, frame.V, shadowRadius, u, v);
    }
    return (point - origin).toVector();
}

Color OmniLight::getLightFilter(const QuilContext& sc) {
    const float d2 = float((positionAt(sc.motionTime) - sc.shadePoint).lengthSqr());
    // The exponent is halved because d2 is already squared: at distance 3 with decay 1, d2 is 9
    // and the factor is 1/3. A decay of 0 gives 1 at every distance.
    const float a = 1.0f / std::pow(d2, decay * 0.5f);
    return Color(a, a, a);
}

void OmniLight::getOmniLight(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) {
    if (!softShadows) {
        getShadowedLight(result, sc, brdf, flag, nullptr);
        return;
    }
    // The frame lives on this stack and is passed by address, so it must stay in scope until
    // getShadowedLight returns.
    DiscFrame frame;
    directionFrame(normalize(getLightVector(sc)), frame.U, frame.V);
    getShadowedLight(result, sc, brdf, flag, &frame);
}

void OmniLight::getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) {
    getOmniLight(result, sc, brdf, flag);
}

int OmniLight::emitPhoton(QuilContext& sc, float weight) {
    const float m = photonMultiplier(sc, weight);
    const float u1 = sc.getDMCValue();
    const float u2 = sc.getDMCValue();
    const double t = drawPhotonTime(sc);
    // The whole sphere is 4 pi, twice the 2 pi that densities are measured against.
    emitFrom(sc, positionAt(t), sphereDirection(u1, u2), t, m * 2.0f, 2.0f);
    return 0;
}

RTLightRecord* OmniLight::getRTLightData() {
    RTLightRecord* record = newRTLightRecord(2, 36);
    // The order of the writes is the record's layout, so the reader has to change along with it.
    RTLightWriter out(record);
    out.putVector(positionAt(0.0).toVector());
    out.putColor(firstSampleColor());
    out.putFloat(1.0f);
    out.putFloat(shadowBias);
    return record;
}

void OmniLight::freeRTLightData(RTLightRecord* record) { freeRTLightRecord(record); }

namespace {

// A function-local static is built on first use. The descriptor is a global in another source
// file, and the order in which globals of different files are built is not fixed.
OmniLightParams& omniLightParams() {
    static OmniLightParams params;
    return params;
}

}  // namespace

OmniLightDesc::OmniLightDesc() : UserPluginDesc<OmniLight>(2004102150, "LightOmni", &omniLightParams(), {LightInterfaceIDs::Light}) {}

}  // namespace QUtils
