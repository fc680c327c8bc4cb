/*
 * Shapes a point light into a cone with a penumbra, a drop-off from the axis, barn doors and decay
 * regions. frameBegin turns the cached parameters into half angles, cosines and squared distances,
 * and the shading, photon and cone queries rely on these, so it must run before them.
 * getLightFilter brings the vector to the light into the light's frame and multiplies spotFactor
 * by the distance decay. The light shines against its third axis, so a lit point sees the light in
 * the direction of positive z.
 */
#include "lights/point/spot/SpotLight.h"

#include <algorithm>
#include <cmath>

#include "lights/point/common/PointLightMath.h"
#include "lights/point/common/RTLightRecords.h"
#include "lights/point/spot/SpotLightSurface.h"
#include "qutils/QuilContext.h"

namespace QUtils {

namespace {

constexpr float PI_F = 3.14159265f;

float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// 1 inside the inner angle, 0 beyond the outer one, linear between. A band of no width is lit
// up to and including its edge (its ramp would be 0 / 0).
float linearBand(float a, float inner, float outer) {
    if (a < inner)
        return 1.0f;
    if (a > outer)
        return 0.0f;
    // With inner 0.4 and outer 0.6, an angle of 0.45 gives 0.15 / 0.2 = 0.75.
    return outer > inner ? (outer - a) / (outer - inner) : 1.0f;
}

// The order fixes the indices: barnDoorFactor reads 0 and 1 as left and right, 2 and 3 as top and
// bottom.
const char* const doorNames[4] = {"barnDoorLeft", "barnDoorRight", "barnDoorTop", "barnDoorBottom"};
// Starts and ends alternate, so region k lies at 2k and 2k + 1, as inDecayRegion expects.
const char* const regionNames[6] = {"startDistance1", "endDistance1", "startDistance2",
                                    "endDistance2",   "startDistance3", "endDistance3"};

struct SpotLightParams : PhotoPointLightParams {
    SpotLightParams() : PhotoPointLightParams(0) {
        addParamFloat("coneAngle", 1.0f, PARAM_SINGLE, "The entire spot cone, in radians");
        addParamFloat("penumbraAngle", 0.0f, PARAM_SINGLE,
                      "The penumbra region, in radians; positive is outside the spot cone; negative is inside");
        addParamFloat("dropOff", 0.0f, PARAM_SINGLE, "The dropOff attribute");
        addParamInt("falloffType", 0, PARAM_SINGLE,
                    "The type of transition in the penumbra region; 0 - linear; 1 - smooth cubic");
        addParamFloat("decay", 2.0f, PARAM_SINGLE);
        addParamBool("barnDoor", false, PARAM_SINGLE, "true to produce a barn door effect.");
        addParamFloat("barnDoorLeft", 20.0f, PARAM_SINGLE, "angle between the light direction and the left barn door");
        addParamFloat("barnDoorRight", 20.0f, PARAM_SINGLE,
                      "angle between the light direction and the right barn door");
        addParamFloat("barnDoorTop", 20.0f, PARAM_SINGLE, "angle between the light direction and the top barn door");
        addParamFloat("barnDoorBottom", 20.0f, PARAM_SINGLE,
                      "angle between the light direction and the bottom barn door");
        addParamBool("useDecayRegions", false, PARAM_SINGLE, "True to use decay regions.");
        addParamFloat("startDistance1", 1.0f, PARAM_SINGLE, "Start of first decay region");
        addParamFloat("endDistance1", 2.0f, PARAM_SINGLE, "End of first decay region");
        addParamFloat("startDistance2", 3.0f, PARAM_SINGLE, "Start of second decay region");
        addParamFloat("endDistance2", 6.0f, PARAM_SINGLE, "End of second decay region");
        addParamFloat("startDistance3", 8.0f, PARAM_SINGLE, "Start of third decay region");
        addParamFloat("endDistance3", 10.0f, PARAM_SINGLE, "End of third decay region");
    }
};

}  // namespace

// The parameters are bound to the members by address, and frameBegin later overwrites some of
// those members with derived values.
SpotLight::SpotLight(QuilPluginDesc* desc) : PointLightBase(desc, 0) {
    QuilParameterList* params = getParameterList();
    if (!params)
        return;
    params->setParamCache("coneAngle", &coneAngle);
    params->setParamCache("penumbraAngle", &penumbraAngle);
    params->setParamCache("dropOff", &dropOff);
    params->setParamCache("falloffType", &falloffType);
    params->setParamCache("decay", &decay);
    params->setParamCache("barnDoor", &barnDoor);
    for (int i = 0; i < 4; ++i)
        params->setParamCache(doorNames[i], &barnDoors[i]);
    params->setParamCache("useDecayRegions", &useDecayRegions);
    for (int i = 0; i < 6; ++i)
        params->setParamCache(regionNames[i], &regions[i]);
}

PluginInterface* SpotLight::getInterface(InterfaceID id) {
    if (id == LightInterfaceIDs::AcceleratedLight)
        return static_cast<AcceleratedSpotLightInterface*>(this);
    if (id == LightInterfaceIDs::RTLight)
        return static_cast<RTLightInterface*>(this);
    return PointLightBase::getInterface(id);
}

// Runs inside the point-light frame begin, on the parameter values as cached.
float SpotLight::getPowerNormalization(int, double) {
    // coneAngle is still the full angle here, since frameBegin halves it only after the base call;
    // hence the 0.5 inside the cosines.
    const float a = clampf(coneAngle + penumbraAngle, 0.0f, PI_F);
    const float b = clampf(coneAngle - penumbraAngle, 0.0f, PI_F);
    // The cosines of the two penumbra edges are averaged. A cone of pi without penumbra gives 2 pi
    // squared, about 19.74, half of what the omni light uses for the whole sphere.
    return 2.0f * PI_F * PI_F * (1.0f - (std::cos(a * 0.5f) + std::cos(b * 0.5f)) * 0.5f);
}

void SpotLight::frameBegin(QuilRenderer* renderer) {
    // The base call comes first because it asks for the power normalization, which needs the full
    // cone angle. The cone, penumbra and region members are then changed in place, so every frame
    // must start from newly cached values, or the cone would halve again.
    PointLightBase::frameBegin(renderer);
    direction = transform.m.f[2];
    if (direction.length() > 0.0f)
        direction = normalize(direction);
    positionF = transform.offs.toVector();
    const float cone = coneAngle;
    float pen = penumbraAngle;
    if (pen < 0.0f && -pen > cone)
        pen = penumbraAngle = -cone;
    const float half = coneAngle = cone * 0.5f;
    cosHalfCone = std::cos(half);
    // The penumbra may lie on either side of the cone's edge: with half = 0.5, a penumbra of 0.2
    // gives the band 0.5 to 0.7, and one of -0.2 gives 0.3 to 0.5.
    innerAngle = std::min(half, half + pen);
    outerAngle = std::max(half, half + pen);
    cosInner = std::cos(innerAngle);
    cosOuter = std::cos(outerAngle);
    if (barnDoor)
        for (int i = 0; i < 4; ++i) {
            doorInner[i] = std::min(barnDoors[i], barnDoors[i] + pen);
            doorOuter[i] = std::max(barnDoors[i], barnDoors[i] + pen);
        }
    // The bounds are squared once so that they compare with squared distances: a region from 3 to
    // 6 becomes 9 to 36, and a point at distance 5 is tested as 25.
    for (float& bound : regions)
        bound *= bound;
}

Vector SpotLight::getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v, float*,
                                const void*) {
    const TraceTransform T = transformAt(sc.motionTime);
    // The disc lies in the plane of the light's own first two axes, whatever the direction to the
    // shading point, so no frame is needed through the last argument.
    const TracePoint sample = T.offs + discOffset(T.m.f[0], T.m.f[1], shadowRadius, u, v);
    return (sample - origin).toVector();
}

bool SpotLight::inDecayRegion(float r2) const {
    for (int k = 0; k < 3; ++k)
        if (r2 >= regions[2 * k] && r2 <= regions[2 * k + 1])
            return true;
    return false;
}

// Type 0 is linear in the angle; any other value takes the smooth cubic, which runs over the
// cosine. Cosines fall as angles grow, so the comparisons are reversed there.
float SpotLight::coneFactor(float theta, float c) const {
    if (falloffType == 0)
        return linearBand(theta, innerAngle, outerAngle);
    if (c < cosOuter)
        return 0.0f;
    // Equal cosines mean a band of no width, which must return here before the division below
    // becomes 0 / 0.
    if (c > cosInner || !(cosInner > cosOuter))
        return 1.0f;
    // x runs from 0 at the outer edge to 1 at the inner one: x = 0.25 gives 0.0625 * 2.5, about
    // 0.16.
    const float x = (cosOuter - c) / (cosOuter - cosInner);
    return x * x * (3.0f - 2.0f * x);
}

float SpotLight::barnDoorFactor(const Vector& L) const {
    // The angles are measured from the light's axis in its x-z and y-z planes. Opposite doors test
    // the same angle with opposite signs, the smaller factor of a pair wins, and the two pairs
    // multiply.
    const float alpha = std::atan2(L.x, L.z);
    const float beta = std::atan2(L.y, L.z);
    float horizontal = 0.0f, vertical = 0.0f;
    // Where the vector has almost no extent in a plane its angle there means nothing, so that
    // factor stays 0 and the point is dark.
    if (L.x * L.x + L.z * L.z >= 1e-6f)
        horizontal = std::min(linearBand(-alpha, doorInner[0], doorOuter[0]), linearBand(alpha, doorInner[1], doorOuter[1]));
    if (L.y * L.y + L.z * L.z >= 1e-6f)
        vertical = std::min(linearBand(-beta, doorInner[2], doorOuter[2]), linearBand(beta, doorInner[3], doorOuter[3]));
    return horizontal * vertical;
}

float SpotLight::spotFactor(Vector L) const {
    if (L.length() > 1e-12f)
        L = normalize(L);
    const float c = clampf(L.z, -1.0f, 1.0f);
    const float theta = std::acos(c);
    // The drop is 0 on the axis and rises along a sine to 1. It is subtracted from the cone
    // factor, so it can darken points well inside the cone. With dropOff 1 and an angle of 0.5 it
    // is about 0.11.
    const float drop = 0.5f * std::sin(clampf(1.33f * theta * std::sqrt(dropOff) - 1.57f, -1.57f, 1.57f)) + 0.5f;
    float s = clampf(coneFactor(theta, c) - drop, 0.0f, 1.0f);
    if (barnDoor)
        s *= barnDoorFactor(L);
    return s;
}

Color SpotLight::getLightFilter(const QuilContext& sc) {
    const Vector d = (positionAt(sc.motionTime) - sc.shadePoint).toVector();
    const float r2 = d.lengthSqr();
    if (useDecayRegions && !inDecayRegion(r2))
        return Color();
    // Only the matrix is applied, without the offset, because d is a difference of two points.
    const float a = spotFactor(inverseTransformAt(sc.motionTime).m * d) / std::pow(r2, decay * 0.5f);
    return Color(a, a, a);
}

void SpotLight::getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) {
    // The surface object is not used by name again: it acts through its construction and
    // destruction, so it must be created before the call and live until the call returns.
    MayaSpotLightSurface surface(coneAngle, inverseTransformAt(sc.motionTime), sc);
    getShadowedLight(result, sc, brdf, flag, nullptr);
}

LightSampler* SpotLight::newLightSampler(QuilContext& sc) {
    MayaSpotLightSurface surface(coneAngle, inverseTransformAt(sc.motionTime), sc);
    return PointLightBase::newLightSampler(sc);
}

int SpotLight::emitPhoton(QuilContext& sc, float weight) {
    const float m = photonMultiplier(sc, weight);
    const float u1 = sc.getDMCValue();
    const float u2 = sc.getDMCValue();
    const double t = drawPhotonTime(sc);
    const TraceTransform T = transformAt(t);
    // Uniform over the cone's solid angle.
    const float z = 1.0f - u1 + u1 * cosHalfCone;
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const float phi = TWO_PI_F * u2;
    // u1 = 0 gives the axis and u1 = 1 the cone's edge. The minus sign sends the photon out
    // against the third axis.
    const Vector dir = -(T.m.f[0] * (r * std::cos(phi)) + T.m.f[1] * (r * std::sin(phi)) + T.m.f[2] * z);
    // This is the solid angle in units of 2 pi: a half angle of 60 degrees gives 0.5, a hemisphere
    // 1, and the omni light's full sphere is 2.
    const float solidAngle = 1.0f - cosHalfCone;
    emitFrom(sc, T.offs, dir, t, m * solidAngle, solidAngle);
    return 0;
}

// Position and direction are those stored by frameBegin, without motion within the frame.
// outerAngle is a half angle, so 0.7 is reported as 1.4.
void SpotLight::getSpotCone(Vector& apex, Vector& axis, float& angle) {
    apex = positionF;
    axis = -direction;
    angle = std::min(2.0f * outerAngle, PI_F);  // the penumbra's outer edge: every lit point
}

RTLightRecord* SpotLight::getRTLightData() {
    RTLightRecord* record = newRTLightRecord(3, 96);
    RTLightWriter out(record);
    out.putVector(transform.offs.toVector());
    out.putColor(color);
    out.putFloat(1.0f);
    out.putFloat(shadowBias);
    out.putFloat(cosHalfCone);
    out.putFloat(cosHalfCone - 0.035f);
    out.putInt(0);
    out.putMatrix(inverseTransform.m);
    out.putVector(direction);
    return record;
}

void SpotLight::freeRTLightData(RTLightRecord* record) { freeRTLightRecord(record); }

namespace {

// The parameters must stay above the descriptor: globals of one file are built from top to bottom,
// and the descriptor's constructor receives their address.
SpotLightParams spotLightParams;
UserPluginDesc<SpotLight> spotLightDesc(2005040411, "LightSpot", &spotLightParams, {LightInterfaceIDs::Light});

}  // namespace

}  // namespace QUtils

QUIL_SINGLE_PLUGIN_LIBRARY("LightSpot", "Spot light plugin for Quil", QUtils::spotLightDesc)
