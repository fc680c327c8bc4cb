/*
 * Implements what area lights share: their parameters, set-up per render and frame, and the
 * evaluation of light at a shading point. renderBegin creates the per-thread tables and sampler
 * pools, frameBegin derives the light's direction and position, and renderEnd frees the pools
 * again. Light is computed either in one call through getLightAt or by a pooled sampler from
 * newLightSampler, which must go back through deleteLightSampler. Both ways mark the light as
 * active for the current thread and ray depth while they work.
 */
#include "lights/area/common/PhotoAreaLight.h"

#include <cmath>

#include "framework/plugin/ObjectPool.h"
#include "lights/area/common/PhotoAreaLightSampler.h"
#include "lights/point/common/PointLightMath.h"
#include "qutils/IrradianceSample.h"
#include "qutils/LightingSettings.h"
#include "qutils/MaterialSettings.h"
#include "qutils/MotionBlurInfo.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

typedef PoolElement<PhotoAreaLightSampler1> PooledAreaSampler;

// The light's per-render-thread light-sampler pools.
class AreaLightSamplerPools : public ObjectPoolArray<PooledAreaSampler> {};

namespace {

// The core's light-evaluation mode in which lights are asked for a stored answer.
constexpr int LIGHT_EVAL_STORED = 3;

}  // namespace

// The optional parameters exist only for lights whose flags ask for them. The constructor of
// PhotoAreaLight tests the same flags before it binds its fields, so a new optional parameter has
// to be added in both places.
PhotoAreaLightParams::PhotoAreaLightParams(int paramFlags) : PhotoLightParams(0) {
    addParamInt("subdivs", 8, PARAM_SINGLE);
    addParamBool("storeWithIrradianceMap", false, PARAM_SINGLE);
    addParamBool("invisible", false, PARAM_SINGLE);
    addParamBool("affectReflections", true, PARAM_SINGLE, "true if the light appears in reflections and false otherwise");
    if (paramFlags & AREA_PARAM_NO_DECAY)
        addParamBool("noDecay", false, PARAM_SINGLE);
    if (paramFlags & AREA_PARAM_DOUBLE_SIDED)
        addParamBool("doubleSided", false, PARAM_SINGLE);
    if (paramFlags & AREA_PARAM_LIGHT_PORTAL)
        addParamInt("lightPortal", 0, PARAM_SINGLE,
                    "Specifies if the light is a portal light (0 - normal light, 1 - portal light, 2 - simple portal "
                    "light)");
    addParamInt("objectID", 0, PARAM_SINGLE);
}

PhotoAreaLight::PhotoAreaLight(QuilPluginDesc* desc, int paramFlags)
    : PhotoLight(desc, 0), parameterFlags(paramFlags) {
    QuilParameterList* params = getParameterList();
    if (!params)
        return;
    // Binds each parameter to a member, which the evaluation code then reads directly instead of
    // looking the parameter up by name.
    params->setParamCache("subdivs", &subdivs);
    params->setParamCache("storeWithIrradianceMap", &storeWithIrradianceMap);
    params->setParamCache("invisible", &invisible);
    params->setParamCache("affectReflections", &affectReflections);
    if (paramFlags & AREA_PARAM_NO_DECAY)
        params->setParamCache("noDecay", &noDecay);
    if (paramFlags & AREA_PARAM_DOUBLE_SIDED)
        params->setParamCache("doubleSided", &doubleSided);
    if (paramFlags & AREA_PARAM_LIGHT_PORTAL)
        params->setParamCache("lightPortal", &lightPortal);
    params->setParamCache("objectID", &objectID);
}

PhotoAreaLight::~PhotoAreaLight() { freePools(); }

PluginInterface* PhotoAreaLight::getInterface(InterfaceID id) {
    if (id == InterfaceIDs::GeomGen)
        return static_cast<GeomGenInterface*>(this);
    return PhotoLight::getInterface(id);
}

void PhotoAreaLight::renderBegin(QuilRenderer* renderer) {
    QuilSequenceData* sequence = renderer->getSequenceData();
    geometryValue = sequence->instanceRegistrar;
    LightingSettings* settings = LightingSettings::find(sequence);
    // Without lighting settings in the sequence the handle stays 0.
    dmcValue = settings ? settings->newSampleHandle() : 0;
    activeSamples.init(sequence->threadCount);
    CommonLight::renderBegin(renderer);
    // Pools left from an earlier renderBegin are reused, but init still runs each time because the
    // thread count may have changed.
    if (!samplerPools)
        samplerPools = new AreaLightSamplerPools;
    samplerPools->init(sequence->threadCount);
}

void PhotoAreaLight::renderEnd(QuilRenderer* renderer) {
    activeSamples.freeMem();
    CommonLight::renderEnd(renderer);
    freePools();
}

// Resetting the pointer makes a second call harmless, which is needed because both renderEnd and
// the destructor come here.
void PhotoAreaLight::freePools() {
    delete samplerPools;
    samplerPools = nullptr;
}

void PhotoAreaLight::frameBegin(QuilRenderer* renderer) {
    // Known before the power normalisation asks for the lights' extents at motion-sample times.
    blurFrom = renderer->getFrameData()->blurStart;
    blurTo = renderer->getFrameData()->blurEnd;
    PhotoLight::frameBegin(renderer);
    // The light faces down its third axis; a degenerate axis is kept as it is.
    const Vector axis = transform.m.f[2];
    const float len = axis.length();
    // An axis of (0, 0, 2) gives the normal (0, 0, -1). Below a length of 1e-6 the axis is negated
    // without dividing, which avoids infinities and NaN.
    normal = len < 1e-6f ? -axis : -(axis / len);
    position = transform.offs.toVector();
}

// Recycles each thread's pool between frames; the pools themselves live on until renderEnd.
void PhotoAreaLight::frameEnd(QuilRenderer* renderer) {
    if (!samplerPools)
        return;
    for (int i = 0; i < samplerPools->count(); ++i)
        samplerPools->pool(i)->recycle();
}

int PhotoAreaLight::samplersInUse(int threadIndex) const {
    const AreaLightSamplerPools::Pool* pool = samplerPools ? samplerPools->pool(threadIndex) : nullptr;
    return pool ? pool->objectsInUse() : 0;
}

float PhotoAreaLight::getSolidAngleFactor(const QuilContext& sc) {
    return getSolidAngleFactor(sc.rayOrigin.toVector(), sc.rayDir, sc.motionTime);
}

bool PhotoAreaLight::skipsShadingPoint(const QuilContext& sc) const {
    // A light stored in the irradiance map is evaluated only where the core asks for it.
    return storeWithIrradianceMap && sc.storedLights == 0 && sc.lightEvalMode != LIGHT_EVAL_STORED;
}

Color PhotoAreaLight::lightColorAt(QuilContext& sc) const {
    if (lightPortal != PORTAL_OFF)
        return Color(1.0f, 1.0f, 1.0f);
    return colorBeforeShadow(sc, intensityMult);  // the converted intensity scales a colour texture
}

Vector PhotoAreaLight::shadowOrigin(const QuilContext& sc) const {
    const Vector p = sc.shadePoint.toVector();
    // The point is left unbiased when the low two flag bits are exactly 2. With 0, 1 or 3 it moves
    // along the geometric normal by shadowBias, so that a shadow ray does not start on the surface
    // itself.
    return (sc.surfaceFlags & 3) == 2 ? p : p + sc.geomNormal * shadowBias;
}

unsigned PhotoAreaLight::evalFlagsFor(const QuilContext& sc) const {
    // The force-shadows bit is taken out of the light's own flags, because tracesShadows would
    // otherwise let it override both shadow switches.
    unsigned fl = contributionFlags & ~unsigned(LIGHT_FORCE_SHADOWS);
    if (sc.rayFlags & QuilContext::RAY_GI) {
        const MaterialSettings* found = getMaterialSettings(sc);
        const MaterialSettings& settings = found ? *found : MaterialSettings::defaults();
        // On GI rays the specular part survives only if the material reflects caustics in GI and
        // has its own caustics switched off.
        if (!settings.gi.reflectCaustics || settings.caustics.on)
            fl &= ~unsigned(LIGHT_SPECULAR);
    }
    return fl;
}

bool PhotoAreaLight::tracesShadows(const QuilContext& sc, unsigned evalFlags) const {
    return (shadows && lightingOf(sc).globalShadows) || (evalFlags & LIGHT_FORCE_SHADOWS);
}

bool PhotoAreaLight::cutsOff(const QuilContext& sc, const Color& k) {
    if (lightPortal != PORTAL_OFF)
        return false;
    // The test uses the mean of the components: (0.3, 0.6, 0.9) counts as 0.6 before the light
    // multiplier. Portals are never cut off.
    return isCutOff(sc, (k.r + k.g + k.b) / 3.0f * lightingOf(sc).lightMultiplier);
}

void PhotoAreaLight::markActive(const QuilContext& sc, int active) {
    if (sc.rayFlags & QuilContext::RAY_NO_CACHE)
        return;
    if (ActiveSample* entry = activeSamples.entry(sc.threadIndex, sc.rayDepth)) {
        entry->hitID = sc.hitInfo.hitID;
        entry->active = active;
    }
}

void PhotoAreaLight::writeLightChannels(QuilContext& sc, const Color& total,
                                        const PhotoAreaLightSampler& sampler) const {
    writeChannels(sc, total, sampler.rawColor, sampler.diffuseColor, sampler.specularColor);
}

// Clears the result first, so each early return yields black. A call with an irradiance sample
// does nothing unless the light is stored in the irradiance map.
void PhotoAreaLight::getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, IrradSample* irradiance,
                                PhotoAreaLightSampler& sampler) {
    result = Color();
    if (!enabled || (irradiance && !storeWithIrradianceMap) || skipsShadingPoint(sc))
        return;
    // A thread outside the render's thread count has no table of its own.
    if (sc.threadIndex < 0 || sc.threadIndex >= activeSamples.count())
        return;
    sampler.prepare(*this, sc, &brdf, irradiance);
    float s = 1.0f;
    // initSample also sets s, which integrate needs afterwards. A weight of 0 ends the work before
    // the light is marked active, so there is no mark to undo.
    sampler.weight = sampler.initSample(sc, s);
    if (sampler.weight == 0.0f)
        return;
    markActive(sc, 1);
    const Color c = sampler.integrate(sc, s);
    markActive(sc, 0);
    // Must follow integrate, since it reads the raw, diffuse and specular colours held by the
    // sampler.
    writeLightChannels(sc, c, sampler);
    result = c;
}

void PhotoAreaLight::getLightAt(Color& result, QuilContext& sc, BRDFSampler& brdf, int) {
    result = Color();
    PhotoAreaLightSampler* sampler = newAdaptiveSampler(sc);
    if (!sampler)
        return;
    getLightAt(result, sc, brdf, sc.irradianceSample, *sampler);
    deleteAdaptiveSampler(sc, sampler);
}

LightSampler* PhotoAreaLight::newLightSampler(QuilContext& sc) {
    // These checks come before the adaptive sampler is created, so a refused request has nothing
    // to release.
    if (!enabled || !samplerPools || !samplerPools->pool(sc.threadIndex) || sc.threadIndex >= activeSamples.count())
        return nullptr;
    PhotoAreaLightSampler* adaptive = newAdaptiveSampler(sc);
    if (!adaptive)
        return nullptr;
    PooledAreaSampler* sampler = samplerPools->take(sc.threadIndex);
    sampler->bind(this, adaptive);
    // The mark stays set until deleteLightSampler clears it, so each sampler handed out needs its
    // matching delete.
    markActive(sc, 1);
    return sampler;
}

void PhotoAreaLight::deleteLightSampler(QuilContext& sc, LightSampler* sampler) {
    if (!sampler || !samplerPools)
        return;
    // The downcast is unchecked, so the sampler must be one that newLightSampler returned. The
    // context must also name the same thread, as its index selects the pool that takes the element
    // back.
    PooledAreaSampler* pooled = static_cast<PooledAreaSampler*>(static_cast<PhotoAreaLightSampler1*>(sampler));
    // Released first, because the pooled element holds the only pointer to it here.
    deleteAdaptiveSampler(sc, pooled->adaptiveSampler());
    markActive(sc, 0);
    samplerPools->giveBack(sc.threadIndex, pooled);
}

float PhotoAreaLight::intensityAt(double t) const {
    if (motionSamples < 2)
        return intensityMult;
    int i;
    float w;
    motionSegment(motionSamples, t, i, w);
    // Linear blend of two neighbouring motion samples: intensities 10 and 20 with w = 0.25 give
    // 12.5.
    return sampleIntensities[i] * (1.0f - w) + sampleIntensities[i + 1] * w;
}

}  // namespace QUtils

namespace QUtils {

double PhotoAreaLight::normalisedTime(double frameTime) const {
    // Maps the blur interval to 0..1, so time 10.25 in an interval from 10 to 10.5 gives 0.5.
    // Times outside are not clamped, and an empty interval gives 0 instead of a division by zero.
    return blurTo > blurFrom ? (frameTime - blurFrom) / (blurTo - blurFrom) : 0.0;
}

PhotonStart PhotoAreaLight::startPhoton(QuilContext& sc, float scale) const {
    PhotonStart start;
    start.power = ((sc.rayFlags & QuilContext::RAY_DIFFUSE_PHOTON) ? diffuseMult : causticMult) * scale;
    // The order of the draws matters: r1, r2, then the time. The third value is drawn only with
    // motion blur on, so without it a photon start uses two values and keeps time 0.
    start.r1 = sc.getDMCValue();
    start.r2 = sc.getDMCValue();
    start.time = 0.0;
    QuilSequenceData* sequence = sc.renderer ? sc.renderer->getSequenceData() : nullptr;
    if (sequence && sequence->motionBlurOn)
        start.time = photonTime(double(sc.getDMCValue()), getShutterEfficiency(sequence));
    return start;
}

}  // namespace QUtils
