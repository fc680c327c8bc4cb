/*
 * Lets a light act as the UVW generator of its own projector map, and holds the photon and RT
 * record helpers its derived lights share. The map's lookup can come back through getUVW or
 * getUVWTransform, and both defer to the derived light's getProjectorTransform.
 */
#include "maxcompat/lights/ProjectorLight.h"

#include <cstdio>

#include "lights/point/common/RTLightRecords.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/ShaderSource.h"

using namespace QUtils;

ProjectorLight::ProjectorLight(QuilPluginDesc* desc) : PointLightBase(desc, 0) {
    if (QuilParameterList* params = getParameterList())
        params->setParamCache("projector_map", &projectorMap);
}

PluginInterface* ProjectorLight::getInterface(InterfaceID id) {
    // The cast yields the address of the UVWGen base, which may differ from this object's own.
    if (id == TextureInterfaceIDs::UVWGen)
        return static_cast<UVWGenInterface*>(this);
    return PointLightBase::getInterface(id);
}

Vector ProjectorLight::getUVW(QuilContext& rc, bool* valid) {
    Transform t;
    getProjectorTransform(rc, valid, t);
    // The offset already holds the mapped coordinates of the shading point; the matrix holds their
    // derivatives.
    return t.offs;
}

Transform ProjectorLight::getUVWTransform(QuilContext& rc, bool* valid) {
    Transform t;
    getProjectorTransform(rc, valid, t);
    return t;
}

Color ProjectorLight::projectorColor(const QuilContext& sc, float factor) const {
    // Without a map the factor itself becomes a grey, and a zero factor skips the texture lookup.
    if (!projectorMap || factor == 0.0f)
        return Color(factor, factor, factor);
    return projectorMap->getTexColor(const_cast<QuilContext&>(sc)).color * factor;
}

void ProjectorLight::emitPhotonRay(QuilContext& sc, const Vector& origin, const Vector& dir, double t,
                                   float powerScale, float areaTerm, float angleTerm) const {
    sc.setRay(TracePoint(origin), dir, t, 0.0, 1e18, Color(1.0f, 1.0f, 1.0f));
    sc.photonPower = color * powerScale;
    // The density terms are written only for rays that carry this flag; otherwise the context
    // keeps its values.
    if (sc.rayFlags & QuilContext::RAY_PHOTON_ORIGIN) {
        sc.emissionWeight = areaTerm;
        sc.emissionSolidAngle = angleTerm;
        sc.originNormal = Vector();
    }
}

void TracedRTLight::freeRTLightData(RTLightRecord* record) { freeRTLightRecord(record); }

// Field order matters, because traced reads the record back by position: vector, colour, a
// constant 1, then the bias.
RTLightRecord* TracedRTLight::newRecord(int type, int size, const Vector& v, const Color& color, float shadowBias) {
    RTLightRecord* record = newRTLightRecord(type, size);
    RTLightWriter out(record);
    out.putVector(v);
    out.putColor(color);
    out.putFloat(1.0f);
    out.putFloat(shadowBias);
    return record;
}

// Copies nine floats, so the record needs at least 36 bytes of data. Slots 1 to 3 are the vector
// and slot 8 the shadow bias. The same pointer is returned, so ownership does not change.
RTLightRecord* TracedRTLight::traced(RTLightRecord* record) {
    float w[9];
    std::memcpy(w, record->data, sizeof w);
    // Formatted as the shader texts are, in the "C" locale whatever the process's.
    ShaderSource line;
    line.printf("LIGHT: %f,%f,%f\n", w[1], w[2], w[3]);
    line.printf("LIGHT_SHADOW_BIAS: %f\n", w[8]);
    std::fputs(line.text().c_str(), stdout);
    return record;
}
