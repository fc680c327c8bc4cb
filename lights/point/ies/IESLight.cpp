/*
 * Lights the scene from a measured candela profile. renderBegin reads the profile and derives the
 * beam cone; frameBegin then folds units, power and filter into the light's colours, caches the
 * apex and axis, and switches culling off. Shading looks up candela along the direction in light
 * space and divides by the squared distance, while photons carry the candela as power.
 * enableCulling has to follow frameBegin, which resets it, and getRTLightData copies whatever
 * state is current.
 */
#include "lights/point/ies/IESLight.h"

#include <cmath>
#include <cstring>

#include "lights/point/common/PointLightMath.h"
#include "lights/point/common/RTLightRecords.h"
#include "qutils/ErrorRecord.h"
#include "qutils/AssetPath.h"
#include "qutils/ProgressCallback.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"

namespace QUtils {

namespace {

constexpr int NAME_SIZE = 512;
constexpr float BEAM_THRESHOLD = 0.002f;
constexpr float WIDEST_CULLED_BEAM = 2.8f;
// Equals the number of words getRTLightData writes ahead of the profile (0 to 30), so it has to
// change whenever a field is added or removed there.
constexpr int PROFILE_START = 31;

}  // namespace

IESLightParams::IESLightParams() : PhotoPointLightParams(LIGHT_NO_INTENSITY | LIGHT_NO_SHADOW_RADIUS) {
    addParamString("ies_file", "", PARAM_SINGLE, "IES file with luminaire description");
    addParamColor("filter_color", Color(1.0f, 1.0f, 1.0f), PARAM_SINGLE);
    addParamBool("soft_shadows", false, PARAM_SINGLE, "true to use the shape of the light as described in the IES profile");
    addParamBool("area_speculars", true, PARAM_SINGLE,
                 "true to cause specular highlights produced by the light to match the light shape; false to always "
                 "produce speculars as a point light");
    addParamFloat("power", 0.0f, PARAM_SINGLE,
                  "Limuous power (in lm); if zero, the default lumious power from the IES profile is used.");
}

IESLightParams& iesLightParams() {
    // Built on first call, so the descriptors that share it can be constructed during static
    // initialisation in any order.
    static IESLightParams params;
    return params;
}

IESLight::IESLight(QuilPluginDesc* desc) : PointLightBase(desc, LIGHT_NO_INTENSITY | LIGHT_NO_SHADOW_RADIUS) {
    QuilParameterList* params = getParameterList();
    if (!params)
        return;
    params->setParamCache("ies_file", &iesFile);
    params->setParamCache("filter_color", &filterColor);
    params->setParamCache("soft_shadows", &softShadowsParam);
    params->setParamCache("area_speculars", &areaSpecularsParam);
    params->setParamCache("power", &power);
}

PluginInterface* IESLight::getInterface(InterfaceID id) {
    // The answer depends on the profile: after a failed read coneAngle is a full 2 pi, so the
    // light offers no cone for culling.
    if (id == LightInterfaceIDs::AcceleratedLight)
        return coneAngle < WIDEST_CULLED_BEAM ? static_cast<AcceleratedSpotLightInterface*>(this) : nullptr;
    if (id == LightInterfaceIDs::RTLight)
        return static_cast<RTLightInterface*>(this);
    return PointLightBase::getInterface(id);
}

void IESLight::renderBegin(QuilRenderer* renderer) {
    PointLightBase::renderBegin(renderer);
    readProfile(renderer);
}

void IESLight::readProfile(QuilRenderer* renderer) {
    ProgressCallback* progress = renderer->getSequenceData()->progress;
    QuilPluginParameter* param = getParameter("ies_file");
    const char* file = param ? param->getString(0, 0.0) : nullptr;
    if (!file)
        file = "";
    // Set before reading, so that a failed read leaves a cone covering the whole sphere and
    // neutral culling values rather than those of an earlier profile.
    coneAngle = 6.2831855f;
    cosHalfCone = -1.0f;
    cullRatio = 1.0f;
    minCandela = 0.0f;
    ErrorRecord* error = nullptr;
    char name[NAME_SIZE];
    if (std::strlen(file) >= sizeof name) {
        // A cut name could open another file: refuse it whole.
        profile.clear();
        makeErrorRecord(&error, 0, -1, "Cannot open IES profile \"%s\"", file);
    } else {
        std::strcpy(name, file);
        checkAssetPath(name, sizeof name, progress);
        error = profile.read(name);
    }
    if (error) {
        if (progress)
            progress->reportError(error);
        // Released only after reportError has had the record, and also when there is no progress
        // callback to take it.
        releaseErrorRecord(error);
        return;
    }
    // Also fills cullRatio and minCandela, which stay unused until enableCulling copies them.
    coneAngle = profile.estimateBeam(BEAM_THRESHOLD, cullRatio, minCandela);
    cosHalfCone = std::cos(coneAngle * 0.5f);
}

void IESLight::renderEnd(QuilRenderer* renderer) {
    PointLightBase::renderEnd(renderer);
    profile.clear();
}

void IESLight::frameBegin(QuilRenderer* renderer) {
    PointLightBase::frameBegin(renderer);
    softShadows = softShadowsParam ? 1 : 0;
    areaSpeculars = areaSpecularsParam ? 1 : 0;
    // Works in place on the frame's colours, so it follows the base's frameBegin and must not run
    // twice on the same values, or the filter would be applied twice.
    normalizeColors(renderer);
    apex = transform.offs.toVector();
    axis = -normalize(transform.m.f[2]);
    activeRatio = 1.0f;
    activeMin = 0.0f;
}

void IESLight::normalizeColors(QuilRenderer* renderer) {
    const UnitsInfo* units = getUnitsInfo(renderer->getSequenceData());
    metersScale = units ? float(units->metersScale) : 1.0f;
    const float photometric = units ? float(units->photometricScale) : 1.0f;
    const bool rescaled = power > 0.0f && profile.totalLumens > 0.0f;
    // k spreads the profile's candela over the colour, whose mean becomes the scale.
    auto factor = [&](const Color& c) {
        const float mean = (c.r + c.g + c.b) / 3.0f;
        if (mean == 0.0f)
            return 0.0f;  // a black light stays black, never NaN
        // Dividing by the mean cancels the colour's brightness and keeps its hue: grey 0.5 with
        // unit scales gives k = 2 and a result of 1. A metersScale of 0.01 raises k by 10000,
        // which offsets the squared distance of 100 units.
        float k = (photometric / (metersScale * metersScale)) / mean;
        // Scales the profile to the requested output: power 500 with a 1000 lumen profile halves
        // k.
        if (rescaled)
            k *= power / profile.totalLumens;
        return k;
    };
    auto apply = [&](Color& c, Color& shadow) {
        // k comes from the light colour alone and is shared with the shadow colour, which keeps
        // the ratio between the two.
        const float k = factor(c);
        c = Color(c.r * filterColor.r * k, c.g * filterColor.g * k, c.b * filterColor.b * k);
        shadow = Color(shadow.r * filterColor.r * k, shadow.g * filterColor.g * k, shadow.b * filterColor.b * k);
    };
    apply(color, shadowColor);
    if (motionSamples >= 2)
        for (int i = 0; i < motionSamples; ++i)
            apply(sampleColors[i], sampleShadowColors[i]);
}

int IESLight::lookupMode(const QuilContext& sc) {
    return (sc.shadeIndex > 0 || (sc.rayFlags & QuilContext::RAY_LOW_DETAIL)) ? 1 : 2;
}

// Below the profile's smallest value (with culling on) the light is dark, never negative.
float IESLight::attenuation(float candelaValue, float distanceSqr) const {
    // With candela 50, activeMin 2, activeRatio 1.25 and squared distance 4 this gives 48 / 4 *
    // 1.25 = 15; with culling off it is 12.5. The test below also turns NaN, as from 0 / 0, into
    // 0.
    const float a = (candelaValue - activeMin) / distanceSqr * activeRatio;
    return a > 0.0f ? a : 0.0f;
}

Color IESLight::getLightFilter(const QuilContext& sc) {
    const Vector d = (sc.shadePoint - positionAt(sc.motionTime)).toVector();
    // d is already relative to the light, so only the matrix part is applied. That matrix may
    // scale, hence the new normalisation, which is skipped for tiny vectors to avoid dividing by
    // zero; the falloff uses the unscaled d.
    Vector L = inverseTransformAt(sc.motionTime).m * d;
    if (L.length() >= 1e-6f)
        L = normalize(L);
    const float a = attenuation(profile.getCandela(L, lookupMode(sc), false), d.lengthSqr());
    return Color(a, a, a);
}

Vector IESLight::getLightPoint(const QuilContext& sc, const TracePoint& origin, float u, float v, float* weight,
                               const void*) {
    *weight = 1.0f;
    const TraceTransform T = transformAt(sc.motionTime);
    TracePoint sample = T.offs;
    if (softShadows)
        sample = T.offs + T.m * profile.sampleShapePoint(u, v, metersScale);
    return (sample - origin).toVector();
}

void IESLight::getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag) {
    getShadowedLight(result, sc, brdf, flag, nullptr);
}

int IESLight::emitPhoton(QuilContext& sc, float weight) {
    const float m = photonMultiplier(sc, weight);
    float u[4];
    // All four numbers are drawn even when softShadows leaves the last two unused, so the photon
    // time takes the same place in the DMC sequence either way.
    for (float& value : u)
        value = sc.getDMCValue();
    const double t = drawPhotonTime(sc);
    const TraceTransform T = transformAt(t);
    const TracePoint origin = softShadows ? T.offs + T.m * profile.sampleShapePoint(u[2], u[3], metersScale) : T.offs;
    const Vector dir = sphereDirection(u[0], u[1]);
    Vector L = inverseTransformAt(t).m * dir;
    if (L.length() >= 1e-6f)
        L = normalize(L);
    // Uses the plain candela value: activeMin and activeRatio do not affect photons.
    emitFrom(sc, origin, dir, t, profile.getCandela(L, 2, false) * m * 2.0f, 0.0f);
    return 0;
}

void IESLight::getSpotCone(Vector& apexOut, Vector& axisOut, float& angle) {
    apexOut = apex;
    axisOut = axis;
    angle = coneAngle;
}

void IESLight::enableCulling(bool* enabled) {
    *enabled = true;
    activeRatio = cullRatio;
    activeMin = minCandela;
}

bool IESLight::isInsideCone(const Vector& point) {
    const Vector d = point - apex;
    // Compares without dividing by the length, so the apex itself counts as outside. With
    // cosHalfCone 0.5, a point 10 away and 6 along the axis is inside, since 6 > 5.
    return dot(d, axis) > d.length() * cosHalfCone;
}

RTLightRecord* IESLight::getRTLightData() {
    RTLightRecord* record = static_cast<RTLightRecord*>(::operator new(sizeof(RTLightRecord)));
    record->type = 5;
    try {
        // Has to set record->data to a block with room for the words written below;
        // freeRTLightRecord later returns that block with operator delete.
        profile.buildRTProfileBlock(record, PROFILE_START);
    } catch (...) {
        ::operator delete(record);
        throw;
    }
    // Starts at word 0 instead of the writer's default 1, because the type word is written here
    // too.
    RTLightWriter out(record, 0);
    out.putInt(5);
    out.putVector(positionAt(0.0).toVector());
    out.putMatrix(inverseTransform.m);
    // A record made before enableCulling carries the neutral values 0 and 1.
    out.putFloat(activeMin);
    out.putFloat(activeRatio);
    out.putInt(PROFILE_START);
    out.putColor(firstSampleColor());
    out.putFloat(shadowBias);
    out.putFloat(useGlobalLightLevel ? 1.0f : 0.0f);
    out.putFloat(metersScale);
    out.putMatrix(transform.m);
    return record;
}

void IESLight::freeRTLightData(RTLightRecord* record) { freeRTLightRecord(record); }

}  // namespace QUtils
