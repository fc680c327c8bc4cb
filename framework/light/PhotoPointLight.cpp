/*
 * Lights a shading point in two ways. The core can borrow a sampler from a per-thread pool through
 * newLightSampler and return it through deleteLightSampler, or getShadowedLight can run the whole
 * sampling itself with a SoftPointShadowSampler on the stack. Both ways share the helpers for
 * colour, cut-off, shadow-ray origin and contribution flags, so a change to one of these affects
 * both. The pools exist from renderBegin to renderEnd and are recycled at the end of each frame.
 */
#include "framework/light/PhotoPointLight.h"

#include <cmath>

#include "framework/light/PhotoPointLightSampler.h"
#include "framework/light/SoftPointShadowSampler.h"
#include "framework/plugin/ObjectPool.h"
#include "framework/plugin/SampleCount.h"
#include "qutils/LightingSettings.h"
#include "qutils/Parameters.h"
#include "qutils/QuilContext.h"
#include "qutils/QuilRenderer.h"
#include "qutils/TextureInterfaces.h"

namespace QUtils {

typedef PoolElement<PhotoPointLightSampler> PooledSampler;

// The light's per-render-thread sampler pools.
class SamplerPools : public ObjectPoolArray<PooledSampler> {};

PhotoPointLight::PhotoPointLight(QuilPluginDesc* desc, int options) : PhotoLight(desc, options) {
    QuilParameterList* params = getParameterList();
    // Without these parameters the members get fixed values: radius 0 makes frameBegin choose hard
    // shadows, and areaSpeculars 1 makes highlights follow the sampled direction instead of
    // centreDirection.
    if (options & LIGHT_NO_SHADOW_RADIUS) {
        shadowRadius = 0.0f;
        areaSpeculars = 1;
    } else if (params) {
        params->setParamCache("shadowRadius", &shadowRadius);
        params->setParamCache("areaSpeculars", &areaSpeculars);
    }
    if (params)
        params->setParamCache("shadowSubdivs", &shadowSubdivs);
}

PhotoPointLight::~PhotoPointLight() { freePools(); }

void PhotoPointLight::renderBegin(QuilRenderer* renderer) {
    CommonLight::renderBegin(renderer);
    QuilSequenceData* sequence = renderer->getSequenceData();
    LightingSettings* settings = LightingSettings::find(sequence);
    sampleHandle = settings ? settings->newSampleHandle() : 0;
    if (!samplerPools)
        samplerPools = new SamplerPools;
    // One pool per render thread, because samplers are taken and given back by sc.threadIndex.
    samplerPools->init(sequence->threadCount);
}

void PhotoPointLight::renderEnd(QuilRenderer* renderer) {
    CommonLight::renderEnd(renderer);
    freePools();
}

// Clearing the pointer lets the destructor run this again after renderEnd, and makes
// newLightSampler and deleteLightSampler return early once the pools are gone.
void PhotoPointLight::freePools() {
    delete samplerPools;
    samplerPools = nullptr;
}

void PhotoPointLight::frameBegin(QuilRenderer* renderer) {
    PhotoLight::frameBegin(renderer);
    softShadows = shadowRadius > 1e-6f ? 1 : 0;
}

void PhotoPointLight::frameEnd(QuilRenderer* renderer) {
    if (!samplerPools)
        return;
    for (int i = 0; i < samplerPools->count(); ++i)
        samplerPools->pool(i)->recycle();
}

int PhotoPointLight::samplersInUse(int threadIndex) const {
    const SamplerPools::Pool* pool = samplerPools ? samplerPools->pool(threadIndex) : nullptr;
    return pool ? pool->objectsInUse() : 0;
}

// Callers must expect null: for a disabled light, for a call without pools, and when the pool
// hands out nothing. A sampler that is returned is already bound to this light and shading point.
LightSampler* PhotoPointLight::newLightSampler(QuilContext& sc) {
    if (!enabled || !samplerPools)
        return nullptr;
    PooledSampler* sampler = samplerPools->take(sc.threadIndex);
    if (sampler)
        sampler->bind(this, sc);
    return sampler;
}

void PhotoPointLight::deleteLightSampler(QuilContext& sc, LightSampler* sampler) {
    if (!sampler || !samplerPools)
        return;
    // The casts are unchecked, so the sampler has to come from newLightSampler, and sc has to
    // carry the thread index it was taken with. The pointer goes down in two steps, first to the
    // sampler class and then to its pool element.
    samplerPools->giveBack(sc.threadIndex, static_cast<PooledSampler*>(static_cast<PhotoPointLightSampler*>(sampler)));
}

Color PhotoPointLight::colorAt(QuilContext& sc) const {
    // A colour texture replaces the colour, so the raw intensity scales it (no units).
    return colorBeforeShadow(sc, intensity);
}

TracePoint PhotoPointLight::shadowRayOrigin(const QuilContext& sc) const {
    // Only the two low bits count, so a hitKind of 6 also matches and keeps the point where it is.
    // Other points move along the geometric normal, so that the shadow ray doesn't hit the surface
    // it starts from.
    if ((sc.hitKind & 3) == 2)
        return sc.shadePoint;
    return sc.shadePoint + sc.geomNormal * shadowBias;
}

Vector PhotoPointLight::centreDirection(const QuilContext& sc) {
    const Vector v = getLightVector(sc);
    const float len = v.length();
    return len > 1e-12f ? v / len : v;
}

unsigned PhotoPointLight::contributionFlagsFor(const QuilContext& sc) const {
    unsigned fl = contributionFlags;
    if (sc.rayFlags & QuilContext::RAY_SPECULAR_BY_SETTINGS) {
        const LightingSettings& settings = lightingOf(sc);
        // On such a ray the specular bit survives only if markedRaySpecular is set and
        // markedRayNoSpecular is zero.
        if (settings.markedRaySpecular == 0 || settings.markedRayNoSpecular != 0)
            fl &= ~unsigned(LIGHT_SPECULAR);
    }
    return fl;
}

bool PhotoPointLight::tracesShadows(const QuilContext& sc, unsigned flags) const {
    // Passing 0 as flags asks about the two switches alone, which is how the light sampler
    // separates them from a forced shadow.
    return (shadows && lightingOf(sc).globalShadows) || (flags & LIGHT_FORCE_SHADOWS);
}

bool PhotoPointLight::aboveCutoff(const QuilContext& sc, const Color& c, const Color& f) const {
    // A filter without a finite value (1/d^decay at the light's own position) lets no light
    // through, as for a point behind the light.
    if (!std::isfinite(f.r) || !std::isfinite(f.g) || !std::isfinite(f.b))
        return false;
    const float average = (f.r * c.r + f.g * c.g + f.b * c.b) / 3.0f;
    // For a colour of (2, 2, 2), a filter of (0.5, 0.5, 0.5) and a lightMultiplier of 1, the
    // tested value is 1. The comparison is strict, so a black light fails even with a threshold of
    // 0. The multiplier affects only this test, not the colour.
    return average * lightingOf(sc).lightMultiplier > cutoffThreshold;
}

// Gives 0 for hard shadows and for ray types that refuse soft ones, unless the ray carries
// RAY_KEEP_SOFT_SHADOWS.
int PhotoPointLight::softShadowSamples(const QuilContext& sc) const {
    if (!softShadows)
        return 0;
    if (sc.rayType == QuilContext::RAY_TYPE_NO_SOFT_SHADOWS && !(sc.rayFlags & QuilContext::RAY_KEEP_SOFT_SHADOWS))
        return 0;
    return callSamplesOfSubdivs(shadowSubdivs);
}

void PhotoPointLight::getShadowedLight(Color& result, QuilContext& sc, BRDFSampler& brdf, int flag,
                                       const void* extra) {
    // Cleared first, so each early return below leaves black and writes no render channels.
    result = Color();
    if (!enabled || flag)
        return;
    const Color filter = getLightFilter(sc);
    const Color lightColor = colorAt(sc);
    if (!aboveCutoff(sc, lightColor, filter))
        return;
    const int n = softShadowSamples(sc);
    // Takes the light's plain contributionFlags, since the sampler applies contributionFlagsFor
    // itself at each sample.
    SoftPointShadowSampler sampler(sc, brdf, *this, filter, extra, contributionFlags, lightColor, shadowColorAt(sc));
    // Soft shadows need a second sampling value for v, hence 2 instead of 1.
    QuilContext* spawned = sc.newSpawnContext(softShadows ? 2 : 1, lightColor, 8, sc.spawnVector);
    if (sc.rayFlags & QuilContext::RAY_KEEP_SOFT_SHADOWS)
        spawned->rayFlags |= QuilContext::RAY_SPAWNED_SOFT_SHADOWS;
    Color total;
    adaptiveSample(total, sampler, sc, *spawned, n, sampleHandle);
    // Released only after sampling, which traces its shadow rays through this context. The channel
    // sums are kept in the sampler, so they can still be read afterwards.
    sc.releaseContext(spawned);
    writeChannels(sc, total, sampler.rawResult(), sampler.diffuseResult(), sampler.specularResult());
    result = total;
}

}  // namespace QUtils
